// The simulated board: its firmware objects and what each firmware method does to them.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "SimValue.h"

namespace QorvSim {

enum ObjectKind : uint32_t { kKindTemperature = 0, kKindFan = 1, kKindSmartFan = 5 };

struct BoardObject {
    uint32_t kind = kKindTemperature;
    uint32_t id = 0;
    std::wstring name;
    int32_t info[7] = {0, 0, 0, 0, 0, 0, 0};
    int32_t infoStatus = 0;
    uint32_t value1 = 0;       // temperature byte or rpm; smart fans: the curve
    uint32_t value2 = 0;
    int32_t status = 0;        // reading status; smart fans: extra bits besides the fields below
    // Smart fans.
    bool ec = true;
    bool manual = false;
    uint32_t modes = 0;        // status bits 3-4: 1 manual only, 2 automatic only
    uint32_t duty = 0;         // 0..255
};

struct DigitalIo {
    bool present = true;
    uint32_t inputCount = 8;
    uint32_t outputCount = 8;
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    uint32_t writes = 0;
};

struct Watchdog {
    bool present = true;
    int32_t maximum = 255;     // the query's answer; 0 reports no maximum
    bool running = false;
    uint32_t timeout = 0;
    uint32_t unit = 0;         // 0 seconds, 1 minutes
    uint32_t starts = 0;
    uint32_t stops = 0;
    uint32_t reloads = 0;
    uint32_t expiries = 0;
    std::chrono::steady_clock::time_point deadline;

    void Kick();
    void CheckExpiry();        // records an expiry once the countdown has run out
    void Elapse(unsigned seconds);   // lets time pass for the countdown (tests, without sleeping)
};

struct Beeper {
    bool present = true;
    uint32_t beeps = 0;
};

class Board {
public:
    static const wchar_t* const kFirmwareClass;     // "KVT_ACPI"
    static const wchar_t* const kPackageClass;      // "SetValuePackage"

    bool classPresent = true;
    bool packagePresent = true;
    std::set<std::wstring> absentMethods;     // lower case
    std::vector<BoardObject> objects;
    int32_t idNumOverride[6] = {-1, -1, -1, -1, -1, -1};
    DigitalIo dio;
    Watchdog wdt;
    Beeper beeper;
    std::wstring instanceName = L"ACPI\\PNP0C14\\0_0";

    void LoadDemo();
    BoardObject* FindObject(uint32_t id);

    bool HasMethod(const std::wstring& method) const;
    // In- and out-signatures (__PARAMETERS); in is null for a method without in-parameters.
    bool Signature(const std::wstring& method, ObjectPtr* in, ObjectPtr* out) const;
    ObjectPtr PackageClass() const;
    // Runs a firmware method; returns 0 or a failure code, fills *out.
    int32_t Execute(const std::wstring& method, const ObjectData* in, ObjectPtr* out);

private:
    ObjectPtr GetObjectIdPack(uint32_t kind) const;
    ObjectPtr InfoPack(uint32_t id);
    ObjectPtr ValuePack(uint32_t id);
    int32_t SetSmartFan(uint32_t id, uint32_t value1, uint32_t value2);
    int32_t WatchdogCommand(uint32_t command, uint32_t value1, uint32_t value2);
    ObjectPtr DioPack(uint32_t data);
};

std::wstring LowerMethod(const std::wstring& m);

}  // namespace QorvSim
