/*
 * Defines the shared alarm state and the two helpers that update it across threads.
 */
#include "PageState.h"

#include <mutex>

std::atomic<uint32_t> g_nAlarmFlags{0};
std::atomic<int> g_bLogEnabled{0};
CStatusText g_szTempAlarm;
CStatusText g_szFanAlarm;
CStatusText g_szWdtStart;

void SetAlarmFlag(uint32_t bits, bool set) {
    if (set)
        g_nAlarmFlags.fetch_or(bits);
    else
        g_nAlarmFlags.fetch_and(~bits);
}

BOOL SetAlarmTextOnce(CStatusText& alarm, const wchar_t* text) {
    // One mutex for all alarm texts makes the empty test and the write a single step.
    static std::mutex once;
    std::lock_guard<std::mutex> guard(once);
    if (!alarm.IsEmpty()) return FALSE;
    alarm.Set(text);
    return TRUE;
}
