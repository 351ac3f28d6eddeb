/*
 * Holds a local SYSTEMTIME that every constructor passes through Normalised, so its day of week is
 * filled in, and formats it with a small strftime-like set of conversions. Day and month names
 * come from fixed English tables indexed by the stored fields. Format reads only the stored
 * fields, never the clock.
 */
#include "CTime.h"

namespace {

// Indexed by wDayOfWeek, where 0 is Sunday.
const wchar_t* const kDays[] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday",
                                L"Thursday", L"Friday", L"Saturday"};
const wchar_t* const kMonths[] = {L"January", L"February", L"March", L"April",
                                  L"May", L"June", L"July", L"August",
                                  L"September", L"October", L"November", L"December"};

// Fills in the day of the week by a round trip through the file time.
SYSTEMTIME Normalised(SYSTEMTIME t) {
    FILETIME ft;
    // An impossible date, such as February 30, fails the conversion and is kept as given,
    // including its day of week (0 from the zeroed fields in the numeric constructor).
    if (SystemTimeToFileTime(&t, &ft)) FileTimeToSystemTime(&ft, &t);
    return t;
}

int DayOfYear(const SYSTEMTIME& t) {
    static const int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int y = t.wYear;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // A month out of range counts as January.
    int m = t.wMonth >= 1 && t.wMonth <= 12 ? t.wMonth : 1;
    // For example, 1 March 2024 gives 59 + 1 + 1 (leap year, after February) = 61.
    return kBefore[m - 1] + t.wDay + (leap && m > 2 ? 1 : 0);
}

}  // namespace

CTime::CTime() : m_time() {
    m_time.wYear = 1601;
    m_time.wMonth = 1;
    m_time.wDay = 1;
    m_time = Normalised(m_time);
}

CTime::CTime(const SYSTEMTIME& local) : m_time(Normalised(local)) {}

CTime::CTime(int year, int month, int day, int hour, int minute, int second) : m_time() {
    m_time.wYear = static_cast<WORD>(year);
    m_time.wMonth = static_cast<WORD>(month);
    m_time.wDay = static_cast<WORD>(day);
    m_time.wHour = static_cast<WORD>(hour);
    m_time.wMinute = static_cast<WORD>(minute);
    m_time.wSecond = static_cast<WORD>(second);
    m_time = Normalised(m_time);
}

CTime CTime::GetCurrentTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return CTime(now);
}

CString CTime::Format(const wchar_t* format) const {
    CString out;
    if (!format) return out;
    // The modulo keeps any stored value inside the tables: month 1 maps to index 0 (January), 12
    // maps to 11, and 0 maps to 11 (December).
    const wchar_t* day = kDays[m_time.wDayOfWeek % 7];
    const wchar_t* month = kMonths[(m_time.wMonth + 11) % 12];
    for (const wchar_t* p = format; *p; ++p) {
        // A lone % at the end of the format is copied as it is.
        if (*p != L'%' || !p[1]) {
            out += *p;
            continue;
        }
        CString part;
        switch (*++p) {
        case L'a': part = CString(day, 3); break;
        case L'A': part = day; break;
        case L'b': part = CString(month, 3); break;
        case L'B': part = month; break;
        case L'd': part.Format(L"%02d", m_time.wDay); break;
        case L'H': part.Format(L"%02d", m_time.wHour); break;
        // Hour 0 prints as 12, and hour 13 prints as 01.
        case L'I': part.Format(L"%02d", m_time.wHour % 12 == 0 ? 12 : m_time.wHour % 12); break;
        case L'j': part.Format(L"%03d", DayOfYear(m_time)); break;
        case L'm': part.Format(L"%02d", m_time.wMonth); break;
        case L'M': part.Format(L"%02d", m_time.wMinute); break;
        case L'p': part = m_time.wHour < 12 ? L"AM" : L"PM"; break;
        case L'S': part.Format(L"%02d", m_time.wSecond); break;
        case L'y': part.Format(L"%02d", m_time.wYear % 100); break;
        case L'Y': part.Format(L"%d", m_time.wYear); break;
        case L'%': part = L"%"; break;
        // An unknown conversion keeps its %, so "%q" stays "%q".
        default: part = CString(L'%') + *p; break;
        }
        out += part;
    }
    return out;
}
