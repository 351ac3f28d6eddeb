// State shared by the pages: the alarm flags, the logging switch and the three alarm texts
// shown by the event list. Workers and the UI thread use it at the same time.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "StatusText.h"

// Bit 0: a temperature sensor with its Alert box checked is out of limits; bit 1: a fan.
const uint32_t kAlarmTemperature = 1u << 0;
const uint32_t kAlarmFan = 1u << 1;
extern std::atomic<uint32_t> g_nAlarmFlags;

// Sets or clears the given bits as one atomic update; the other bits are left alone.
void SetAlarmFlag(uint32_t bits, bool set);

// Sensor logging on (SETUP page's "RecordInfo" box, loaded settings, automatic login).
extern std::atomic<int> g_bLogEnabled;

// Whole texts of at most 259 characters, replaced and read as a whole.
extern CStatusText g_szTempAlarm;   // "Temperature Abnormal %s"
extern CStatusText g_szFanAlarm;    // "FanSpeed Abnormal %s"
extern CStatusText g_szWdtStart;    // "WTD Start Work AT %s"

// Writes `text` into `alarm` only while it is empty, as one step: the first alarm of the run
// is kept. TRUE when it was written.
BOOL SetAlarmTextOnce(CStatusText& alarm, const wchar_t* text);
