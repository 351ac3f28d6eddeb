// The SETUP page's switches without a window: the boxes' handlers and the beep timer, the
// timer's condition, and the "SETUP" section saved and loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "SetupSwitches.h"
#include "SettingsFile.h"
#include "SimApi.h"

namespace {

const UINT kBeep = CSetupSwitches::kBeepSwitchId;
const UINT kAuto = CSetupSwitches::kAutoSettingId;
const UINT kRecord = CSetupSwitches::kRecordInfoId;

std::string Sim(const std::string& command)
{
    const std::string answer = QorvSim::Command(command);
    EXPECT_NE(answer.rfind("error", 0), 0u) << command << " -> " << answer;
    return answer;
}

// The page as the switches see it: three boxes, the timer and a record of every reaction,
// each with the status text at that moment.
class CFakeSetupHost : public CSetupSwitchesHost {
public:
    explicit CFakeSetupHost(CStatusText& status) : m_status(status) {}

    int GetCheck(UINT id) override { return checks[id]; }
    void SetCheck(UINT id, int state) override { checks[id] = state; }
    void SyncBeepTimer() override
    {
        timer = switches->BeepTimerPeriod();
        Note(timer ? "timer " + std::to_string(timer) : "timer stopped");
    }
    void InvalidatePage() override { Note("invalidate"); }
    void RequestRedraw() override
    {
        Note("redraw");
        if (onRedraw)
            onRedraw();
    }
    void ReportConnectionLost() override { Note("lost"); }
    bool IsStopping() override { return stopping; }

    CSetupSwitches* switches = nullptr;
    std::map<UINT, int> checks{{kBeep, 0}, {kAuto, 0}, {kRecord, 0}};
    UINT timer = 0;
    bool stopping = false;
    // Runs within a repaint request, as the UI thread's other messages may.
    std::function<void()> onRedraw;
    std::vector<std::string> events;
    std::vector<std::wstring> statusAt;

private:
    void Note(const std::string& what)
    {
        events.push_back(what);
        statusAt.push_back(m_status.Get());
    }
    CStatusText& m_status;
};

class SetupSwitchesTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(QorvSim::RegisterInProcess(), S_OK);
    }

    void SetUp() override
    {
        Sim("reset");
        m_host.switches = &m_switches;
        m_wmi.SetRemote(false);
        ASSERT_EQ(m_wmi.Connect(L"Local(127.0.0.1)", L"", L""), WMI_OK);
    }
    void TearDown() override { m_wmi.Close(); }

    // The Beep Switch clicked on: the timer runs.
    void SwitchOn()
    {
        m_host.checks[kBeep] = 1;
        m_switches.OnCheckChanged(kBeep, 0);
        ASSERT_EQ(m_host.timer, 1000u);
        m_host.events.clear();
        m_host.statusAt.clear();
    }
    // Another page's call found the connection gone: the connected flag is clear.
    void LoseConnection()
    {
        Sim("fault execmethod GetValue hr=RPC_S_SERVER_UNAVAILABLE times=1");
        ObjectValue value{};
        ASSERT_EQ(m_wmi.GetValue(0x10, &value), WMI_CONNECTION_LOST);
        ASSERT_FALSE(m_wmi.IsConnected());
    }

    std::wstring Read(const wchar_t* key) const { return CSettingsFile(m_iniPath).Read(CSettingsFile::kSetup, key); }
    void Write(const wchar_t* key, const std::wstring& value) const
    {
        CSettingsFile(m_iniPath).Write(CSettingsFile::kSetup, key, value);
    }

    CScratchDir m_dir;
    std::wstring m_iniPath = m_dir.File(L"Set.ini");
    WMIACCESS::CWmiMethod m_wmi;
    CStatusText m_status;
    std::atomic<uint32_t> m_alarmFlags{0};
    std::atomic<int> m_logEnabled{0};
    CFakeSetupHost m_host{m_status};
    CSetupSwitches m_switches{
        SetupEnvironment{&m_wmi, &m_status, &m_alarmFlags, &m_logEnabled, m_iniPath.c_str(), m_dir.Dir().c_str()},
        m_host};
};

}  // namespace

TEST_F(SetupSwitchesTest, BeepSwitchStartsAndStopsTheTimerAndEveryBoxRepaints)
{
    m_host.checks[kBeep] = 1;
    m_switches.OnCheckChanged(kBeep, 0);   // the box's own state counts, not the message's
    EXPECT_EQ(m_host.timer, 1000u);
    m_host.checks[kBeep] = 0;
    m_switches.OnCheckChanged(kBeep, 1);
    EXPECT_EQ(m_host.timer, 0u);
    EXPECT_EQ(m_host.events, (std::vector<std::string>{"timer 1000", "redraw", "timer stopped", "redraw"}));

    // "Auto Setting" changes nothing until Save; "RecordInfo" switches logging at once.
    m_host.events.clear();
    m_host.checks[kAuto] = 1;
    m_switches.OnCheckChanged(kAuto, 1);
    m_host.checks[kRecord] = 1;
    m_switches.OnCheckChanged(kRecord, 0);
    EXPECT_EQ(m_logEnabled.load(), 1);
    m_host.checks[kRecord] = 0;
    m_switches.OnCheckChanged(kRecord, 1);
    EXPECT_EQ(m_logEnabled.load(), 0);
    EXPECT_EQ(m_host.events, (std::vector<std::string>{"redraw", "redraw", "redraw"}));
    EXPECT_FALSE(m_dir.Exists(L"Set.ini"));
}

TEST_F(SetupSwitchesTest, ReconnectionRestartsTheTimerOnlyWhileTheSwitchIsOn)
{
    m_switches.StartPolling();
    EXPECT_TRUE(m_host.events.empty());
    m_host.checks[kBeep] = 1;
    m_switches.StartPolling();
    EXPECT_EQ(m_host.events, std::vector<std::string>{"timer 1000"});
}

TEST_F(SetupSwitchesTest, OnlyTimer100WithAnAlarmWakesTheBeeper)
{
    struct Case {
        UINT_PTR timer;
        uint32_t flags;
        bool wanted;
    } cases[] = {{100, 0, false}, {100, 1, true}, {100, 2, true}, {100, 3, true}, {101, 3, false}};
    for (const Case& c : cases) {
        m_alarmFlags = c.flags;
        EXPECT_EQ(m_switches.TickWanted(c.timer), c.wanted) << c.timer << " " << c.flags;
    }
}

TEST_F(SetupSwitchesTest, LoadTakesTheLeadingNumberOfValue)
{
    struct Case {
        const wchar_t* value;   // null: no key
        int autoSetting, recordInfo, beep, logging;
        std::vector<std::string> events;
    } cases[] = {
        // 1 + 4 + 8: both boxes, logging, and the Beep Switch on with its timer.
        {L"13", 1, 4, 1, 4, {"timer 1000", "redraw"}},
        // A clear beep bit leaves the running beeper alone; the boxes follow the bits.
        {L"0", 0, 0, 7, 0, {}},
        {L"6 and more", 0, 4, 7, 4, {}},
        {L"9x", 1, 0, 1, 0, {"timer 1000", "redraw"}},
        {L"x13", 0, 0, 7, 0, {}},   // no leading number: 0
        {nullptr, 5, 5, 7, 5, {}},  // nothing to read: nothing changes
        {L"", 5, 5, 7, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? std::string(c.value, c.value + wcslen(c.value)) : "missing");
        m_dir.WriteFile(L"Set.ini", "[SETUP]\r\nOther=1\r\n");
        if (c.value)
            Write(CSettingsFile::kValue, c.value);
        m_host.checks = {{kBeep, 7}, {kAuto, 5}, {kRecord, 5}};
        m_logEnabled = 5;
        m_host.events.clear();
        m_switches.LoadSettings();
        EXPECT_EQ(m_host.checks[kAuto], c.autoSetting);
        EXPECT_EQ(m_host.checks[kRecord], c.recordInfo);
        EXPECT_EQ(m_host.checks[kBeep], c.beep);
        EXPECT_EQ(m_logEnabled.load(), c.logging);
        EXPECT_EQ(m_host.events, c.events);
    }
}

TEST_F(SetupSwitchesTest, LocalSaveWritesOnlyValueWithTheRemoteBitClear)
{
    // What an earlier remote Save remembered stays.
    m_dir.WriteFile(L"Set.ini", "[SETUP]\r\nConnectInfo1=10.0.0.1 op\r\nConnectInfo2=00ff\r\nps_block_len=16\r\n");
    struct Case {
        int autoSetting, recordInfo, beep;
        const wchar_t* value;
    } cases[] = {{0, 0, 0, L"0"}, {1, 0, 0, L"1"}, {0, 1, 0, L"4"}, {0, 0, 1, L"8"}, {1, 4, 1, L"13"}};
    for (const Case& c : cases) {
        m_host.checks = {{kBeep, c.beep}, {kAuto, c.autoSetting}, {kRecord, c.recordInfo}};
        m_switches.SaveSettings();
        EXPECT_EQ(Read(CSettingsFile::kValue), c.value);
    }
    EXPECT_EQ(Read(CSettingsFile::kConnectInfo1), L"10.0.0.1 op");
    EXPECT_EQ(Read(CSettingsFile::kConnectInfo2), L"00ff");
    EXPECT_EQ(Read(CSettingsFile::kBlockLen), L"16");
    EXPECT_TRUE(m_host.events.empty()) << "Save asks for no repaint";
}

namespace {

const std::vector<std::string> kOffline = {"invalidate", "redraw", "timer stopped", "lost"};

int Beeps()
{
    const std::string answer = QorvSim::Command("get beeper");
    const size_t at = answer.find("beeps=");
    return at == std::string::npos ? -1 : std::stoi(answer.substr(at + 6));
}

int BeepCalls() { return std::stoi(QorvSim::Command("journal count step=execmethod target=BIOSBEEP")); }

}  // namespace

TEST_F(SetupSwitchesTest, EveryTickWithAnAlarmBeepsOnce)
{
    for (uint32_t flags : {0u, 1u, 2u, 3u}) {
        m_alarmFlags = flags;
        const int before = Beeps();
        for (int tick = 0; tick < 3; ++tick) {
            if (m_switches.TickWanted(CSetupSwitches::kBeepTimer)) {
                EXPECT_EQ(m_switches.Tick(), WMI_OK);
            }
        }
        EXPECT_EQ(Beeps() - before, flags ? 3 : 0) << flags;
    }
    EXPECT_TRUE(m_host.events.empty());
    EXPECT_TRUE(m_status.IsEmpty());
}

TEST_F(SetupSwitchesTest, SwitchOffDuringAnAlarmStopsTheTimerAndKeepsTheAlarm)
{
    m_alarmFlags = 3;
    m_host.checks[kBeep] = 1;
    m_switches.OnCheckChanged(kBeep, 1);
    m_host.checks[kBeep] = 0;
    m_switches.OnCheckChanged(kBeep, 0);
    EXPECT_EQ(m_host.timer, 0u);
    EXPECT_EQ(m_alarmFlags.load(), 3u);
}

TEST_F(SetupSwitchesTest, TickWhileNotConnectedCallsNothingAndReportsTheLoss)
{
    SwitchOn();
    LoseConnection();
    EXPECT_EQ(m_switches.Tick(), WMI_NOT_CONNECTED);
    EXPECT_EQ(BeepCalls(), 0);
    // Status text first, then the page, the frame, the timer and the main window; the timer
    // waits for the reconnection.
    EXPECT_EQ(m_host.events, kOffline);
    for (const std::wstring& status : m_host.statusAt)
        EXPECT_EQ(status, L"Server is OFF Line");
    EXPECT_EQ(m_host.timer, 0u);
    EXPECT_EQ(m_host.checks[kBeep], 1);

    // The reconnection starts it again.
    ASSERT_EQ(m_wmi.Connect(L"", L"", L""), WMI_OK);
    m_switches.StartPolling();
    EXPECT_EQ(m_host.timer, 1000u);
}

TEST_F(SetupSwitchesTest, ReconnectionEndingDuringTheOfflineHandlingKeepsItsTimer)
{
    SwitchOn();
    LoseConnection();
    // The reconnection ends, and restarts the timer, between the repaint request and the
    // timer's stop.
    m_host.onRedraw = [this] {
        m_host.onRedraw = nullptr;
        ASSERT_EQ(m_wmi.Connect(L"", L"", L""), WMI_OK);
        m_switches.StartPolling();
    };
    EXPECT_EQ(m_switches.Tick(), WMI_NOT_CONNECTED);
    const auto restart = std::find(m_host.events.begin(), m_host.events.end(), "timer 1000");
    ASSERT_NE(restart, m_host.events.end());
    EXPECT_EQ(std::count(restart, m_host.events.end(), "timer stopped"), 0) << "the restarted timer is never stopped";
    EXPECT_EQ(m_host.timer, 1000u);

    m_alarmFlags = 1;
    ASSERT_TRUE(m_switches.TickWanted(CSetupSwitches::kBeepTimer));
    EXPECT_EQ(m_switches.Tick(), WMI_OK);
    EXPECT_EQ(Beeps(), 1);
}

TEST_F(SetupSwitchesTest, OneLostCallWhileTheBoardAnswersLeavesTheBeeperRunning)
{
    SwitchOn();
    m_alarmFlags = 1;
    Sim("fault execmethod BIOSBEEP hr=RPC_S_SERVER_UNAVAILABLE times=1");
    EXPECT_EQ(m_switches.Tick(), WMI_CONNECTION_LOST);
    // The offline handling as ever, the connected flag left set; no reconnection follows (the
    // main window ignores the loss), so the timer runs on.
    std::vector<std::string> expected = kOffline;
    expected.push_back("timer 1000");
    EXPECT_EQ(m_host.events, expected);
    EXPECT_EQ(m_status.Get(), L"Server is OFF Line");
    EXPECT_TRUE(m_wmi.IsConnected());
    EXPECT_EQ(m_host.timer, 1000u);

    // The next tick beeps; a beep never clears the status text.
    m_host.events.clear();
    ASSERT_TRUE(m_switches.TickWanted(CSetupSwitches::kBeepTimer));
    EXPECT_EQ(m_switches.Tick(), WMI_OK);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_TRUE(m_host.events.empty());
    EXPECT_EQ(m_status.Get(), L"Server is OFF Line");
}

TEST_F(SetupSwitchesTest, LostCallWithTheSwitchOffStartsNoTimer)
{
    Sim("fault execmethod BIOSBEEP hr=RPC_S_CALL_FAILED times=1");
    EXPECT_EQ(m_switches.Tick(), WMI_CONNECTION_LOST);
    EXPECT_EQ(m_host.timer, 0u);
    EXPECT_EQ(std::count(m_host.events.begin(), m_host.events.end(), "lost"), 1);
    EXPECT_TRUE(m_wmi.IsConnected());
}

TEST_F(SetupSwitchesTest, BoardWithoutBeeperStaysSilentAndTriesAgain)
{
    Sim("board beeper absent");
    m_status.Set(L"kept");
    EXPECT_EQ(m_switches.Tick(), WMI_EXEC_FAILED);
    EXPECT_EQ(m_switches.Tick(), WMI_EXEC_FAILED);
    EXPECT_EQ(BeepCalls(), 2);
    EXPECT_TRUE(m_host.events.empty());
    EXPECT_EQ(m_status.Get(), L"kept");
    EXPECT_TRUE(m_wmi.IsConnected());
}

TEST_F(SetupSwitchesTest, ClosingPageMakesNoCallAndRunsNoTimer)
{
    SwitchOn();
    m_host.stopping = true;
    m_switches.Tick();
    EXPECT_EQ(BeepCalls(), 0);
    EXPECT_TRUE(m_host.events.empty());
    m_switches.StartPolling();
    EXPECT_EQ(m_host.timer, 0u);
}

// Remote Save: the connection's server, user and password as they are, '%' and all.
class RemoteSaveTest : public SetupSwitchesTest {
protected:
    void SetUp() override
    {
        Sim("reset");
        Sim("machine add 192.0.2.21 user=o%sp%n password=Qorv%42pw%s%%");
        m_wmi.SetRemote(true);
        ASSERT_EQ(m_wmi.Connect(L"192.0.2.21", L"o%sp%n", L"Qorv%42pw%s%%"), WMI_OK);
    }
    void TearDown() override
    {
        m_wmi.Close();
        m_wmi.SetRemote(false);
    }
};

TEST_F(RemoteSaveTest, WritesValueServerUserAndTheEncryptedPassword)
{
    m_dir.WriteFile(L"Set.ini", "[SETUP]\r\nConnectInfo3=1\r\n");
    m_host.checks[kAuto] = 1;
    m_switches.SaveSettings();
    EXPECT_EQ(Read(CSettingsFile::kValue), L"3");
    EXPECT_EQ(Read(CSettingsFile::kConnectInfo1), L"192.0.2.21 o%sp%n");
    EXPECT_EQ(Read(CSettingsFile::kBlockLen), L"16");
    const std::wstring hex = Read(CSettingsFile::kConnectInfo2);
    EXPECT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex.find_first_not_of(L"0123456789abcdef"), std::wstring::npos) << "lower-case hex";
    EXPECT_EQ(hex.find(L"Qorv"), std::wstring::npos);
    EXPECT_EQ(Read(CSettingsFile::kConnectInfo3), L"1") << "the login view's key stays";

    // The key file was made for it, and the password reads back exactly under it.
    EXPECT_TRUE(m_dir.Exists(L"Credential.key"));
    std::wstring password;
    EXPECT_TRUE(CSettingsFile(m_iniPath).LoadStoredPassword(m_dir.Dir(), password));
    EXPECT_EQ(password, L"Qorv%42pw%s%%");
    EXPECT_EQ(m_dir.ReadFile(L"Set.ini").find("Qorv"), std::string::npos) << "never in the clear";
}

TEST_F(RemoteSaveTest, WithoutAUsableKeyNoPasswordIsStored)
{
    // A key file that is not one line of printable text: nothing can be encrypted under it, and
    // an earlier stored password does not stay behind.
    m_dir.WriteFile(L"Credential.key", "not\x01usable");
    m_dir.WriteFile(L"Set.ini", "[SETUP]\r\nConnectInfo2=00112233445566778899aabbccddeeff\r\nps_block_len=16\r\n");
    m_switches.SaveSettings();
    EXPECT_EQ(Read(CSettingsFile::kValue), L"2");
    EXPECT_EQ(Read(CSettingsFile::kConnectInfo1), L"192.0.2.21 o%sp%n");
    EXPECT_EQ(Read(CSettingsFile::kConnectInfo2), L"");
    EXPECT_EQ(Read(CSettingsFile::kBlockLen), L"0");
    EXPECT_EQ(m_dir.ReadFile(L"Credential.key"), "not\x01usable") << "an existing key file is never replaced";
}
