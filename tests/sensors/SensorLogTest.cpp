// The hourly log writer: entries are added, never rewritten, in their own section.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "SensorLog.h"

TEST(SensorLog, AddsEntriesToTheirSection)
{
    CScratchDir dir;
    const std::wstring path = dir.File(L"Log_03_05_2024 14.log");
    ASSERT_TRUE(CSensorLog::Append(path, L"TEMP", L"CPU => 52 ", L"t1"));
    ASSERT_TRUE(CSensorLog::Append(path, L"FAN", L"Fan => 2400 ", L"t1"));
    ASSERT_TRUE(CSensorLog::Append(path, L"TEMP", L"CPU => 52 ", L"t2"));   // same key: a new line
    ASSERT_TRUE(CSensorLog::Append(path, L"temp", L"CPU => 53 ", L"t3"));   // sections ignore case
    EXPECT_EQ(dir.ReadFile(L"Log_03_05_2024 14.log"),
              "[TEMP]\r\nCPU => 52 =t1\r\nCPU => 52 =t2\r\nCPU => 53 =t3\r\n"
              "[FAN]\r\nFan => 2400 =t1\r\n");
}

TEST(SensorLog, KeepsWhatTheFileHeld)
{
    CScratchDir dir;
    dir.WriteFile(L"a.log", "; note\r\n[FAN]\r\nx=1\r\n\r\n[TEMP]\r\ny=2");   // no final line break
    const std::wstring path = dir.File(L"a.log");
    ASSERT_TRUE(CSensorLog::Append(path, L"FAN", L"k", L"v"));
    ASSERT_TRUE(CSensorLog::Append(path, L"TEMP", L"k", L"v"));
    EXPECT_EQ(dir.ReadFile(L"a.log"), "; note\r\n[FAN]\r\nx=1\r\nk=v\r\n\r\n[TEMP]\r\ny=2\r\nk=v\r\n");
}

TEST(SensorLog, MissingDirectoryFails)
{
    CScratchDir dir;
    EXPECT_FALSE(CSensorLog::Append(dir.File(L"none\\a.log"), L"TEMP", L"k", L"v"));
}

// The temperature and fan workers write the same hourly file at once: no entry may be lost.
TEST(SensorLog, ConcurrentWritersLoseNothing)
{
    CScratchDir dir;
    const std::wstring path = dir.File(L"shared.log");
    const int kEntries = 100;
    auto writer = [&](const wchar_t* section) {
        for (int i = 0; i < kEntries; ++i)
            CSensorLog::Append(path, section, std::to_wstring(i) + L" => 1 ", L"t");
    };
    std::thread temp(writer, L"TEMP");
    std::thread fan(writer, L"FAN");
    temp.join();
    fan.join();

    const std::string file = dir.ReadFile(L"shared.log");
    size_t lines = 0;
    for (size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 2u + 2u * kEntries);
    for (const char* section : {"[TEMP]\r\n", "[FAN]\r\n"}) {
        const size_t begin = file.find(section);
        ASSERT_NE(begin, std::string::npos);
        // Each section holds its entries in order.
        size_t at = begin;
        for (int i = 0; i < kEntries; ++i) {
            at = file.find("\r\n" + std::to_string(i) + " => 1 =t\r\n", at);
            ASSERT_NE(at, std::string::npos) << section << i;
        }
    }
}
