/*
 * Fixture helpers that drive a watchdog against the in-process board simulator. Sim sends a
 * simulator command and expects no "error" answer, Wdt reads one field of the board's state, and
 * Sent parses the journal into the commands the firmware executed. SetUp resets the board and
 * connects. Open builds the watchdog over the fixture's records, and Fresh tears everything down
 * and reopens it. Prepare, Click and StartRunning act as a user would, while Arrange and Issue set
 * up and run one command of a table case.
 */
#include "WatchdogFixture.h"

#include <regex>

#include "SimApi.h"

namespace {

// A fixed clock, so the started text the watchdog writes is the same in every run.
CTime TestClock() { return CTime(2024, 3, 5, 14, 3, 25); }

}  // namespace

std::vector<std::wstring> CFakeWatchdogHost::Captions()
{
    std::vector<std::wstring> captions;
    for (const std::wstring& e : Events()) {
        // rfind at position 0 matches only a prefix; substr(8) drops the 8 characters of "caption
        // ".
        if (e.rfind(L"caption ", 0) == 0)
            captions.push_back(e.substr(8));
    }
    return captions;
}

int CFakeWatchdogHost::Count(const std::wstring& event)
{
    int n = 0;
    for (const std::wstring& e : Events())
        n += e == event ? 1 : 0;
    return n;
}

void WatchdogTest::SetUpTestSuite()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(QorvSim::RegisterInProcess(), S_OK);
}

void WatchdogTest::SetUp()
{
    // The board is reset before connecting, so no state is carried over from an earlier test.
    Sim("reset");
    m_wmi.SetRemote(false);
    ASSERT_EQ(m_wmi.Connect(L"Local(127.0.0.1)", L"", L""), WMI_OK);
    m_iniPath = m_dir.File(L"Set.ini");
}

void WatchdogTest::TearDown()
{
    m_dog.reset();
    m_wmi.Close();
}

CWatchdog& WatchdogTest::Open()
{
    const CWatchdog::Environment env{&m_wmi, &m_status, &m_startText, m_iniPath.c_str(), TestClock};
    const CWatchdog::Records records{&m_command, &m_running, &m_failed, &m_message, &m_maxTimeout};
    m_dog.reset(new CWatchdog(env, records, m_host));
    // SyncControls reads through this pointer, so it is set before Init runs.
    m_host.watchdog = m_dog.get();
    EXPECT_EQ(m_dog->Detect(), 0);
    m_dog->Init();
    // Events from Detect and Init are dropped, so tests see only their own.
    m_host.ClearEvents();
    return *m_dog;
}

void WatchdogTest::Fresh()
{
    m_dog.reset();
    m_wmi.Close();
    Sim("reset");
    ASSERT_EQ(m_wmi.Connect(L"Local(127.0.0.1)", L"", L""), WMI_OK);
    // Open reuses these records, so they are reset by hand to a stopped page.
    m_running = FALSE;
    m_failed = FALSE;
    m_maxTimeout = CWatchdog::kDefaultMaxTimeout;
    m_status.Clear();
    m_startText.Clear();
    Open();
}

void WatchdogTest::Prepare(const std::wstring& timeout, bool byMinute, bool reload)
{
    m_host.SetTimeoutText(timeout);
    Dog().OnCheckChanged(byMinute ? CWatchdog::kByMinuteId : CWatchdog::kBySecondId, 0);
    m_host.reloadBox = reload ? 1 : 0;
    Dog().OnCheckChanged(CWatchdog::kReloadId, m_host.reloadBox);
}

void WatchdogTest::Arrange(Which command)
{
    Fresh();
    if (command == kStart)
        Prepare(L"20", false, true);
    else
        StartRunning(L"20", false, true);
}

void WatchdogTest::Issue(Which command)
{
    if (command == kReload)
        Dog().Reload();
    else
        Click();
}

void WatchdogTest::Click()
{
    EXPECT_TRUE(Dog().OnStartClicked());
    Dog().WaitForCommands();
}

void WatchdogTest::StartRunning(const std::wstring& timeout, bool byMinute, bool reload)
{
    Prepare(timeout, byMinute, reload);
    Click();
    ASSERT_EQ(State(), L"WDT is Running");
    m_host.ClearEvents();
}

std::string Sim(const std::string& command)
{
    const std::string answer = QorvSim::Command(command);
    // rfind at 0 returns 0 only when the answer starts with "error".
    EXPECT_NE(answer.rfind("error", 0), 0u) << command << " -> " << answer;
    return answer;
}

std::string Wdt(const std::string& field)
{
    // The leading space lets the first field match " field=" too. For example, with "running=yes
    // unit=0", field "unit" starts at begin = at + 4 + 2, and the value runs to the end.
    const std::string state = " " + Sim("get wdt");
    const size_t at = state.find(" " + field + "=");
    if (at == std::string::npos)
        return "?";
    const size_t begin = at + field.size() + 2;
    return state.substr(begin, state.find(' ', begin) - begin);
}

std::vector<Command> WatchdogTest::Sent()
{
    static const std::regex pack(R"(step=execmethod .*method=SetWDT .*in=\{Pack:VT_UNKNOWN=\{ID:VT_I4=(-?\d+),Value1:VT_I4=(-?\d+),Value2:VT_I4=(-?\d+)\}\})");
    std::vector<Command> sent;
    // Only journal entries for successful execmethod steps are read; the regex takes the three
    // integers from each SetWDT pack.
    const std::string journal = Sim("journal step=execmethod hr=0x00000000");
    size_t begin = 0;
    while (begin < journal.size()) {
        size_t end = journal.find('\n', begin);
        if (end == std::string::npos)
            end = journal.size();
        std::smatch m;
        const std::string line = journal.substr(begin, end - begin);
        if (std::regex_search(line, m, pack))
            sent.emplace_back(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
        begin = end + 1;
    }
    return sent;
}

std::vector<Command> WatchdogTest::Slice(const std::vector<Command>& all, size_t from)
{
    // A start at or past the end gives an empty vector.
    return from < all.size() ? std::vector<Command>(all.begin() + static_cast<long>(from), all.end())
                             : std::vector<Command>();
}

void WatchdogTest::WriteIni(const std::string& value)
{
    m_dir.WriteFile(L"Set.ini", "[WDT]\r\nValue=" + value + "\r\n");
}

std::string WatchdogTest::IniValue() const
{
    const std::string file = m_dir.ReadFile(L"Set.ini");
    const size_t at = file.find("[WDT]\r\nValue=");
    if (at == std::string::npos)
        return "?";
    // 13 is the length of "[WDT]\r\nValue=".
    const size_t begin = at + 13;
    return file.substr(begin, file.find("\r\n", begin) - begin);
}
