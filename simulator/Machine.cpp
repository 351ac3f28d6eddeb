/*
 * Builds the objects a simulated machine exposes: its operating-system instance and its firmware
 * instance with an escaped path. It also runs the OS Shutdown and Reboot methods. ExecOs goes
 * through SetPower, which moves the power state and counts restarts in epoch.
 */
#include "Machine.h"

#include "SimCodes.h"

namespace QorvSim {

const wchar_t* const Machine::kOsClass = L"Win32_OperatingSystem";

std::wstring Machine::FirmwareRelPath() const
{
    // Backslashes and double quotes in the instance name get a backslash so the name fits inside
    // the quoted key: a\b becomes a\\b.
    std::wstring escaped;
    for (wchar_t c : board.instanceName) {
        if (c == L'\\' || c == L'"')
            escaped += L'\\';
        escaped += c;
    }
    return std::wstring(Board::kFirmwareClass) + L".InstanceName=\"" + escaped + L"\"";
}

ObjectPtr Machine::OsInstance() const
{
    auto o = std::make_shared<ObjectData>();
    o->className = kOsClass;
    o->relPath = OsRelPath();
    o->Set(L"Caption", PropValue::Str(L"Simulated Windows"));
    o->Set(L"CSName", PropValue::Str(hostName));
    o->Set(L"Name", PropValue::Str(L"Simulated Windows|C:\\Windows|\\Device\\Harddisk0\\Partition1"));
    return o;
}

ObjectPtr Machine::FirmwareInstance() const
{
    auto o = std::make_shared<ObjectData>();
    o->className = Board::kFirmwareClass;
    o->relPath = FirmwareRelPath();
    o->Set(L"InstanceName", PropValue::Str(board.instanceName));
    o->Set(L"Active", PropValue::Int(1));
    return o;
}

bool Machine::HasOsMethod(const std::wstring& method) const
{
    return SameName(method, L"Shutdown") || SameName(method, L"Reboot");
}

int32_t Machine::ExecOs(const std::wstring& method, ObjectPtr* out)
{
    // out is cleared first, so a rejected method leaves it empty.
    out->reset();
    if (!HasOsMethod(method))
        return kWbemInvalidMethod;
    // Any method HasOsMethod accepts other than Shutdown is treated as Reboot.
    if (SameName(method, L"Shutdown")) {
        ++shutdowns;
        SetPower(Power::Off);
    } else {
        ++reboots;
        SetPower(Power::Rebooting);
    }
    auto o = std::make_shared<ObjectData>();
    o->className = L"__PARAMETERS";
    o->Set(L"ReturnValue", PropValue::Int(0));
    *out = o;
    return kS_OK;
}

void Machine::SetPower(Power p)
{
    // epoch rises only when leaving On, so On to Off to Rebooting counts once. On, Off, On,
    // Rebooting gives 2.
    if (p != Power::On && power == Power::On)
        ++epoch;
    power = p;
}

}  // namespace QorvSim
