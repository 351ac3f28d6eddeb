// What tells the temperature rows from the fan rows: everything else about the two pages'
// sensor rows is one design.
#pragma once

#include <cstdint>
#include <string>

#include "WmiRecords.h"

struct SensorKind {
    uint32_t objectKind;           // the argument of GetObjectID, also the page's index
    const wchar_t* section;        // in "Set.ini" and in the hourly log
    const wchar_t* alarmPrefix;    // the alarm text is this followed by the time text
    uint32_t alarmBit;             // the page's bit of the alarm flags
    bool saveAlertState;           // Alert field saved as the box's state, else as 1 or 0
    const wchar_t* valueHeader;    // first column header
    std::wstring (*valueText)(const ObjectValue& reading);

    static const SensorKind kTemperature;
    static const SensorKind kFan;
};

// "ER" for a failed reading; else the stored byte read as degrees (above 128 negative).
std::wstring TemperatureText(const ObjectValue& reading);
// "ER" for a failed reading; else the speed as a signed decimal number.
std::wstring FanSpeedText(const ObjectValue& reading);
