/*
 * Holds the constant descriptions of the two sensor kinds and the functions that turn a reading
 * into the value column's text.
 */
#include "SensorKind.h"

const SensorKind SensorKind::kTemperature = {
    OBJECT_KIND_TEMPERATURE, L"TEMP", L"Temperature Abnormal ", 1u, false, L"Value(C)", TemperatureText};

const SensorKind SensorKind::kFan = {
    OBJECT_KIND_FAN, L"FAN", L"FanSpeed Abnormal ", 2u, true, L"Value(RPM)", FanSpeedText};

std::wstring TemperatureText(const ObjectValue& reading)
{
    if (reading.status != 0)
        return L"ER";
    // The whole stored number decides the sign, so 256 shows -128; 128 itself stays 128.
    if (reading.Value1 > 128u)
        return L"-" + std::to_wstring(128u - (reading.Value1 & 127u));
    return std::to_wstring(reading.Value1);
}

std::wstring FanSpeedText(const ObjectValue& reading)
{
    if (reading.status != 0)
        return L"ER";
    // The cast shows a stored value with its top bit set as a negative number.
    return std::to_wstring(static_cast<int32_t>(reading.Value1));
}
