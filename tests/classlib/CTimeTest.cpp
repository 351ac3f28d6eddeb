/*
 * Checks that CTime::Format writes fixed English texts for a table of dates in two formats, both
 * under the default locale and after the C library and the thread are switched to German. Unknown
 * conversions and a null format must pass through, and GetCurrentTime must agree with the system's
 * local clock.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "CTime.h"

namespace {

// One date with the output expected from each of the two formats shown in the field comments.
struct TimeCase {
    int year, month, day, hour, minute, second;
    const wchar_t* logText;    // "%H:%M:%S %a,%b %d,%Y"
    const wchar_t* hourText;   // "%m_%d_%Y %H"
};

// Covers a leap day (2024-02-29), midnight, and single-digit fields that must print zero-padded.
const TimeCase kCases[] = {
    {2026, 3, 5, 7, 8, 9, L"07:08:09 Thu,Mar 05,2026", L"03_05_2026 07"},
    {2024, 2, 29, 23, 59, 59, L"23:59:59 Thu,Feb 29,2024", L"02_29_2024 23"},
    {2025, 12, 14, 0, 0, 0, L"00:00:00 Sun,Dec 14,2025", L"12_14_2025 00"},
    {2023, 5, 1, 12, 30, 1, L"12:30:01 Mon,May 01,2023", L"05_01_2023 12"},
    {2022, 10, 22, 9, 5, 0, L"09:05:00 Sat,Oct 22,2022", L"10_22_2022 09"},
};

void ExpectCases() {
    for (const TimeCase& c : kCases) {
        CTime t(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_STREQ(c.logText, t.Format(L"%H:%M:%S %a,%b %d,%Y"));
        EXPECT_STREQ(c.hourText, t.Format(L"%m_%d_%Y %H"));
    }
}

TEST(CTimeTest, LogAndHourTexts) { ExpectCases(); }

TEST(CTimeTest, EnglishNamesUnderAGermanLocale) {
    // setlocale returns null when the named locale is unavailable, and the ASSERT then ends the
    // test before anything is changed.
    ASSERT_NE(nullptr, setlocale(LC_ALL, "German_Germany.1252"));
    LCID before = GetThreadLocale();
    SetThreadLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT));
    // The locale is really German for the C library: its own day names are.
    wchar_t crt[64];
    struct tm day = {};
    day.tm_year = 126;
    day.tm_mon = 2;
    day.tm_mday = 5;
    // 126 is 2026 minus 1900, month 2 is March, and wday 4 is Thursday; wcsftime reads tm_wday as
    // given.
    day.tm_wday = 4;
    wcsftime(crt, 64, L"%a %b", &day);
    // This proves the C library now uses German names, so the English names CTime must produce
    // below cannot come from the C locale.
    EXPECT_STRNE(L"Thu Mar", crt);

    ExpectCases();
    CTime full(2026, 3, 5, 7, 8, 9);
    EXPECT_STREQ(L"Thursday March", full.Format(L"%A %B"));

    // Both locales are restored so the tests that follow run under the defaults.
    SetThreadLocale(before);
    setlocale(LC_ALL, "C");
}

TEST(CTimeTest, UnknownConversionsAreCopied) {
    CTime t(2026, 3, 5, 7, 8, 9);
    // "%%" becomes one '%', while the unknown "%Q" and a lone trailing '%' are copied unchanged.
    EXPECT_STREQ(L"%Q 100% %", t.Format(L"%Q 100%% %"));
    EXPECT_STREQ(L"", t.Format(nullptr));
}

TEST(CTimeTest, CurrentTimeIsNow) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    CTime t = CTime::GetCurrentTime();
    EXPECT_EQ(now.wYear, t.GetYear());
    // SYSTEMTIME counts weekdays from 0 for Sunday, while GetDayOfWeek is expected to count from
    // 1.
    EXPECT_EQ(now.wDayOfWeek + 1, t.GetDayOfWeek());
}

}  // namespace
