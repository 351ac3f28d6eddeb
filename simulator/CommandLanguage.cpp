// The simulator's text commands (simulator/README.md): one line in, one answer out.
#include <cstdlib>
#include <map>
#include <sstream>

#include "SimCodes.h"
#include "Simulator.h"

namespace QorvSim {

// Walks the line once, building each token in cur. A double quote toggles quoted mode and is
// dropped, so `name="a b"` becomes the single token `name=a b`. A quote left open runs to the end
// of the line. Outside quotes, space, tab, CR and LF end the token.
std::vector<std::string> Tokens(const std::string& line)
{
    std::vector<std::string> out;
    std::string cur;
    // any is separate from cur.empty() so that a quoted empty string still counts: `a "" b` yields
    // three tokens, the middle one empty.
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            // Runs of blanks push nothing, because any is false after the first one, so no empty
            // tokens appear unless they were quoted.
            if (any)
                out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    // Flushes the last token, since the loop only pushes when it meets a blank.
    if (any)
        out.push_back(cur);
    return out;
}

namespace {

// key=value tokens apart from the positional ones.
struct Args {
    std::vector<std::string> pos;
    std::map<std::string, std::string> opt;

    // Only a token whose first '=' is past position 0 becomes an option. It splits at that first
    // '=', so `name=a=b` gives key name and value "a=b". A repeated key keeps its last value:
    // `value=1 value=2` stores "2". A token with no '=', or one starting with '=', stays
    // positional.
    explicit Args(const std::vector<std::string>& t, size_t from = 0)
    {
        for (size_t k = from; k < t.size(); ++k) {
            const size_t eq = t[k].find('=');
            if (eq == std::string::npos || eq == 0)
                pos.push_back(t[k]);
            else
                opt[t[k].substr(0, eq)] = t[k].substr(eq + 1);
        }
    }
    bool Has(const char* k) const { return opt.count(k) != 0; }
    // def is used only when the key is absent; `user=` present with an empty value returns ""
    // rather than def.
    std::string Str(const char* k, const std::string& def = "") const
    {
        auto it = opt.find(k);
        return it == opt.end() ? def : it->second;
    }
};

// Base 0 makes strtoll accept "0x" hex, a leading 0 as octal, and otherwise decimal. The number
// counts only when the whole string was consumed, so "12abc" is rejected.
bool Number(const std::string& s, long long* v)
{
    // strtoll on "" consumes nothing and would report 0, so an empty string is rejected here
    // first.
    if (s.empty())
        return false;
    char* end = nullptr;
    *v = std::strtoll(s.c_str(), &end, 0);
    if (*end == '\0')
        return true;
    const unsigned long long u = std::strtoull(s.c_str(), &end, 0);   // 0xFFFFFFFF and the like
    *v = static_cast<long long>(u);
    return *end == '\0';
}

// Thrown by the parsing helpers and by every subcommand; Simulator::Command catches it and replies
// "error: " + why. Exceptions of other types are not caught there.
struct BadCommand {
    std::string why;
};

long long Num(const std::string& s)
{
    long long v = 0;
    if (!Number(s, &v))
        throw BadCommand{"not a number: " + s};
    return v;
}

// Keeps the low 32 bits and reads them as signed, so both "0xFFFFFFFF" and "-1" give -1.
int32_t I32(const std::string& s) { return static_cast<int32_t>(static_cast<uint32_t>(Num(s))); }
// Truncates to the low 32 bits: "0x100000001" gives 1.
uint32_t U32(const std::string& s) { return static_cast<uint32_t>(Num(s)); }

// Matching is exact and case-sensitive; "ON" throws.
bool OnOff(const std::string& s)
{
    if (s == "present" || s == "on" || s == "yes" || s == "1")
        return true;
    if (s == "absent" || s == "off" || s == "no" || s == "0")
        return false;
    throw BadCommand{"expected present/absent or on/off: " + s};
}

// The numeric forms are matched as text, so only "0", "1" and "5" work; "0x1" throws.
uint32_t Kind(const std::string& s)
{
    if (s == "temp" || s == "temperature" || s == "0")
        return kKindTemperature;
    if (s == "fan" || s == "1")
        return kKindFan;
    if (s == "smartfan" || s == "5")
        return kKindSmartFan;
    throw BadCommand{"unknown object kind: " + s};
}

// Any kind other than temperature or fan prints as "smartfan".
const char* KindName(uint32_t k) { return k == kKindTemperature ? "temp" : k == kKindFan ? "fan" : "smartfan"; }

// Always eight upper-case digits, for example 40 gives "0x00000028". The 16-byte buffer holds
// those ten characters plus the terminator.
std::string Hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

// Puts a newline between lines with none trailing; an empty list gives "".
std::string Join(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += (s.empty() ? "" : "\n") + l;
    return s;
}

// Every value other than On and Off prints as "rebooting".
const char* PowerName(Power p) { return p == Power::On ? "on" : p == Power::Off ? "off" : "rebooting"; }

}  // namespace

// The free entry point forwards to the single Simulator instance.
std::string Command(const std::string& line) { return Simulator::Instance().Command(line); }

// Dispatches on the first token. Each subcommand receives the whole token list, and a BadCommand
// thrown anywhere below turns into an "error: ..." reply rather than escaping.
std::string Simulator::Command(const std::string& line)
{
    const std::vector<std::string> t = Tokens(line);
    if (t.empty())
        return "error: empty command";
    try {
        const std::string& c = t[0];
        if (c == "reset") {
            Reset();
            return "ok";
        }
        if (c == "machine" || c == "machines" || c == "power")
            return MachineCommand(t);
        if (c == "board")
            return BoardCommand(t);
        if (c == "get")
            return GetCommand(t);
        if (c == "fault" || c == "faults")
            return FaultCommand(t);
        if (c == "journal")
            return JournalCommand(t);
        // The step is the first positional token and an optional target is the second. For
        // release, the reply is the count of gates HoldGates::Release matched.
        if (c == "hold" || c == "release" || c == "wait-held") {
            Args a(t, 1);
            if (a.pos.empty())
                throw BadCommand{"which step?"};
            if (c == "hold") {
                m_holds.Arm(a.pos[0], a.pos.size() > 1 ? a.pos[1] : "");
                return "ok";
            }
            if (c == "release")
                return std::to_string(m_holds.Release(a.pos[0], a.pos.size() > 1 ? a.pos[1] : ""));
            if (a.pos.size() < 2)
                throw BadCommand{"wait-held <step> [target] <ms>"};
            // wait-held always takes its last positional token as milliseconds. `wait-held next
            // 500` therefore has no target, while `wait-held next obj 500` has target "obj".
            const unsigned ms = static_cast<unsigned>(Num(a.pos.back()));
            return m_holds.WaitHeld(a.pos[0], a.pos.size() > 2 ? a.pos[1] : "", ms) ? "held" : "timeout";
        }
        if (c == "violations")
            return std::to_string(violations.load());
        if (c == "live-objects")
            return std::to_string(liveObjects.load());
        return "error: unknown command: " + c;
    } catch (const BadCommand& e) {
        return "error: " + e.why;
    }
}

// Holds m_model for the whole command, so listing, adding, removing and editing machines cannot
// interleave with other users of that mutex.
std::string Simulator::MachineCommand(const std::vector<std::string>& t)
{
    std::lock_guard<std::mutex> g(m_model);
    if (t[0] == "machines") {
        std::vector<std::string> keys;
        for (const auto& m : m_machines)
            keys.push_back(m.first);
        return Join(keys);
    }
    if (t.size() < 3)
        throw BadCommand{"machine add|remove <ip> ..., machine <ip> key=value..., power <ip> on|off|rebooting"};
    if (t[0] == "power") {
        Machine* m = FindMachine(t[1]);
        if (!m)
            throw BadCommand{"no machine " + t[1]};
        // An unknown power word reaches the throw expression inside the conditional, so nothing is
        // changed.
        m->SetPower(t[2] == "on" ? Power::On : t[2] == "off" ? Power::Off : t[2] == "rebooting" ? Power::Rebooting
                                                                                                   : throw BadCommand{"power on|off|rebooting"});
        return "ok";
    }
    Args a(t, 1);
    std::string key = a.pos.empty() ? "" : a.pos[0];
    if (key == "add" || key == "remove") {
        if (a.pos.size() < 2)
            throw BadCommand{"which machine?"};
        const std::string ip = a.pos[1];
        if (key == "remove")
            return m_machines.erase(ip) ? "ok" : "error: no machine " + ip;
        // Reached only for add, since remove has already returned.
        if (ip == "local")
            throw BadCommand{"the local machine always exists"};
        Machine& m = m_machines[ip];
        m = Machine();
        m.key = ip;
        m.remote = true;
        m.hostName = L"SIM-" + Widen(ip);
        m.board.LoadDemo();
        key = ip;
    }
    // Besides the add path, this also serves `machine <ip> key=value...`, where the first
    // positional token is the machine key.
    Machine* m = FindMachine(key);
    if (!m)
        throw BadCommand{"no machine " + key};
    if (a.Has("user"))
        m->user = Widen(a.Str("user"));
    if (a.Has("password"))
        m->password = Widen(a.Str("password"));
    if (a.Has("mac"))
        m->mac = Widen(a.Str("mac"));
    if (a.Has("name"))
        m->hostName = Widen(a.Str("name"));
    if (a.Has("strict-blanket"))
        m->strictBlanket = OnOff(a.Str("strict-blanket"));
    if (a.Has("power")) {
        const std::string p = a.Str("power");
        // Unlike the power command, any value here other than "on" or "off" selects Rebooting.
        m->SetPower(p == "on" ? Power::On : p == "off" ? Power::Off : Power::Rebooting);
    }
    return "ok";
}

std::string Simulator::BoardCommand(const std::vector<std::string>& t)
{
    Args a(t, 1);
    if (a.pos.empty())
        throw BadCommand{"board what?"};
    std::lock_guard<std::mutex> g(m_model);
    // at= picks the machine; without it the local one is used.
    Machine* m = FindMachine(a.Str("at", "local"));
    if (!m)
        throw BadCommand{"no machine " + a.Str("at")};
    Board& b = m->board;
    const std::string& what = a.pos[0];
    const std::string arg = a.pos.size() > 1 ? a.pos[1] : "";
    if (what == "demo") {
        b.LoadDemo();
    } else if (what == "temp" || what == "fan" || what == "smartfan") {
        if (arg.empty())
            throw BadCommand{"board " + what + " <id> key=value..."};
        const uint32_t id = U32(arg);
        BoardObject* o = b.FindObject(id);
        // A missing id creates an object of the kind named by the command word, named like "fan
        // 7". An object that already exists keeps its kind.
        if (!o) {
            BoardObject n;
            n.kind = Kind(what);
            n.id = id;
            n.name = Widen(what + " " + arg);
            b.objects.push_back(n);
            o = &b.objects.back();
        }
        if (a.Has("name"))
            o->name = Widen(a.Str("name"));
        // Builds a name of n letters cycling A to Z; namelen=28 gives
        // "ABCDEFGHIJKLMNOPQRSTUVWXYZAB". It runs after name=, so namelen wins if both are given.
        if (a.Has("namelen")) {
            const size_t n = static_cast<size_t>(Num(a.Str("namelen")));
            o->name.clear();
            for (size_t k = 0; k < n; ++k)
                o->name += static_cast<wchar_t>(L'A' + k % 26);
        }
        if (a.Has("value"))
            o->value1 = U32(a.Str("value"));
        // value and value1 both set value1; value1 is applied later, so it wins when both are
        // present.
        if (a.Has("value1"))
            o->value1 = U32(a.Str("value1"));
        if (a.Has("value2"))
            o->value2 = U32(a.Str("value2"));
        if (a.Has("status"))
            o->status = I32(a.Str("status"));
        if (a.Has("info")) {
            std::stringstream ss(a.Str("info"));
            std::string item;
            // Reads up to seven comma-separated integers into info[0..6]. A shorter list leaves
            // the remaining slots unchanged, and anything past seven is ignored.
            for (int k = 0; k < 7 && std::getline(ss, item, ','); ++k)
                o->info[k] = I32(item);
        }
        // high, low and check write info[1], info[2] and info[3] after info= has been applied, so
        // they override it.
        if (a.Has("high"))
            o->info[1] = I32(a.Str("high"));
        if (a.Has("low"))
            o->info[2] = I32(a.Str("low"));
        if (a.Has("check"))
            o->info[3] = I32(a.Str("check"));
        if (a.Has("infostatus"))
            o->infoStatus = I32(a.Str("infostatus"));
        if (a.Has("layout"))
            o->ec = a.Str("layout") == "ec";
        if (a.Has("mode"))
            o->manual = a.Str("mode") == "manual";
        // Only two bits are kept, so modes=7 stores 3. duty keeps the low byte, so duty=300 stores
        // 44.
        if (a.Has("modes"))
            o->modes = U32(a.Str("modes")) & 3u;
        if (a.Has("duty"))
            o->duty = U32(a.Str("duty")) & 0xFFu;
    } else if (what == "remove") {
        // Erases only the first object with that id and returns at once, before the iterator could
        // be reused.
        for (auto it = b.objects.begin(); it != b.objects.end(); ++it)
            if (it->id == U32(arg)) {
                b.objects.erase(it);
                return "ok";
            }
        return "error: no object " + arg;
    } else if (what == "clear" || what == "generate") {
        // Kind(arg) runs before anything is erased, so an unknown kind word throws and leaves the
        // board unchanged.
        const bool all = arg == "all";
        const uint32_t kind = all ? 0 : Kind(arg);
        for (auto it = b.objects.begin(); it != b.objects.end();)
            it = (all || it->kind == kind) ? b.objects.erase(it) : it + 1;
        if (what == "generate") {
            // The count is the third positional token, as in `board generate fan 3`. Without it
            // the count is 0, so generate only clears.
            const long long n = a.pos.size() > 2 ? Num(a.pos[2]) : 0;
            for (long long k = 0; k < n; ++k) {
                BoardObject o;
                o.kind = kind;
                // Ids start at 0x100 times (kind code + 1): a kind code of 5 gives 0x600, 0x601
                // and so on. Names run "<kind> 1", "<kind> 2"... and value1 runs 40, 41...
                o.id = 0x100u * (kind + 1) + static_cast<uint32_t>(k);
                o.name = Widen(std::string(KindName(kind)) + " " + std::to_string(k + 1));
                o.value1 = 40 + static_cast<uint32_t>(k);
                b.objects.push_back(o);
            }
        }
    } else if (what == "idnum") {
        const uint32_t kind = Kind(arg);
        const std::string v = a.pos.size() > 2 ? a.pos[2] : "off";
        // A missing value, or "off", stores -1 for that kind; anything else is stored as a signed
        // 32-bit number.
        b.idNumOverride[kind] = v == "off" ? -1 : I32(v);
    } else if (what == "dio") {
        if (!arg.empty())
            b.dio.present = OnOff(arg);
        // Counts are kept to seven bits (0..127), and the inputs and outputs masks to 24 bits.
        if (a.Has("in"))
            b.dio.inputCount = U32(a.Str("in")) & 0x7Fu;
        if (a.Has("out"))
            b.dio.outputCount = U32(a.Str("out")) & 0x7Fu;
        if (a.Has("inputs"))
            b.dio.inputs = U32(a.Str("inputs")) & 0xFFFFFFu;
        if (a.Has("outputs"))
            b.dio.outputs = U32(a.Str("outputs")) & 0xFFFFFFu;
    } else if (what == "wdt") {
        if (!arg.empty())
            b.wdt.present = OnOff(arg);
        if (a.Has("max"))
            b.wdt.maximum = I32(a.Str("max"));
        if (a.Has("elapse"))
            b.wdt.Elapse(static_cast<unsigned>(Num(a.Str("elapse"))));
    } else if (what == "beeper") {
        b.beeper.present = OnOff(arg);
    } else if (what == "class") {
        b.classPresent = OnOff(arg);
    } else if (what == "package") {
        b.packagePresent = OnOff(arg);
    } else if (what == "method") {
        if (a.pos.size() < 3)
            throw BadCommand{"board method <name> present|absent"};
        // The name is widened and lower-cased before it is stored or erased, so entries in
        // absentMethods are lower case.
        const std::wstring name = Lower(Widen(arg));
        if (OnOff(a.pos[2]))
            b.absentMethods.erase(name);
        else
            b.absentMethods.insert(name);
    } else {
        throw BadCommand{"unknown board item: " + what};
    }
    return "ok";
}

std::string Simulator::GetCommand(const std::vector<std::string>& t)
{
    Args a(t, 1);
    if (a.pos.empty())
        throw BadCommand{"get object|dio|wdt|beeper|machine"};
    std::lock_guard<std::mutex> g(m_model);
    const std::string& what = a.pos[0];
    const std::string arg = a.pos.size() > 1 ? a.pos[1] : "";
    Machine* m = FindMachine(what == "machine" ? arg : a.Str("at", "local"));
    if (!m)
        throw BadCommand{"no such machine"};
    Board& b = m->board;
    std::ostringstream s;
    if (what == "machine") {
        s << "power=" << PowerName(m->power) << " user=\"" << Narrow(m->user) << "\" password=\""
          << Narrow(m->password) << "\" mac=" << Narrow(m->mac) << " name=" << Narrow(m->hostName)
          << " epoch=" << m->epoch << " shutdowns=" << m->shutdowns << " reboots=" << m->reboots;
    } else if (what == "object") {
        const BoardObject* o = b.FindObject(U32(arg));
        if (!o)
            throw BadCommand{"no object " + arg};
        s << "kind=" << KindName(o->kind) << " id=" << o->id << " name=\"" << Narrow(o->name) << "\" value1=" << Hex(o->value1)
          << " value2=" << Hex(o->value2) << " status=" << o->status << " info=";
        for (int k = 0; k < 7; ++k)
            s << (k ? "," : "") << o->info[k];
        s << " infostatus=" << o->infoStatus;
        if (o->kind == kKindSmartFan)
            s << " layout=" << (o->ec ? "ec" : "sio") << " mode=" << (o->manual ? "manual" : "auto")
              << " modes=" << o->modes << " duty=" << o->duty;
    } else if (what == "dio") {
        s << "present=" << (b.dio.present ? "yes" : "no") << " in=" << b.dio.inputCount << " out=" << b.dio.outputCount
          << " inputs=" << Hex(b.dio.inputs) << " outputs=" << Hex(b.dio.outputs) << " writes=" << b.dio.writes;
    } else if (what == "wdt") {
        // CheckExpiry runs before the fields are read, so running and expiries reflect time that
        // passed since the last command.
        b.wdt.CheckExpiry();
        s << "present=" << (b.wdt.present ? "yes" : "no") << " max=" << b.wdt.maximum
          << " running=" << (b.wdt.running ? "yes" : "no") << " timeout=" << b.wdt.timeout << " unit=" << b.wdt.unit
          << " starts=" << b.wdt.starts << " stops=" << b.wdt.stops << " reloads=" << b.wdt.reloads
          << " expiries=" << b.wdt.expiries;
    } else if (what == "beeper") {
        s << "present=" << (b.beeper.present ? "yes" : "no") << " beeps=" << b.beeper.beeps;
    } else {
        throw BadCommand{"get what? " + what};
    }
    return s.str();
}

std::string Simulator::FaultCommand(const std::vector<std::string>& t)
{
    Args a(t, 1);
    // "faults" lists the rules one per line, and "faults clear" drops every rule with its
    // counters.
    if (t[0] == "faults") {
        if (!a.pos.empty() && a.pos[0] == "clear") {
            m_faults.Clear();
            return "ok";
        }
        return Join(m_faults.List());
    }
    if (a.pos.empty())
        throw BadCommand{"fault <step> [target] hr=... [after=K] [times=N|always] [at=machine] [mode=...]"};
    FaultRule r;
    r.step = a.pos[0];
    r.target = a.pos.size() > 1 ? a.pos[1] : "";
    r.machine = a.Str("at");
    if (a.Has("hr") && !ParseResultCode(a.Str("hr"), &r.hr))
        throw BadCommand{"unknown result code: " + a.Str("hr")};
    if (a.Has("after"))
        r.after = static_cast<uint64_t>(Num(a.Str("after")));
    // "always" is stored as -1, which FaultTable::Check treats as unlimited.
    if (a.Has("times"))
        r.times = a.Str("times") == "always" ? -1 : Num(a.Str("times"));
    std::string mode = a.Str("mode");
    const size_t colon = mode.find(':');
    // A mode may carry an argument after the first colon: `mode=lacking:Name` gives mode "lacking"
    // and modeArg "Name".
    if (colon != std::string::npos) {
        r.modeArg = mode.substr(colon + 1);
        mode = mode.substr(0, colon);
    }
    if (!mode.empty() && mode != "noout" && mode != "lacking" && mode != "empty" && mode != "packnotobject" &&
        mode != "applied")
        throw BadCommand{"unknown mode: " + mode};
    // applied needs the execmethod step and a failing hr=. A negative code is the failure side of
    // the HRESULT sign convention.
    if (mode == "applied" && (!SameText(r.step, "execmethod") || !a.Has("hr") || r.hr >= 0))
        throw BadCommand{"mode=applied is for execmethod, with a failing hr="};
    if (mode == "lacking" && r.modeArg.empty())
        throw BadCommand{"mode=lacking:<property>"};
    if (mode.empty() && !a.Has("hr"))
        throw BadCommand{"a fault needs hr= or mode="};
    if (mode.empty() && r.hr >= 0) {
        // A success code alone changes nothing, except that Next's WBEM_S_FALSE means "no object".
        if (!SameText(r.step, "next") || r.hr != kWbemSFalse)
            throw BadCommand{"hr=" + a.Str("hr") + " is no failure; use mode="};
        mode = "empty";
    }
    r.mode = mode;
    m_faults.Add(r);
    return "ok";
}

// Every key=value token becomes a filter. Because they come from Args' map, the filters are in key
// order and a repeated key keeps only its last value.
std::string Simulator::JournalCommand(const std::vector<std::string>& t)
{
    Args a(t, 1);
    Fields filters(a.opt.begin(), a.opt.end());
    const std::string sub = a.pos.empty() ? "" : a.pos[0];
    if (sub == "clear") {
        m_journal.Clear();
        return "ok";
    }
    if (sub == "count")
        return std::to_string(m_journal.Count(filters));
    // No subcommand means dump.
    if (!sub.empty() && sub != "dump")
        throw BadCommand{"journal [dump|count|clear] [key=value...]"};
    return Join(m_journal.Dump(filters));
}

}  // namespace QorvSim
