// The meaning of the numbers inside the firmware records, one format for every user.
#pragma once

#include <cstdint>

namespace WMIACCESS {
namespace Packing {

// Temperature: one byte, 0..128 as is, 129..255 negative.
inline int TemperatureDegrees(uint32_t value1)
{
    const uint32_t raw = value1 & 0xFFu;
    return raw <= 128 ? static_cast<int>(raw) : -static_cast<int>(128 - (raw & 127u));
}

// Digital I/O data word and result words.
const uint32_t kDioWrite = 0x1000000u;      // bit 24: write bits 0-23, then read
const uint32_t kDioLevelMask = 0xFFFFFFu;

inline uint32_t DioReadWord() { return 0; }
inline uint32_t DioWriteWord(uint32_t levels) { return kDioWrite | (levels & kDioLevelMask); }
inline bool DioIsWrite(uint32_t dataWord) { return (dataWord & kDioWrite) != 0; }
inline uint32_t DioLevels(uint32_t word) { return word & kDioLevelMask; }
inline uint32_t DioCount(uint32_t word) { return (word >> 25) & 0x7Fu; }
inline uint32_t DioPack(uint32_t levels, uint32_t count)
{
    return (levels & kDioLevelMask) | ((count & 0x7Fu) << 25);
}
inline bool DioLine(uint32_t word, unsigned line) { return line < 24 && ((word >> line) & 1u); }

// Smart fan: status fields, the SetValue id flag and curve bytes.
const uint32_t kSmartFanEc = 0x2u;
const uint32_t kSmartFanManual = 0x4u;

enum SmartFanModes { kModesBoth = 0, kModesManualOnly = 1, kModesAutoOnly = 2, kModesBothToo = 3 };

inline bool SmartFanIsEc(int32_t status) { return (static_cast<uint32_t>(status) & kSmartFanEc) != 0; }
inline bool SmartFanIsManual(int32_t status) { return (static_cast<uint32_t>(status) & kSmartFanManual) != 0; }
inline SmartFanModes SmartFanAllowedModes(int32_t status)
{
    return static_cast<SmartFanModes>((static_cast<uint32_t>(status) >> 3) & 3u);
}
inline bool SmartFanManualAllowed(int32_t status) { return SmartFanAllowedModes(status) != kModesAutoOnly; }
inline bool SmartFanAutoAllowed(int32_t status) { return SmartFanAllowedModes(status) != kModesManualOnly; }
inline uint32_t SmartFanDuty(int32_t status) { return (static_cast<uint32_t>(status) >> 16) & 0xFFu; }
inline uint32_t SmartFanSetId(uint32_t id, bool manual)
{
    return manual ? (id | kSmartFanManual) : (id & ~kSmartFanManual);
}

inline uint32_t CurveByte(uint32_t value, unsigned k) { return (value >> (8 * k)) & 0xFFu; }
inline uint32_t CurvePack(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3)
{
    return (b0 & 0xFFu) | ((b1 & 0xFFu) << 8) | ((b2 & 0xFFu) << 16) | ((b3 & 0xFFu) << 24);
}
inline uint32_t CurveWithByte(uint32_t value, unsigned k, uint32_t b)
{
    const uint32_t shift = 8 * k;
    return (value & ~(0xFFu << shift)) | ((b & 0xFFu) << shift);
}

// Watchdog commands (ObjectValue::Id of SetWDT), units and the query's answer.
const uint32_t kWdtSet = 0;
const uint32_t kWdtReload = 1;
const uint32_t kWdtQuery = 2;
const uint32_t kWdtSeconds = 0;
const uint32_t kWdtMinutes = 1;

inline bool WdtPresent(int32_t queryStatus) { return queryStatus != -1; }
// The largest timeout accepted; 0 when none is reported (or no watchdog).
inline uint32_t WdtMaximum(int32_t queryStatus) { return queryStatus > 0 ? static_cast<uint32_t>(queryStatus) : 0; }

// Digital I/O and the watchdog query answer -1 when the function is absent.
const int32_t kStatusAbsent = -1;

}  // namespace Packing
}  // namespace WMIACCESS
