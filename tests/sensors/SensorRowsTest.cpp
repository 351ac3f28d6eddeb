// The sensor rows over the simulated board: start-up, polling with the limit test, the alarm
// text and bit, the connection-loss handling, the limit and Alert handlers, settings and log.
#include "SensorFixture.h"

#include <climits>
#include <thread>

#include "SimApi.h"

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The lines of one section of an INI-style file.
std::vector<std::string> SectionLines(const std::string& file, const std::string& section)
{
    std::vector<std::string> lines;
    bool inside = false;
    size_t begin = 0;
    while (begin < file.size()) {
        size_t end = file.find("\r\n", begin);
        if (end == std::string::npos)
            end = file.size();
        const std::string line = file.substr(begin, end - begin);
        if (!line.empty() && line[0] == '[')
            inside = line == "[" + section + "]";
        else if (inside)
            lines.push_back(line);
        begin = end + 2;
    }
    return lines;
}

}  // namespace

TEST_F(SensorRowsTest, DetectReportsPresenceByCount)
{
    CSensorRows& rows = Rows();
    EXPECT_EQ(rows.Detect(0), 0);
    EXPECT_EQ(m_idList.count, 4);
    EXPECT_EQ(rows.Name(2), L"Chipset Temperature");

    Sim("board clear fan");
    EXPECT_EQ(Rows(SensorKind::kFan).Detect(1), -1);

    // A failed call leaves the list as it was.
    TemperatureBoard({40});
    Sim("fault execmethod GetObjectID hr=WBEM_E_FAILED times=1");
    m_idList.count = 3;
    EXPECT_EQ(Rows().Detect(0), 0);
    EXPECT_EQ(m_idList.count, 3);
}

TEST_F(SensorRowsTest, MoreThanFiveObjectsGiveNoRows)
{
    Sim("board generate temp 6");
    CSensorRows& rows = Rows();
    EXPECT_EQ(rows.Detect(0), 0);
    rows.ReadObjectList();
    EXPECT_EQ(rows.Count(), 0);

    // Without rows a poll leaves the bit clear and logs an empty key.
    m_alarmFlags = 3;
    m_logEnabled = 1;
    rows.Poll();
    EXPECT_EQ(m_alarmFlags.load(), 2u);
    EXPECT_EQ(SectionLines(m_dir.ReadFile(L"Log_03_05_2024 14.log"), "TEMP"),
              std::vector<std::string>{"=14:03:25 Tue,Mar 05,2024"});
}

TEST_F(SensorRowsTest, StartupFillsEditsAndTestsWithoutTheFlag)
{
    CSensorRows& rows = StartRows();
    ASSERT_EQ(rows.Count(), 4);
    EXPECT_EQ(m_host.highText[2], L"85");
    EXPECT_EQ(m_host.lowText[2], L"0");
    EXPECT_EQ(m_host.highText[3], L"60");
    EXPECT_EQ(m_host.lowText[3], L"246");
    EXPECT_EQ(m_value[3].Value1, 250u);
    // Chipset 97 > 85; Ambient 250 is outside 246..60 although its flag is 0.
    EXPECT_EQ(m_nAbnormal, 0b1100);
    // The start-up neither alarms nor touches the status text.
    EXPECT_TRUE(m_alarmText.IsEmpty());
    EXPECT_EQ(m_alarmFlags.load(), 0u);

    // The first poll respects the flag: the ambient sensor is no longer marked.
    rows.Poll();
    EXPECT_EQ(m_nAbnormal, 0b0100);
}

TEST_F(SensorRowsTest, StartupStopsAtTheFirstFailingCall)
{
    Sim("fault execmethod GetObjectIDInfo hr=WBEM_E_FAILED after=1 times=1");
    CSensorRows& rows = StartRows();
    EXPECT_EQ(m_host.highText[0], L"90");
    EXPECT_EQ(m_host.highText[1], L"");
    EXPECT_EQ(m_info[1].info[1], 0);
    EXPECT_EQ(m_value[1].Value1, 0u);
    EXPECT_EQ(rows.Count(), 4);

    m_host.Reset();
    Sim("fault execmethod GetValue hr=WBEM_E_FAILED after=1 times=1");
    StartRows();
    EXPECT_EQ(m_host.highText[1], L"70");   // this row's limits were read
    EXPECT_EQ(m_host.highText[2], L"");
}

TEST_F(SensorRowsTest, PollMarksOutOfLimitRowsOnlyWithTheFlag)
{
    TemperatureBoard({80, 81, 251, 0});
    Sim("board temp 0x13 value=500 check=0");
    CSensorRows& rows = StartRows();
    m_nAbnormal = 0;
    rows.Poll();
    EXPECT_EQ(m_nAbnormal, 0b0110);

    // A limit-check flag of 0 never marks a row, whatever its limits say.
    Sim("board temp 0x11 check=0");
    Sim("board temp 0x12 check=0");
    m_alarmText.Clear();
    StartRows().Poll();
    EXPECT_EQ(m_nAbnormal, 0);
    EXPECT_TRUE(m_alarmText.IsEmpty());
}

TEST_F(SensorRowsTest, AlarmTextIsWrittenOncePerRun)
{
    TemperatureBoard({40, 90});
    CSensorRows& rows = StartRows();
    rows.Poll();
    EXPECT_EQ(m_alarmText.Get(), L"Temperature Abnormal 14:03:25 Tue,Mar 05,2024");

    // Later readings, in or out of limits, leave it.
    SetClock(2024, 3, 6, 9, 0, 0);
    Sim("board temp 0x11 value=40");
    rows.Poll();
    Sim("board temp 0x11 value=95");
    rows.Poll();
    EXPECT_EQ(m_alarmText.Get(), L"Temperature Abnormal 14:03:25 Tue,Mar 05,2024");
}

TEST_F(SensorRowsTest, FanAlarmTextHasItsOwnPrefix)
{
    Sim("board fan 0x21 value=7000");
    SetClock(2025, 11, 30, 23, 59, 1);
    StartRows(SensorKind::kFan).Poll();
    EXPECT_EQ(m_alarmText.Get(), L"FanSpeed Abnormal 23:59:01 Sun,Nov 30,2025");
}

TEST_F(SensorRowsTest, AlarmBitFollowsOutOfLimitAndAlert)
{
    TemperatureBoard({40, 90});
    m_alarmFlags = 2;   // the fan page's bit stays as it is
    CSensorRows& rows = StartRows();
    rows.Poll();
    EXPECT_EQ(m_alarmFlags.load(), 2u);   // out of limits, no Alert box checked

    rows.OnCheckChanged(1500, 1);   // within limits, checked
    EXPECT_EQ(m_nAlertMask, 1);
    EXPECT_EQ(m_alarmFlags.load(), 2u);
    EXPECT_EQ(m_host.redraws, 1);

    rows.OnCheckChanged(1501, 1);   // out of limits, checked
    EXPECT_EQ(m_alarmFlags.load(), 3u);

    Sim("board temp 0x11 value=50");
    rows.Poll();
    EXPECT_EQ(m_alarmFlags.load(), 2u);
    Sim("board temp 0x11 value=95");
    rows.Poll();
    EXPECT_EQ(m_alarmFlags.load(), 3u);

    rows.OnCheckChanged(1501, 0);
    EXPECT_EQ(m_nAlertMask, 1);
    EXPECT_EQ(m_alarmFlags.load(), 2u);
    EXPECT_EQ(m_host.redraws, 3);

    // The fan page's own bit.
    m_alarmFlags = 1;
    CSensorRows& fans = StartRows(SensorKind::kFan);
    Sim("board fan 0x20 value=9000");
    fans.OnCheckChanged(1500, 1);
    fans.Poll();
    EXPECT_EQ(m_alarmFlags.load(), 3u);
}

TEST_F(SensorRowsTest, LimitEditTakesEffectAtOnce)
{
    TemperatureBoard({40, 60});
    CSensorRows& rows = StartRows();
    rows.OnCheckChanged(1501, 1);
    ASSERT_EQ(m_alarmFlags.load(), 0u);

    m_host.highText[1] = L"55";   // the user types into row 1's high-limit edit (id 1017)
    rows.OnEditChanged(1017, 0);
    EXPECT_EQ(m_info[1].info[1], 55);
    EXPECT_EQ(m_nAbnormal, 0b10);
    EXPECT_EQ(m_alarmFlags.load(), 1u);

    m_host.lowText[0] = L"99999999999";   // row 0's low limit (id 1016) saturates
    rows.OnEditChanged(1016, 0);
    EXPECT_EQ(m_info[0].info[2], INT_MAX);
    EXPECT_EQ(m_nAbnormal, 0b11);

    m_host.highText[1] = L"";
    rows.OnEditChanged(1017, 0);
    EXPECT_EQ(m_info[1].info[1], 0);
    EXPECT_EQ(m_host.redraws, 1);   // only the Alert click asked for a redraw

    // Ids of rows that do not exist change nothing.
    rows.OnEditChanged(1015 + 2 * 4, 0);
    rows.OnEditChanged(1014, 0);
    rows.OnCheckChanged(1499, 1);
    rows.OnCheckChanged(1505, 1);
    EXPECT_EQ(m_nAlertMask, 0b10);
}

TEST_F(SensorRowsTest, LostConnectionStopsThePollAtThatRow)
{
    TemperatureBoard({40, 90, 95});
    CSensorRows& rows = StartRows();
    rows.OnCheckChanged(1501, 1);
    rows.OnCheckChanged(1502, 1);
    m_logEnabled = 1;
    m_status.Set(L"something");

    // Row 1 comes back outside; the call for row 2 fails with an RPC error (17).
    Sim("board temp 0x10 value=41");
    Sim("board temp 0x11 value=50");
    Sim("board temp 0x12 value=50");
    m_alarmFlags = 0;
    Sim("fault execmethod GetValue hr=RPC_S_CALL_FAILED after=2 times=1");
    rows.Poll();
    EXPECT_EQ(m_host.events, std::vector<std::wstring>{L"lost with status \"Server is OFF Line\""});
    EXPECT_EQ(m_value[0].Value1, 41u);
    EXPECT_EQ(m_value[1].Value1, 50u);
    EXPECT_EQ(m_value[2].Value1, 95u);   // not read
    EXPECT_EQ(m_nAbnormal, 0b100);      // row 2 keeps its mark
    EXPECT_EQ(m_alarmFlags.load(), 1u);  // still updated after the loss
    EXPECT_EQ(SectionLines(m_dir.ReadFile(L"Log_03_05_2024 14.log"), "TEMP"),
              std::vector<std::string>{"T0 => 41 T1 => 50 T2 => 95 **=14:03:25 Tue,Mar 05,2024"});

    // Now not connected (8): the next poll stops at row 0 and logs again.
    Sim("board temp 0x12 value=50");
    rows.Poll();
    EXPECT_EQ(m_host.lost, 2);
    EXPECT_EQ(m_value[2].Value1, 95u);
    EXPECT_EQ(m_alarmFlags.load(), 1u);
    EXPECT_EQ(SectionLines(m_dir.ReadFile(L"Log_03_05_2024 14.log"), "TEMP").size(), 2u);
}

TEST_F(SensorRowsTest, GoodReadingClearsTheStatusText)
{
    TemperatureBoard({40, 41});
    CSensorRows& rows = StartRows();
    Sim("board temp 0x10 status=5");
    Sim("board temp 0x11 status=5");
    m_status.Set(L"Server is OFF Line");
    rows.Poll();
    EXPECT_EQ(m_status.Get(), L"Server is OFF Line");   // a failed reading leaves it

    Sim("board temp 0x11 status=0");
    rows.Poll();
    EXPECT_TRUE(m_status.IsEmpty());
    EXPECT_EQ(m_host.lost, 0);

    // Another failing code keeps the previous reading and tests it again.
    Sim("board temp 0x11 value=90");
    rows.Poll();
    ASSERT_EQ(m_nAbnormal, 0b10);
    Sim("board temp 0x11 value=41");
    Sim("fault execmethod GetValue hr=WBEM_E_FAILED after=1 times=1");
    rows.Poll();
    EXPECT_EQ(m_value[1].Value1, 90u);
    EXPECT_EQ(m_nAbnormal, 0b10);
}

TEST_F(SensorRowsTest, SettingsRoundTrip)
{
    TemperatureBoard({40, 41});
    CSensorRows& rows = StartRows();
    m_host.highText[0] = L"80";
    m_host.lowText[0] = L"5";
    m_host.alert[0] = 1;
    m_host.highText[1] = L"95";
    m_host.lowText[1] = L"10";
    m_host.alert[1] = 0;
    rows.SaveSettings();
    EXPECT_NE(Ini().find("[TEMP]\r\nValue=80 5 1 95 10 0\r\n"), std::string::npos) << Ini();

    m_host.Reset();
    m_info[0] = m_info[1] = ObjectIdInfo{};
    rows.LoadSettings();
    EXPECT_EQ(m_host.highText[0], L"80");
    EXPECT_EQ(m_host.lowText[1], L"10");
    EXPECT_EQ(m_info[0].info[1], 80);
    EXPECT_EQ(m_info[0].info[2], 5);
    EXPECT_EQ(m_info[1].info[1], 95);
    EXPECT_EQ(m_info[1].info[2], 10);
    EXPECT_EQ(m_host.alert[0], 1);
    EXPECT_EQ(m_host.alert[1], 0);
    EXPECT_EQ(m_nAlertMask, 1);
    EXPECT_EQ(m_host.redraws, 2);   // each loaded Alert field goes through OnCheckChanged
}

TEST_F(SensorRowsTest, AlertFieldIsSavedPerKind)
{
    TemperatureBoard({40});
    Sim("board clear fan");
    Sim("board fan 0x20 name=F value=100 high=1000 low=0 check=1");
    m_host.alert[0] = 2;
    CSensorRows& temps = StartRows();
    m_host.highText[0] = L"1";
    m_host.lowText[0] = L"2";
    temps.SaveSettings();
    CSensorRows& fans = StartRows(SensorKind::kFan);
    m_host.highText[0] = L"1";
    m_host.lowText[0] = L"2";
    fans.SaveSettings();
    EXPECT_NE(Ini().find("[TEMP]\r\nValue=1 2 1\r\n"), std::string::npos) << Ini();
    EXPECT_NE(Ini().find("[FAN]\r\nValue=1 2 2\r\n"), std::string::npos) << Ini();

    // No rows: an empty value.
    Sim("board clear fan");
    m_idList = ObjectIdList{};
    Rows(SensorKind::kFan).SaveSettings();
    EXPECT_NE(Ini().find("[FAN]\r\nValue=\r\n"), std::string::npos) << Ini();
}

TEST_F(SensorRowsTest, LoadWalksTheFieldsAsWritten)
{
    TemperatureBoard({40, 41});
    const struct {
        const wchar_t* value;
        const wchar_t* high0; const wchar_t* low0; int alert0;
        const wchar_t* high1; const wchar_t* low1; int alert1;
        int32_t low0Limit;
    } cases[] = {
        // Three fields on two rows: row 1 keeps what it had.
        {L"80 5 1", L"80", L"5", 1, L"h", L"l", 7, 5},
        // Second field empty: the low-limit edit gets all the rest, blank first.
        {L"80  5 1 95 10 0", L"80", L" 5 1 95 10 0", 7, L"h", L"l", 7, 5},
        // A saved empty high limit: the profile reader drops the value's leading blank, so
        // the walk starts at the low limit's text.
        {L" 5 1 95 10 0", L"5", L"1", 95, L"10", L"0", 7, 1},
        // More fields than rows are ignored; an Alert field of 2 stays 2.
        {L"1 2 2 3 4 0 9 9 9", L"1", L"2", 2, L"3", L"4", 0, 2},
        // Not numbers: shown as they stand, worth 0.
        {L"%s%n x 1", L"%s%n", L"x", 1, L"h", L"l", 7, 0},
        // A trailing blank ends the walk without an empty field.
        {L"80 5 ", L"80", L"5", 7, L"h", L"l", 7, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.value));
        WritePrivateProfileStringW(L"TEMP", L"Value", c.value, m_iniPath.c_str());
        CSensorRows& rows = StartRows();
        for (int i = 0; i < 2; ++i) {
            m_host.highText[i] = L"h";
            m_host.lowText[i] = L"l";
            m_host.alert[i] = 7;
        }
        m_info[0].info[2] = -1;
        m_nAlertMask = 0;
        rows.LoadSettings();
        EXPECT_EQ(m_host.highText[0], c.high0);
        EXPECT_EQ(m_host.lowText[0], c.low0);
        EXPECT_EQ(m_host.alert[0], c.alert0);
        EXPECT_EQ(m_host.highText[1], c.high1);
        EXPECT_EQ(m_host.lowText[1], c.low1);
        EXPECT_EQ(m_host.alert[1], c.alert1);
        EXPECT_EQ(m_info[0].info[2], c.low0Limit);
        EXPECT_EQ((m_nAlertMask & 1) != 0, c.alert0 != 0 && c.alert0 != 7);
    }
}

TEST_F(SensorRowsTest, LoadWithoutValueChangesNothing)
{
    TemperatureBoard({40});
    CSensorRows& rows = StartRows();
    rows.LoadSettings();   // no file
    WritePrivateProfileStringW(L"TEMP", L"Value", L"", m_iniPath.c_str());
    rows.LoadSettings();   // empty value
    EXPECT_EQ(m_host.highText[0], L"80");
    EXPECT_EQ(m_info[0].info[1], 80);
    EXPECT_EQ(m_host.redraws, 0);
}

TEST_F(SensorRowsTest, LoadCutsALongValue)
{
    TemperatureBoard({40});
    const std::wstring high(300, L'7');
    WritePrivateProfileStringW(L"TEMP", L"Value", high.c_str(), m_iniPath.c_str());
    StartRows().LoadSettings();
    EXPECT_EQ(m_host.highText[0], high.substr(0, 259));
    EXPECT_EQ(m_info[0].info[1], INT_MAX);
}

TEST_F(SensorRowsTest, LogKeyMarksCheckedOutOfLimitRows)
{
    Sim("board clear temp");
    Sim("board temp 0x10 name=CPU value=52 high=80 low=0 check=1");
    Sim("board temp 0x11 name=System value=91 high=80 low=0 check=1");
    Sim("board temp 0x12 name=Board value=251 high=80 low=0 check=0");
    m_logEnabled = 4;
    StartRows().Poll();
    const std::string log = m_dir.ReadFile(L"Log_03_05_2024 14.log");
    EXPECT_EQ(log, "[TEMP]\r\nCPU => 52 System => 91 **Board => 251 =14:03:25 Tue,Mar 05,2024\r\n");

    // Logging off: no entry.
    m_logEnabled = 0;
    m_rows->Poll();
    EXPECT_EQ(m_dir.ReadFile(L"Log_03_05_2024 14.log"), log);
}

TEST_F(SensorRowsTest, OneLogFilePerHourSharedByBothPages)
{
    Sim("board clear temp");
    Sim("board temp 0x10 name=CPU value=52 high=80 low=0 check=1");
    m_logEnabled = 1;
    CSensorRows& temps = StartRows();
    temps.Poll();
    SetClock(2024, 3, 5, 14, 59, 59);
    temps.Poll();

    ObjectIdList fanList{};
    ObjectIdInfo fanInfo[OBJECT_LIST_MAX]{};
    ObjectValue fanValue[OBJECT_LIST_MAX]{};
    int fanAbnormal = 0, fanMask = 0;
    CSensorRows fans(SensorKind::kFan, m_env, {&fanList, fanInfo, fanValue, &fanAbnormal, &fanMask}, m_host);
    Sim("board clear fan");
    Sim("board fan 0x20 name=Fan value=2400 high=6000 low=500 check=1");
    fans.ReadObjectList();
    fans.Poll();

    SetClock(2024, 3, 5, 15, 0, 0);
    temps.Poll();

    EXPECT_EQ(m_dir.ReadFile(L"Log_03_05_2024 14.log"),
              "[TEMP]\r\n"
              "CPU => 52 =14:03:25 Tue,Mar 05,2024\r\n"
              "CPU => 52 =14:59:59 Tue,Mar 05,2024\r\n"
              "[FAN]\r\n"
              "Fan => 2400 =14:59:59 Tue,Mar 05,2024\r\n");
    EXPECT_EQ(m_dir.ReadFile(L"Log_03_05_2024 15.log"), "[TEMP]\r\nCPU => 52 =15:00:00 Tue,Mar 05,2024\r\n");
}

TEST_F(SensorRowsTest, LineBreaksInANameStayOnOneLogLine)
{
    TemperatureBoard({40});
    CSensorRows& rows = StartRows();
    const wchar_t name[] = L"Evil\r\n[FAN]\nx";
    for (size_t k = 0; k < sizeof name / sizeof name[0]; ++k)
        m_idList.names[0][k] = static_cast<uint16_t>(name[k]);
    rows.WriteLog(CTime(2024, 3, 5, 14, 3, 25));
    EXPECT_EQ(m_dir.ReadFile(L"Log_03_05_2024 14.log"),
              "[TEMP]\r\nEvil  [FAN] x => 40 =14:03:25 Tue,Mar 05,2024\r\n");
}

TEST_F(SensorRowsTest, TooLongLogPathWritesNothing)
{
    TemperatureBoard({40});
    CSensorRows& rows = StartRows();
    // A program directory whose log path would not fit: nothing is written anywhere.
    const std::wstring longDir = m_dir.Dir() + std::wstring(260 - m_dir.Dir().size(), L'x') + L"\\";
    m_env.exeDir = longDir.c_str();
    CSensorRows(SensorKind::kTemperature, m_env, {&m_idList, m_info, m_value, &m_nAbnormal, &m_nAlertMask}, m_host)
        .WriteLog(CTime(2024, 3, 5, 14, 3, 25));
    EXPECT_EQ(m_dir.Listing(), L"");
    rows.WriteLog(CTime(2024, 3, 5, 14, 3, 25));
    EXPECT_EQ(m_dir.Listing(), L"Log_03_05_2024 14.log");
}

// A drawing pass holds the page's record lock: the worker reads the board meanwhile but
// writes the reading only once the pass lets go, and never holds the lock during the call.
TEST_F(SensorRowsTest, PollWritesReadingsOnlyUnderTheRecordLock)
{
    TemperatureBoard({40});
    CSensorRows& rows = StartRows();
    Sim("board temp 0x10 value=45");
    Sim("journal clear");

    HANDLE wantsLock = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    long callsBeforeLock = -1;
    std::unique_lock<std::mutex> pass(m_host.recordLock);
    m_host.onLockRequest = [&] {
        callsBeforeLock = std::stol(QorvSim::Command("journal count step=execmethod target=GetValue"));
        SetEvent(wantsLock);
    };
    std::thread worker([&] { rows.Poll(); });
    ASSERT_EQ(WaitForSingleObject(wantsLock, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(callsBeforeLock, 1);
    EXPECT_EQ(m_value[0].Value1, 40u);   // not written while the pass reads
    m_host.onLockRequest = nullptr;
    pass.unlock();
    worker.join();
    EXPECT_EQ(m_value[0].Value1, 45u);
    CloseHandle(wantsLock);
}

TEST_F(SensorRowsTest, ViewAppliesTheDisplayRuleAndTheAlertColour)
{
    TemperatureBoard({40, 251, 90});
    Sim("board temp 0x12 status=2");
    CSensorRows& rows = StartRows();
    rows.OnCheckChanged(1502, 1);
    rows.Poll();
    const std::vector<CSensorRows::RowView> view = rows.View();
    ASSERT_EQ(view.size(), 3u);
    EXPECT_EQ(view[0].name, L"T0");
    EXPECT_EQ(view[0].value, L"40");
    EXPECT_FALSE(view[0].alarm);
    EXPECT_EQ(view[1].value, L"-5");
    EXPECT_FALSE(view[1].alarm);   // out of limits, Alert box unchecked
    EXPECT_EQ(view[2].value, L"ER");
    EXPECT_TRUE(view[2].alarm);    // a reading with a bad status is still tested

    CSensorRows& fans = StartRows(SensorKind::kFan);
    EXPECT_EQ(fans.View()[0].value, L"2400");
}
