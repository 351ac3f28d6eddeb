// A local point in time and its text forms. Names of days and months are always English,
// whatever the machine's locale: the texts end up in log files and settings keys.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "CString.h"

class CTime {
public:
    CTime();                                  // the zero time, 1601-01-01 00:00:00
    explicit CTime(const SYSTEMTIME& local);
    CTime(int year, int month, int day, int hour, int minute, int second);

    static CTime GetCurrentTime();            // local time

    int GetYear() const { return m_time.wYear; }
    int GetMonth() const { return m_time.wMonth; }
    int GetDay() const { return m_time.wDay; }
    int GetHour() const { return m_time.wHour; }
    int GetMinute() const { return m_time.wMinute; }
    int GetSecond() const { return m_time.wSecond; }
    int GetDayOfWeek() const { return m_time.wDayOfWeek + 1; }   // 1 = Sunday

    // Conversions: %a %A %b %B %d %H %I %j %m %M %p %S %y %Y %%. Anything else is copied.
    CString Format(const wchar_t* format) const;

private:
    SYSTEMTIME m_time;
};
