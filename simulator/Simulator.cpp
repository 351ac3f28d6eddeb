/*
 * Holds the simulator's single process-wide instance, a reset to a known starting model, the entry
 * every named step passes, and conversions between UTF-16 and UTF-8. Reset rebuilds two machines,
 * a local one and a remote one with credentials, a MAC and a host name, and loads the demo board
 * into each. Enter lets a step pass its hold before it asks the fault table, so a held step meets
 * its fault only after it is let through.
 */
#include "Simulator.h"

namespace QorvSim {

Simulator& Simulator::Instance()
{
    // Never destroyed: objects are still released by static destructors after main returns.
    static Simulator* const sim = new Simulator();
    return *sim;
}

Simulator::Simulator() { Reset(); }

// liveObjects is not reset here. The machines are rebuilt under the model lock, and operator[]
// creates each Machine before its fields are filled.
void Simulator::Reset()
{
    m_holds.Clear();
    m_faults.Clear();
    m_journal.Clear();
    violations = 0;
    std::lock_guard<std::mutex> g(m_model);
    m_machines.clear();
    Machine& local = m_machines["local"];
    local.key = "local";
    local.board.LoadDemo();
    Machine& remote = m_machines["192.0.2.20"];
    remote.key = "192.0.2.20";
    remote.remote = true;
    remote.user = L"operator";
    remote.password = L"Qorv%42pw";
    remote.mac = L"00163E5A1B2C";
    remote.hostName = L"QORV-REMOTE";
    remote.board.LoadDemo();
}

// The pointer stays valid only until Reset clears the map, which is why the caller must hold the
// lock.
Machine* Simulator::FindMachine(const std::string& key)
{
    auto it = m_machines.find(key);
    return it == m_machines.end() ? nullptr : &it->second;
}

FaultHit Simulator::Enter(const std::string& step, const std::string& target, const std::string& machine)
{
    m_holds.Pass(step, target);
    return m_faults.Check(step, target, machine);
}

// A surrogate pair is joined into one code point first; e.g. D83D DE00 gives 0x1F600, written as
// F0 9F 98 80. An unpaired surrogate is written as a three-byte sequence.
std::string Narrow(const std::wstring& w)
{
    std::string s;
    for (size_t k = 0; k < w.size(); ++k) {
        uint32_t c = static_cast<uint16_t>(w[k]);
        if (c >= 0xD800 && c < 0xDC00 && k + 1 < w.size()) {
            const uint32_t lo = static_cast<uint16_t>(w[k + 1]);
            if (lo >= 0xDC00 && lo < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++k;
            }
        }
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// The lead byte sets how many continuation bytes follow, and a sequence cut short by the end keeps
// the bits read so far. Code points from 0x10000 up are split back into a surrogate pair.
std::wstring Widen(const std::string& s)
{
    std::wstring w;
    for (size_t k = 0; k < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[k]);
        uint32_t c = b;
        int extra = 0;
        if (b >= 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else if (b >= 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if (b >= 0xC0) {
            c = b & 0x1F;
            extra = 1;
        }
        ++k;
        for (int e = 0; e < extra && k < s.size(); ++e, ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
        if (c >= 0x10000) {
            c -= 0x10000;
            w += static_cast<wchar_t>(0xD800 + (c >> 10));
            w += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            w += static_cast<wchar_t>(c);
        }
    }
    return w;
}

}  // namespace QorvSim
