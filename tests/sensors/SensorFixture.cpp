#include "SensorFixture.h"

#include "SimApi.h"

namespace {

CTime g_clock(2024, 3, 5, 14, 3, 25);
CTime TestClock() { return g_clock; }

}  // namespace

void SensorRowsTest::SetUpTestSuite()
{
    // The simulator registration and the multithreaded COM apartment are set up once for the whole
    // suite, so each test's SetUp only has to reset the simulator's state.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(QorvSim::RegisterInProcess(), S_OK);
}

void SensorRowsTest::SetUp()
{
    // Each test starts from a reset board and a fixed clock, so neither a test's board commands
    // nor its SetClock calls carry over to the next test.
    Sim("reset");
    SetClock(2024, 3, 5, 14, 3, 25);
    m_wmi.SetRemote(false);
    ASSERT_EQ(m_wmi.Connect(L"Local(127.0.0.1)", L"", L""), WMI_OK);
    m_iniPath = m_dir.File(L"Set.ini");
    // The environment keeps pointers to fixture members, to the scratch directory's path and to
    // m_iniPath's buffer, so m_iniPath is assigned first and must not be reassigned while the rows
    // live.
    m_env = SensorEnvironment{&m_wmi, &m_status, &m_alarmText, &m_alarmFlags, &m_logEnabled,
                              m_dir.Dir().c_str(), m_iniPath.c_str(), TestClock};
}

void SensorRowsTest::TearDown()
{
    m_wmi.Close();
}

CSensorRows& SensorRowsTest::Rows(const SensorKind& kind)
{
    // Each call replaces the earlier rows, but the records point at the fixture's arrays and
    // counters, so their contents carry over to the new rows.
    CSensorRows::Records records{&m_idList, m_info, m_value, &m_nAbnormal, &m_nAlertMask};
    m_rows.reset(new CSensorRows(kind, m_env, records, m_host));
    return *m_rows;
}

CSensorRows& SensorRowsTest::StartRows(const SensorKind& kind)
{
    CSensorRows& rows = Rows(kind);
    rows.ReadObjectList();
    rows.ReadStartupLimits();
    return rows;
}

std::string SensorRowsTest::Sim(const std::string& command)
{
    const std::string answer = QorvSim::Command(command);
    // rfind with position 0 returns 0 only when the answer starts with "error"; the failure is
    // recorded but the answer is still returned.
    EXPECT_NE(answer.rfind("error", 0), 0u) << command << " -> " << answer;
    return answer;
}

void SensorRowsTest::TemperatureBoard(const std::vector<unsigned>& readings)
{
    Sim("board clear temp");
    for (size_t i = 0; i < readings.size(); ++i)
        Sim("board temp " + std::to_string(0x10 + i) + " name=T" + std::to_string(i) + " value="
            + std::to_string(readings[i]) + " status=0 high=80 low=0 check=1");
}

void SensorRowsTest::SetClock(int year, int month, int day, int hour, int minute, int second)
{
    g_clock = CTime(year, month, day, hour, minute, second);
}
