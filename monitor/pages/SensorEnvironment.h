// The process-wide state the sensor rows read and write. The pages pass the program's own;
// tests pass a scratch directory and state of their own.
#pragma once

#include <atomic>
#include <cstdint>

#include "CTime.h"
#include "StatusText.h"
#include "WmiMethod.h"

struct SensorEnvironment {
    WMIACCESS::CWmiMethod* wmi;
    CStatusText* status;                  // the title-bar status text
    CStatusText* alarmText;               // the page's alarm text, written once per run
    std::atomic<uint32_t>* alarmFlags;    // one bit per page
    std::atomic<int>* logEnabled;         // non-zero: every poll adds a log entry
    const wchar_t* exeDir;                // program directory, ending in a backslash
    const wchar_t* iniPath;               // "Set.ini"
    CTime (*now)();                       // the local time
};
