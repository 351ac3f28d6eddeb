/*
 * Simulates a board's firmware methods on an in-memory model: a list of sensor, fan and smart fan
 * objects, a digital I/O block, a watchdog and a beeper. Execute checks that a method is
 * available, reads the ID from the in-parameters and dispatches to a builder. Most builders return
 * a package object wrapped under "pack" in a __PARAMETERS object; SetValue and SetWDT return only
 * a status. Tests shape the answers by changing the public fields (absentMethods, idNumOverride,
 * the present flags) before calls, and read the counters afterwards. Signature and PackageClass
 * describe the shapes that callers build.
 */
#include "BoardModel.h"

#include "SimCodes.h"

namespace QorvSim {

const wchar_t* const Board::kFirmwareClass = L"KVT_ACPI";
const wchar_t* const Board::kPackageClass = L"SetValuePackage";

namespace {

// HasMethod accepts only these names, before absentMethods and the beeper are checked.
const wchar_t* const kMethods[] = {L"GetObjectID", L"GetObjectIDInfo", L"GetValue", L"SetValue",
                                   L"SetWDT", L"SetDIO", L"BIOSBEEP"};

ObjectPtr NewObject(const std::wstring& className)
{
    auto o = std::make_shared<ObjectData>();
    o->className = className;
    return o;
}

ObjectPtr Params() { return NewObject(L"__PARAMETERS"); }

// A null object, a missing property or one that is not an Int all read as 0, so a GetObjectID call
// without an ID lists kind 0.
int32_t IntOf(const ObjectData* o, const wchar_t* name)
{
    if (!o)
        return 0;
    const Property* p = o->Find(name);
    return (p && p->value.kind == ValueKind::Int) ? p->value.i : 0;
}

// Null unless the property exists and holds an object.
const ObjectData* ObjOf(const ObjectData* o, const wchar_t* name)
{
    if (!o)
        return nullptr;
    const Property* p = o->Find(name);
    return (p && p->value.kind == ValueKind::Object) ? p->value.obj.get() : nullptr;
}

// Status -1 is what the builders use for an unknown object or absent hardware.
ObjectPtr ValueOut(int32_t v1, int32_t v2, int32_t status)
{
    ObjectPtr pack = NewObject(L"GetValuePackage");
    pack->Set(L"Value1", PropValue::Int(v1));
    pack->Set(L"Value2", PropValue::Int(v2));
    pack->Set(L"status", PropValue::Int(status));
    return pack;
}

// Output parameters with the single property "pack".
ObjectPtr WithPack(const ObjectPtr& pack)
{
    ObjectPtr out = Params();
    out->Set(L"pack", PropValue::Obj(pack));
    return out;
}

// Only info indexes 1 to 3 are set here (high, low, check); the rest stay 0 until LoadDemo fills 4
// to 6.
BoardObject MakeObject(uint32_t kind, uint32_t id, const wchar_t* name, uint32_t value, int32_t high,
                       int32_t low, int32_t check)
{
    BoardObject o;
    o.kind = kind;
    o.id = id;
    o.name = name;
    o.value1 = value;
    o.info[1] = high;
    o.info[2] = low;
    o.info[3] = check;
    return o;
}

}  // namespace

std::wstring LowerMethod(const std::wstring& m) { return Lower(m); }

// Unit 1 counts the timeout in minutes: timeout 5 gives 5 s with unit 0 and 300 s with unit 1.
void Watchdog::Kick()
{
    const auto seconds = std::chrono::seconds(static_cast<long long>(timeout) * (unit == 1 ? 60 : 1));
    deadline = std::chrono::steady_clock::now() + seconds;
}

void Watchdog::CheckExpiry()
{
    // Clearing running makes each countdown count as at most one expiry; nothing polls this, so it
    // runs at each watchdog command and in Elapse.
    if (running && std::chrono::steady_clock::now() >= deadline) {
        running = false;
        ++expiries;
    }
}

void Watchdog::Elapse(unsigned seconds)
{
    // Moves the deadline earlier instead of waiting: after a Kick with 5 s, Elapse(5) puts the
    // deadline at the Kick's time, so the next check records an expiry.
    deadline -= std::chrono::seconds(seconds);
    CheckExpiry();
}

void Board::LoadDemo()
{
    *this = Board();
    // Temperatures (raw byte scale): the chipset runs above its high limit.
    objects.push_back(MakeObject(kKindTemperature, 0x10, L"CPU Temperature", 45, 90, 0, 1));
    objects.push_back(MakeObject(kKindTemperature, 0x11, L"System Temperature", 38, 70, 0, 1));
    objects.push_back(MakeObject(kKindTemperature, 0x12, L"Chipset Temperature", 97, 85, 0, 1));
    // The ambient reading of 250 is one the dialog shows as a negative temperature.
    objects.push_back(MakeObject(kKindTemperature, 0x13, L"Ambient Temperature", 250, 60, 246, 0));
    objects.push_back(MakeObject(kKindFan, 0x20, L"CPU Fan", 2400, 6000, 500, 1));
    objects.push_back(MakeObject(kKindFan, 0x21, L"System Fan", 1800, 5000, 600, 1));
    // R1 to R3 are set only on the six sensors and fans; the smart fans added below keep zeros.
    for (BoardObject& o : objects) {
        o.info[4] = 1;
        o.info[5] = 2;
        o.info[6] = 3;
    }
    // One smart fan is EC-controlled in automatic mode, the other SIO-controlled in manual mode;
    // ValuePack reports value2 as 0 for the EC one.
    BoardObject ec = MakeObject(kKindSmartFan, 0x30, L"CPU Smart Fan", 0, 0, 0, 0);
    ec.ec = true;
    ec.manual = false;
    ec.duty = 102;
    ec.value1 = 0x02322D1Eu;   // stop 30, start 45, duty 50, slope 2
    objects.push_back(ec);
    BoardObject sio = MakeObject(kKindSmartFan, 0x31, L"System Smart Fan", 0, 0, 0, 0);
    sio.ec = false;
    sio.manual = true;
    sio.duty = 128;
    sio.value1 = 0x4B3C2D1Eu;  // 30, 45, 60, 75 degrees
    sio.value2 = 0xFFB4783Cu;  // duties
    objects.push_back(sio);
    // With the default eight input and eight output lines, these levels fit inside the masks of
    // DioPack.
    dio.inputs = 0xA5;
    dio.outputs = 0x0F;
}

BoardObject* Board::FindObject(uint32_t id)
{
    // Returns the first object with the ID, or null; the pointer is invalidated when objects
    // grows.
    for (BoardObject& o : objects)
        if (o.id == id)
            return &o;
    return nullptr;
}

// A method must be a known name, must not be listed in absentMethods (compared in lower case), and
// BIOSBEEP also needs a present beeper.
bool Board::HasMethod(const std::wstring& method) const
{
    bool known = false;
    for (const wchar_t* m : kMethods)
        known = known || SameName(m, method);
    if (!known || absentMethods.count(Lower(method)))
        return false;
    return !SameName(method, L"BIOSBEEP") || beeper.present;
}

// Both signatures are __PARAMETERS objects whose properties are typed nulls; for BIOSBEEP both
// come back null, and null out-pointers are skipped.
bool Board::Signature(const std::wstring& method, ObjectPtr* in, ObjectPtr* out) const
{
    if (!HasMethod(method))
        return false;
    ObjectPtr i = Params();
    ObjectPtr o = Params();
    if (SameName(method, L"SetValue")) {
        i->Set(L"InPack", PropValue::Null(ValueKind::Object));
        o->Set(L"status", PropValue::Null(ValueKind::Int));
    } else if (SameName(method, L"SetWDT")) {
        i->Set(L"Pack", PropValue::Null(ValueKind::Object));
        o->Set(L"status", PropValue::Null(ValueKind::Int));
    } else if (SameName(method, L"SetDIO")) {
        i->Set(L"InData", PropValue::Null(ValueKind::Int));
        o->Set(L"pack", PropValue::Null(ValueKind::Object));
    } else if (SameName(method, L"BIOSBEEP")) {
        i.reset();
        o.reset();
    } else {
        i->Set(L"ID", PropValue::Null(ValueKind::Int));
        o->Set(L"pack", PropValue::Null(ValueKind::Object));
    }
    if (in)
        *in = i;
    if (out)
        *out = o;
    return true;
}

ObjectPtr Board::PackageClass() const
{
    // A class object with ID, Value1 and Value2, the three properties that Execute reads from a
    // SetValue or SetWDT pack.
    ObjectPtr c = NewObject(kPackageClass);
    c->isClass = true;
    c->Set(L"ID", PropValue::Null(ValueKind::Int));
    c->Set(L"Value1", PropValue::Null(ValueKind::Int));
    c->Set(L"Value2", PropValue::Null(ValueKind::Int));
    return c;
}

ObjectPtr Board::GetObjectIdPack(uint32_t kind) const
{
    std::vector<int32_t> ids;
    std::vector<std::wstring> names;
    for (const BoardObject& o : objects)
        if (o.kind == kind) {
            ids.push_back(static_cast<int32_t>(o.id));
            names.push_back(o.name);
        }
    // IDNum is normally the number of listed IDs; a non-negative override for kinds 0 to 5 lets a
    // test report a count that differs from the list.
    int32_t idNum = static_cast<int32_t>(ids.size());
    if (kind < 6 && idNumOverride[kind] >= 0)
        idNum = idNumOverride[kind];
    ObjectPtr pack = NewObject(L"GetObjectIDPackage");
    pack->Set(L"IDNum", PropValue::Int(idNum));
    pack->Set(L"ID", PropValue::Ints(ids));
    pack->Set(L"IDName", PropValue::Strs(names));
    return pack;
}

ObjectPtr Board::InfoPack(uint32_t id)
{
    ObjectPtr pack = NewObject(L"GetObjectIDInfoPackage");
    std::vector<int32_t> info(7, 0);
    int32_t status = -1;
    // An unknown ID gives seven zeros and Status -1.
    if (const BoardObject* o = FindObject(id)) {
        info.assign(o->info, o->info + 7);
        status = o->infoStatus;
    }
    pack->Set(L"info", PropValue::Ints(info));
    pack->Set(L"Status", PropValue::Int(status));
    return pack;
}

ObjectPtr Board::ValuePack(uint32_t id)
{
    const BoardObject* o = FindObject(id);
    if (!o)
        return ValueOut(0, 0, -1);
    if (o->kind != kKindSmartFan)
        return ValueOut(static_cast<int32_t>(o->value1), static_cast<int32_t>(o->value2), o->status);
    // Bits 1 to 4 and 16 to 23 of the stored status are replaced: bit 1 EC, bit 2 manual, bits 3-4
    // modes, bits 16-23 duty. For the demo CPU smart fan (EC, automatic, modes 0, duty 102, status
    // 0) this gives 0x00660002.
    const uint32_t status = (static_cast<uint32_t>(o->status) & ~0x00FF001Eu) | (o->ec ? 0x2u : 0u) |
                            (o->manual ? 0x4u : 0u) | ((o->modes & 3u) << 3) | ((o->duty & 0xFFu) << 16);
    return ValueOut(static_cast<int32_t>(o->value1), static_cast<int32_t>(o->ec ? 0u : o->value2),
                    static_cast<int32_t>(status));
}

// Status 0 done; -1 no such smart fan; 2 the mode is not available; 3 duty out of range.
int32_t Board::SetSmartFan(uint32_t idWord, uint32_t value1, uint32_t value2)
{
    // Bit 2 of the ID word selects manual mode and is removed before the lookup, e.g. 0x35 means
    // manual for object 0x31.
    const bool manual = (idWord & 0x4u) != 0;
    BoardObject* o = FindObject(idWord & ~0x4u);
    if (!o || o->kind != kKindSmartFan)
        return -1;
    // Modes 2 refuses manual control and modes 1 refuses automatic control; any other value allows
    // both.
    if ((manual && o->modes == 2) || (!manual && o->modes == 1))
        return 2;
    if (manual) {
        const uint32_t percent = value1 & 0xFFu;
        if (percent > 100)
            return 3;
        o->manual = true;
        // Percent 40 becomes (40 * 255 + 50) / 100 = 102, which the dialog shows back as 40.
        o->duty = (percent * 255 + 50) / 100;
    } else {
        o->manual = false;
        o->value1 = value1;
        // An automatic write replaces the curve; an EC fan keeps no second word.
        o->value2 = o->ec ? 0 : value2;
    }
    return 0;
}

// Status 0 done; -1 no watchdog; 1 timeout above the maximum or unknown command.
int32_t Board::WatchdogCommand(uint32_t command, uint32_t value1, uint32_t value2)
{
    if (!wdt.present)
        return -1;
    // A countdown that has run out is recorded before the command acts on it.
    wdt.CheckExpiry();
    switch (command) {
    case 0:
        // Timeout 0 stops the watchdog and counts as a stop rather than a start.
        if (value1 == 0) {
            wdt.running = false;
            ++wdt.stops;
            return 0;
        }
        if (wdt.maximum > 0 && value1 > static_cast<uint32_t>(wdt.maximum))
            return 1;
        wdt.timeout = value1;
        wdt.unit = value2;
        wdt.running = true;
        ++wdt.starts;
        wdt.Kick();
        return 0;
    case 1:
        // A reload is counted even when the watchdog is stopped, but only a running one is kicked,
        // so reloading after an expiry does not restart it.
        ++wdt.reloads;
        if (wdt.running)
            wdt.Kick();
        return 0;
    case 2:
        // The query answers with the maximum as its status, e.g. 255 with the defaults.
        return wdt.maximum;
    default:
        return 1;
    }
}

ObjectPtr Board::DioPack(uint32_t data)
{
    if (!dio.present)
        return ValueOut(0, 0, -1);
    // A line count of 24 or more uses all 24 level bits, which also keeps the shift below 32; 8
    // lines give 0xFF.
    const uint32_t inMask = dio.inputCount >= 24 ? 0xFFFFFFu : ((1u << dio.inputCount) - 1);
    const uint32_t outMask = dio.outputCount >= 24 ? 0xFFFFFFu : ((1u << dio.outputCount) - 1);
    // Bit 24 marks a write; without it the call only reads the lines.
    if (data & 0x1000000u) {
        dio.outputs = data & outMask;
        ++dio.writes;
    }
    // Line counts go from bit 25 up: the demo inputs 0xA5 with 8 lines give 0x100000A5.
    const uint32_t v1 = (dio.inputs & inMask) | ((dio.inputCount & 0x7Fu) << 25);
    const uint32_t v2 = (dio.outputs & outMask) | ((dio.outputCount & 0x7Fu) << 25);
    return ValueOut(static_cast<int32_t>(v1), static_cast<int32_t>(v2), 0);
}

int32_t Board::Execute(const std::wstring& method, const ObjectData* in, ObjectPtr* out)
{
    // out is reset first, so every failure return leaves it null.
    out->reset();
    if (!HasMethod(method))
        return kWbemInvalidMethod;
    // The ID is read for every method; SetDIO, SetValue, SetWDT and BIOSBEEP ignore it.
    const uint32_t id = static_cast<uint32_t>(IntOf(in, L"ID"));
    if (SameName(method, L"GetObjectID")) {
        *out = WithPack(GetObjectIdPack(id));
    } else if (SameName(method, L"GetObjectIDInfo")) {
        *out = WithPack(InfoPack(id));
    } else if (SameName(method, L"GetValue")) {
        *out = WithPack(ValuePack(id));
    } else if (SameName(method, L"SetDIO")) {
        *out = WithPack(DioPack(static_cast<uint32_t>(IntOf(in, L"InData"))));
    } else if (SameName(method, L"SetValue") || SameName(method, L"SetWDT")) {
        const bool setValue = SameName(method, L"SetValue");
        const ObjectData* pack = ObjOf(in, setValue ? L"InPack" : L"Pack");
        // A SetValue without "InPack" or a SetWDT without "Pack" fails the call itself.
        if (!pack)
            return kWbemInvalidMethodParameters;
        const uint32_t cmd = static_cast<uint32_t>(IntOf(pack, L"ID"));
        const uint32_t v1 = static_cast<uint32_t>(IntOf(pack, L"Value1"));
        const uint32_t v2 = static_cast<uint32_t>(IntOf(pack, L"Value2"));
        const int32_t status = setValue ? SetSmartFan(cmd, v1, v2) : WatchdogCommand(cmd, v1, v2);
        *out = Params();
        (*out)->Set(L"status", PropValue::Int(status));
    } else {   // BIOSBEEP
        ++beeper.beeps;
    }
    // The call succeeds even when the command's status reports a failure; that result travels only
    // in "status".
    return kS_OK;
}

}  // namespace QorvSim
