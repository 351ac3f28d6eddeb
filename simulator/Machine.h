// One simulated computer: the local one or a remote one reached by its IPv4 text.
#pragma once

#include <cstdint>
#include <string>

#include "BoardModel.h"

namespace QorvSim {

enum class Power { On, Off, Rebooting };

struct Machine {
    std::string key;            // "local" or the IPv4 text
    bool remote = false;
    std::wstring user;
    std::wstring password;
    std::wstring mac;           // 12 hex digits
    std::wstring hostName = L"QORV-LOCAL";
    Power power = Power::On;
    uint32_t epoch = 0;         // counts restarts: a connection made before one is gone
    bool strictBlanket = true;  // remote calls need the caller's identity on the proxy
    uint32_t shutdowns = 0;
    uint32_t reboots = 0;
    Board board;

    static const wchar_t* const kOsClass;   // "Win32_OperatingSystem"

    std::wstring OsRelPath() const { return L"Win32_OperatingSystem=@"; }
    std::wstring FirmwareRelPath() const;
    ObjectPtr OsInstance() const;
    ObjectPtr FirmwareInstance() const;
    bool HasOsMethod(const std::wstring& method) const;
    // "shutdown" and "Reboot" (any case); fills *out with ReturnValue.
    int32_t ExecOs(const std::wstring& method, ObjectPtr* out);
    void SetPower(Power p);
};

}  // namespace QorvSim
