// The pure rules of the sensor rows: display, limit test, decimal conversion, log file name.
#include <gtest/gtest.h>

#include <climits>

#include "SensorRows.h"

TEST(SensorText, TemperatureDisplayRule)
{
    const struct { uint32_t value1; const wchar_t* shown; } cases[] = {
        {0, L"0"}, {25, L"25"}, {128, L"128"}, {129, L"-127"}, {200, L"-56"}, {255, L"-1"},
        {256, L"-128"}, {251, L"-5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TemperatureText(ObjectValue{0, c.value1, 0, 0}), c.shown) << c.value1;
    EXPECT_EQ(TemperatureText(ObjectValue{0, 45, 0, -1}), L"ER");
    EXPECT_EQ(TemperatureText(ObjectValue{0, 45, 0, 3}), L"ER");
}

TEST(SensorText, FanSpeedIsPlainDecimal)
{
    EXPECT_EQ(FanSpeedText(ObjectValue{0, 2400, 0, 0}), L"2400");
    EXPECT_EQ(FanSpeedText(ObjectValue{0, 0xFFFFFFFFu, 0, 0}), L"-1");
    EXPECT_EQ(FanSpeedText(ObjectValue{0, 2400, 0, 1}), L"ER");
}

TEST(SensorText, KindTable)
{
    EXPECT_EQ(SensorKind::kTemperature.objectKind, 0u);
    EXPECT_STREQ(SensorKind::kTemperature.section, L"TEMP");
    EXPECT_EQ(SensorKind::kTemperature.alarmBit, 1u);
    EXPECT_STREQ(SensorKind::kTemperature.valueHeader, L"Value(C)");
    EXPECT_EQ(SensorKind::kFan.objectKind, 1u);
    EXPECT_STREQ(SensorKind::kFan.section, L"FAN");
    EXPECT_EQ(SensorKind::kFan.alarmBit, 2u);
    EXPECT_STREQ(SensorKind::kFan.valueHeader, L"Value(RPM)");
}

TEST(SensorText, LimitTestIsUnsigned)
{
    const struct { uint32_t reading; int32_t high, low; bool out; } cases[] = {
        {80, 80, 0, false},            // equal to the high limit is inside
        {10, 80, 10, false},           // equal to the low limit is inside
        {81, 80, 0, true},
        {9, 80, 10, true},
        {251, 80, 0, true},            // -5 degrees stored as 251 is above 80
        {0xFFFFFFFEu, -1, 0, false},   // a high limit of -1: nothing is above it
        {0xFFFFFFFFu, -1, 0, false},
        {5, 80, -1, true},             // a low limit of -1: everything below it...
        {0xFFFFFFFFu, -1, -1, false},  // ...but the largest number
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSensorRows::OutOfLimits(c.reading, c.high, c.low), c.out)
            << c.reading << " against " << c.high << "/" << c.low;
}

TEST(SensorText, DecimalConversionSaturates)
{
    const struct { const wchar_t* text; int32_t value; } cases[] = {
        {L"", 0}, {L"abc", 0}, {L"-", 0}, {L"85", 85}, {L"  \t42x7", 42}, {L"-17", -17},
        {L"+5", 5}, {L" 5 1 95", 5}, {L"2147483647", INT_MAX}, {L"2147483648", INT_MAX},
        {L"99999999999999999999", INT_MAX}, {L"-2147483648", INT_MIN},
        {L"-99999999999999999999", INT_MIN}, {L"0012", 12}, {L"- 3", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSensorRows::ToInt(c.text), c.value) << "\"" << testing::PrintToString(std::wstring(c.text)) << "\"";
}

TEST(SensorText, HourlyLogFileName)
{
    const CTime at(2024, 3, 5, 14, 3, 25);
    EXPECT_EQ(CSensorRows::LogPath(L"C:\\prog\\", at), L"C:\\prog\\Log_03_05_2024 14.log");
    EXPECT_EQ(CSensorRows::LogPath(L"C:\\prog\\", CTime(2024, 12, 31, 0, 59, 59)),
              L"C:\\prog\\Log_12_31_2024 00.log");

    // "Log_03_05_2024 14.log" is 21 characters: a directory of 238 just fits in 259.
    const std::wstring fits = L"C:\\" + std::wstring(234, L'd') + L"\\";
    EXPECT_EQ(CSensorRows::LogPath(fits.c_str(), at).size(), 259u);
    const std::wstring tooLong = fits + L"e";
    EXPECT_EQ(CSensorRows::LogPath(tooLong.c_str(), at), L"");
}
