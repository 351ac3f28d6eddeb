// The watchdog over the simulated board: the query, starts and stops with their captions and
// texts, the clamp to the maximum, the reloads and their period, the unit pair, the lost
// connection, the firmware's refusals, the settings value, the restart after a reconnection,
// and requests that come while a start or stop is under way.
#include "WatchdogFixture.h"

#include <chrono>
#include <thread>

#include "SimApi.h"

namespace {

const wchar_t kStartedText[] = L"WTD Start Work AT 14:03:25 Tue,Mar 05,2024";

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Polls the simulator until `done` holds; false after the guard time (a failure, not a
// measured delay).
template <class Predicate>
bool WaitUntil(Predicate done, int guardMs = 20000)
{
    for (int waited = 0; waited < guardMs; waited += 10) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace

TEST_F(WatchdogTest, QueryGivesTheRangeAndTheClamp)
{
    Sim("board wdt present max=120");
    Open();
    EXPECT_EQ(Dog().GetView().range, L"WDT(0~120)");
    EXPECT_EQ(Dog().GetView().state, L"WDT is Stopped");
    Prepare(L"200");
    Click();
    EXPECT_EQ(Sent().back(), Command(0, 120, 0));
    EXPECT_EQ(m_host.GetTimeoutText(), L"200");

    // No maximum reported: 255 stays. An answer below -1 is no maximum either.
    for (const char* answer : {"0", "-2", "-2147483648"}) {
        SCOPED_TRACE(answer);
        Fresh();
        Sim(std::string("board wdt present max=") + answer);
        m_maxTimeout = CWatchdog::kDefaultMaxTimeout;
        Open();
        EXPECT_EQ(Dog().GetView().range, L"WDT(0~255)");
        Prepare(L"300");
        Click();
        EXPECT_EQ(Sent().back(), Command(0, 255, 0));
    }
}

TEST_F(WatchdogTest, StartWithAnEmptyFieldSendsAStopAndStaysStopped)
{
    Open();
    Click();
    EXPECT_EQ(Sent(), std::vector<Command>({Command(2, 0, 0), Command(0, 0, 0)}));
    EXPECT_EQ(m_host.Captions(), std::vector<std::wstring>{L"Start"});
    EXPECT_EQ(State(), L"WDT is Stopped");
    EXPECT_TRUE(m_startText.IsEmpty());
    EXPECT_TRUE(m_host.inputsEnabled);
    EXPECT_EQ(Wdt("stops"), "1");
    EXPECT_EQ(Wdt("starts"), "0");
}

TEST_F(WatchdogTest, TimeoutAboveTheMaximumIsSentAsTheMaximumAndReloadedAsSent)
{
    Open();
    Prepare(L"300", false, true);
    EXPECT_EQ(m_host.timerPeriod, 0u) << "no timer while stopped";
    Click();
    EXPECT_EQ(Sent().back(), Command(0, 255, 0));
    EXPECT_EQ(m_host.GetTimeoutText(), L"300");
    EXPECT_EQ(m_host.Captions(), std::vector<std::wstring>({L"Starting", L"Stop"}));
    EXPECT_EQ(State(), L"WDT is Running");
    EXPECT_FALSE(m_host.inputsEnabled);
    EXPECT_EQ(m_host.timerPeriod, 30000u);
    EXPECT_EQ(m_startText.Get(), kStartedText);

    // The firmware would refuse 300 and the watchdog would run out: the reload sends 255.
    const size_t before = Sent().size();
    Dog().Reload();
    Dog().Reload();
    EXPECT_EQ(SentSince(before), std::vector<Command>(2, Command(1, 255, 0)));
    EXPECT_EQ(Wdt("reloads"), "2");
    EXPECT_EQ(Wdt("timeout"), "255");
    EXPECT_EQ(State(), L"WDT is Running");
}

TEST_F(WatchdogTest, MinutesAreSentAsTheUnitAndReloadedEveryTenthOfTheNumber)
{
    Open();
    StartRunning(L"10", true, true);
    EXPECT_EQ(Sent().back(), Command(0, 10, 1));
    EXPECT_EQ(Wdt("unit"), "1");
    EXPECT_EQ(m_host.timerPeriod, 1000u);
    Dog().Reload();
    EXPECT_EQ(Sent().back(), Command(1, 10, 1));
}

TEST(WatchdogPeriod, TenthOfTheTypedNumberButNeverBeyondHalfTheTimeoutSent)
{
    struct Case {
        int32_t typed;
        uint32_t sent;
        uint32_t unit;
        UINT period;
    } cases[] = {
        {300, 255, 0, 30000},         // typed above the maximum
        {10, 10, 1, 1000},
        {30, 30, 1, 3000},
        {5, 5, 0, 500},
        {1, 1, 0, 100},
        {3000, 255, 0, 127500},       // 300 s would let a 255 s watchdog run out
        {2147483647, 255, 1, 7650000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWatchdog::ReloadPeriod(c.typed, c.sent, c.unit), c.period) << c.typed << " " << c.sent;
}

TEST_F(WatchdogTest, UnitPairBehavesAsRadioButtons)
{
    Open();
    EXPECT_EQ(m_host.bySecondBox, 1);
    EXPECT_EQ(m_host.byMinuteBox, 0);
    const UINT second = CWatchdog::kBySecondId, minute = CWatchdog::kByMinuteId;
    const struct {
        UINT clicked;
        int byMinute;
    } steps[] = {{second, 0}, {minute, 1}, {minute, 1}, {second, 0}, {second, 0}};
    for (const auto& step : steps) {
        Dog().OnCheckChanged(step.clicked, 0);
        EXPECT_EQ(m_host.byMinuteBox, step.byMinute) << step.clicked;
        EXPECT_EQ(m_host.bySecondBox, 1 - step.byMinute) << step.clicked;
    }
    EXPECT_EQ(m_host.Count(L"redraw"), 5);
}

TEST_F(WatchdogTest, ReloadSwitchStartsAndStopsTheTimerOnlyWhileRunning)
{
    Open();
    Prepare(L"20", false, true);
    EXPECT_EQ(m_host.timerPeriod, 0u);
    Click();
    EXPECT_EQ(m_host.timerPeriod, 2000u);
    m_host.reloadBox = 0;
    Dog().OnCheckChanged(CWatchdog::kReloadId, 1);   // the box decides, not the message
    EXPECT_EQ(m_host.timerPeriod, 0u);
    m_host.reloadBox = 1;
    Dog().OnCheckChanged(CWatchdog::kReloadId, 0);
    EXPECT_EQ(m_host.timerPeriod, 2000u);
}

TEST_F(WatchdogTest, StopSendsZeroAndShowsTheStoppedState)
{
    Open();
    StartRunning(L"20", true, true);
    Click();
    EXPECT_EQ(Sent().back(), Command(0, 0, 0));
    EXPECT_EQ(m_host.Captions(), std::vector<std::wstring>({L"Stopping", L"Start"}));
    EXPECT_EQ(State(), L"WDT is Stopped");
    EXPECT_TRUE(m_host.inputsEnabled);
    EXPECT_EQ(m_host.timerPeriod, 0u);
    EXPECT_EQ(Wdt("running"), "no");

    // A tick left over from before the stop sends nothing.
    const size_t before = Sent().size();
    Dog().Reload();
    EXPECT_EQ(Sent().size(), before);
}

// 8 and 17 on each command: the failure text, the offline handling in the command's order,
// and the state the page is in. A start that lost the connection inside the firmware call
// may have run: it counts as running, unconfirmed, its reloads wait for the reconnection.
TEST_F(WatchdogTest, LostConnectionOnEachCommand)
{
    const char* const kInCall = "fault execmethod SetWDT hr=RPC_S_CALL_FAILED times=1";
    const char* const kBeforeCall = "fault getmethod SetWDT hr=RPC_S_CALL_FAILED times=1";
    const struct {
        Which command;
        const char* fault;   // nullptr: 8, the connection was closed before; else 17 from the call
        const wchar_t* text;
        const wchar_t* caption;
        BOOL running;
        UINT timer;
    } cases[] = {
        {kStart, nullptr, L"Start WTD Fail.", L"Start", FALSE, 0},
        {kStart, kBeforeCall, L"Start WTD Fail.", L"Start", FALSE, 0},
        {kStart, kInCall, L"Start No Answer.", L"Stop", TRUE, 0},
        {kStop, nullptr, L"Stop WTD Fail.", L"Stop", TRUE, 2000},
        {kStop, kInCall, L"Stop WTD Fail.", L"Stop", TRUE, 2000},
        {kReload, nullptr, L"Reload WTD Fail.", nullptr, TRUE, 0},
        {kReload, kInCall, L"Reload WTD Fail.", nullptr, TRUE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text) + " " + (c.fault ? c.fault : "closed"));
        Arrange(c.command);
        m_startText.Set(L"earlier start");
        if (c.fault)
            Sim(c.fault);
        else
            m_wmi.Close();
        Issue(c.command);
        EXPECT_EQ(State(), c.text);
        EXPECT_EQ(m_running, c.running);
        EXPECT_EQ(m_status.Get(), L"Server is OFF Line");
        if (c.fault) {
            EXPECT_FALSE(m_wmi.IsConnected()) << "17 clears the connected flag";
        }
        EXPECT_EQ(m_host.Count(L"lost with status \"\"") + m_host.Count(L"lost with status \"Server is OFF Line\""), 1);
        EXPECT_EQ(m_host.timerPeriod, c.timer);
        if (c.command == kReload) {
            // Status first, then the timer stopped, then the main window told.
            const std::vector<std::wstring> events = m_host.Events();
            ASSERT_GE(events.size(), 2u);
            EXPECT_EQ(events[events.size() - 2], L"sync timer 0");
            EXPECT_EQ(events.back(), L"lost with status \"Server is OFF Line\"");
        } else {
            // The main window first, the status after it.
            EXPECT_EQ(m_host.Count(L"lost with status \"\""), 1);
            EXPECT_EQ(m_host.Captions().back(), c.caption);
        }
        EXPECT_EQ(m_startText.Get(), L"earlier start") << "no start was confirmed";
    }
}

// Commands and the board's answers, short of a lost connection. Only an answer with a status
// of 0 confirms a command. One that failed before the firmware method ran did nothing; one
// that may have run, or that the board answered with another status (-1: its watchdog went
// missing; 1: a timeout above its maximum) or with none, leaves the page in the state that
// keeps the board from running out unseen: running, reloaded, "Stop" offered, and never shown
// as running, nor told as started in the event list. Afterwards a good reload clears only its
// own failure text, and the next click stops the watchdog.
TEST_F(WatchdogTest, CommandsAndTheAnswersTheyGet)
{
    const char* const kLacking = "fault execmethod SetWDT mode=lacking:status times=1";
    const struct {
        Which command;
        std::vector<const char*> setup;   // simulator commands before the command
        const wchar_t* text;
        BOOL running;
        const char* boardRunning;
    } cases[] = {
        // Answered with a status of 0.
        {kStart, {}, L"WDT is Running", TRUE, "yes"},
        {kStop, {}, L"WDT is Stopped", FALSE, "no"},
        {kReload, {}, L"WDT is Running", TRUE, "yes"},
        // Failed before the method ran: 3, 4, 9.
        {kStart, {"fault getmethod SetWDT hr=E_FAIL times=1"}, L"Start WTD Fail.", FALSE, "no"},
        {kStart, {"fault spawninstance SetValuePackage hr=E_FAIL times=1"}, L"Start WTD Fail.", FALSE, "no"},
        {kStart, {"fault getobject SetValuePackage hr=E_FAIL times=1"}, L"Start WTD Fail.", FALSE, "no"},
        {kStop, {"fault getmethod SetWDT hr=E_FAIL times=1"}, L"Stop WTD Fail.", TRUE, "yes"},
        // 6: may have run.
        {kStart, {"fault execmethod SetWDT mode=noout times=1"}, L"Start No Answer.", TRUE, "yes"},
        {kStart, {"fault execmethod SetWDT hr=WBEM_E_FAILED times=1"}, L"Start No Answer.", TRUE, "no"},
        {kStop, {"fault execmethod SetWDT hr=WBEM_E_FAILED times=1"}, L"Stop WTD Fail.", TRUE, "yes"},
        // Executed without an answer: the board did stop, but the page cannot know it.
        {kStop, {"fault execmethod SetWDT mode=noout times=1"}, L"Stop WTD Fail.", TRUE, "no"},
        {kReload, {"fault execmethod SetWDT hr=WBEM_E_FAILED times=1"}, L"Reload WTD Fail.", TRUE, "yes"},
        {kReload, {"fault execmethod SetWDT mode=noout times=1"}, L"Reload WTD Fail.", TRUE, "yes"},
        // Answered with another status, or without one.
        {kStart, {"board wdt max=10"}, L"Start Not Confirmed.", TRUE, "no"},
        {kStart, {kLacking}, L"Start Not Confirmed.", TRUE, "yes"},
        {kStart, {"board wdt max=10", kLacking}, L"Start Not Confirmed.", TRUE, "no"},
        {kStop, {"board wdt absent"}, L"Stop WTD Fail.", TRUE, "yes"},
        {kStop, {kLacking}, L"Stop WTD Fail.", TRUE, "no"},
        {kReload, {"board wdt absent"}, L"Reload WTD Fail.", TRUE, "yes"},
        {kReload, {kLacking}, L"Reload WTD Fail.", TRUE, "yes"},
    };
    for (const auto& c : cases) {
        std::string trace = c.command == kStart ? "start" : c.command == kStop ? "stop" : "reload";
        for (const char* line : c.setup)
            trace += std::string(", ") + line;
        SCOPED_TRACE(trace);
        Arrange(c.command);
        m_startText.Set(L"earlier start");
        for (const char* line : c.setup)
            Sim(line);
        Issue(c.command);
        EXPECT_EQ(State(), c.text);
        EXPECT_EQ(m_running, c.running);
        EXPECT_EQ(Wdt("running"), c.boardRunning);
        EXPECT_EQ(m_host.inputsEnabled, c.running == FALSE);
        EXPECT_EQ(m_host.timerPeriod, c.running ? 2000u : 0u) << "reloads go on while it may run";
        EXPECT_TRUE(m_status.IsEmpty());
        EXPECT_EQ(m_host.Count(L"lost with status \"\""), 0);
        EXPECT_TRUE(m_wmi.IsConnected());
        if (c.command != kReload) {
            EXPECT_EQ(m_host.Captions().back(), c.running ? L"Stop" : L"Start");
        }
        const bool confirmed = c.command == kStart && std::wstring(c.text) == L"WDT is Running";
        EXPECT_EQ(m_startText.Get(), confirmed ? kStartedText : L"earlier start");
        if (!c.running)
            continue;
        Sim("board wdt present");
        Dog().Reload();
        EXPECT_EQ(Sent().back(), Command(1, 20, 0));
        EXPECT_EQ(State(), c.command == kReload ? L"WDT is Running" : c.text);
        const size_t before = Sent().size();
        Click();
        EXPECT_EQ(SentSince(before), std::vector<Command>{Command(0, 0, 0)});
        EXPECT_EQ(State(), L"WDT is Stopped");
        EXPECT_EQ(Wdt("running"), "no");
    }
}

// A failed reload shows its own text, and a good reload after it gives back the text it
// covered: a start or stop that was not confirmed is never shown as running.
TEST_F(WatchdogTest, GoodReloadGivesBackTheTextTheFailedOnesCovered)
{
    const struct {
        Which command;        // before the reloads
        const char* setup;    // simulator command before it
        const wchar_t* text;
    } cases[] = {
        {kStart, "board wdt max=10", L"Start Not Confirmed."},
        {kStop, "board wdt absent", L"Stop WTD Fail."},
        {kReload, nullptr, L"WDT is Running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        Arrange(c.command);
        if (c.setup)
            Sim(c.setup);
        if (c.command != kReload)
            Click();
        ASSERT_EQ(State(), c.text);
        Sim("board wdt absent");
        Dog().Reload();
        EXPECT_EQ(State(), L"Reload WTD Fail.");
        Dog().Reload();
        EXPECT_EQ(State(), L"Reload WTD Fail.");
        Sim("board wdt present");
        Dog().Reload();
        EXPECT_EQ(State(), c.text);
        EXPECT_EQ(m_running, TRUE);
    }
}

// A start whose answer was lost but which ran: the board's watchdog is reloaded and never runs
// out, and "Stop" stops it, again after a stop whose answer was lost.
TEST_F(WatchdogTest, StartWithoutAnAnswerIsReloadedAndStopped)
{
    Open();
    Prepare(L"20", false, true);
    Sim("fault execmethod SetWDT mode=noout times=1");
    Click();
    ASSERT_EQ(Wdt("running"), "yes");
    EXPECT_EQ(m_host.Captions().back(), L"Stop");
    EXPECT_EQ(m_host.timerPeriod, 2000u);
    for (int tick = 0; tick < 3; ++tick) {
        Sim("board wdt elapse=15");
        Dog().Reload();
    }
    EXPECT_EQ(Sent().back(), Command(1, 20, 0));
    EXPECT_EQ(Wdt("reloads"), "3");
    EXPECT_EQ(Wdt("expiries"), "0");
    EXPECT_EQ(Wdt("running"), "yes");

    Sim("fault execmethod SetWDT mode=noout times=1");
    Click();
    EXPECT_EQ(State(), L"Stop WTD Fail.");
    EXPECT_EQ(m_host.Captions().back(), L"Stop");
    Click();
    EXPECT_EQ(Sent().back(), Command(0, 0, 0));
    EXPECT_EQ(Wdt("stops"), "2");
    EXPECT_EQ(State(), L"WDT is Stopped");
    EXPECT_EQ(m_host.Captions().back(), L"Start");
    EXPECT_EQ(m_host.timerPeriod, 0u);
}

// A restart whose answer was lost may have left the old watchdog running or started the new
// one: the reloads come often enough for either.
TEST_F(WatchdogTest, RestartWithoutAnAnswerReloadsForEitherWatchdog)
{
    const struct {
        const char* loaded;
        UINT period;
    } cases[] = {
        {"60 1 1 1", 500},   // longer than the 5 s running: kept at 5 s's period
        {"2 1 1 1", 200},    // shorter: its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loaded);
        Fresh();
        StartRunning(L"5", false, true);
        ASSERT_EQ(m_host.timerPeriod, 500u);
        WriteIni(c.loaded);
        Sim("fault execmethod SetWDT mode=noout times=1");
        Dog().LoadSettings();
        Dog().WaitForCommands();
        EXPECT_EQ(State(), L"Start No Answer.");
        EXPECT_EQ(m_running, TRUE);
        EXPECT_EQ(m_host.timerPeriod, c.period);
    }
    // With an answer the new watchdog's own period.
    WriteIni("60 1 1 1");
    Dog().LoadSettings();
    Dog().WaitForCommands();
    EXPECT_EQ(State(), L"WDT is Running");
    EXPECT_EQ(m_host.timerPeriod, 6000u);
}

// The board refused the start (a status that is not 0) and stays stopped: the page keeps the
// board safe as if it ran (reloads, "Stop" offered) but never says that it runs.
TEST_F(WatchdogTest, StartTheBoardDidNotConfirmIsNotShownRunning)
{
    // The query lost at login: the page keeps 255 while the board takes at most 100.
    Sim("fault execmethod SetWDT hr=WBEM_E_FAILED times=1");
    Sim("board wdt present max=100");
    Open();
    ASSERT_EQ(Dog().GetView().range, L"WDT(0~255)");
    WriteIni("200 1 1 1");
    Dog().LoadSettings();
    Dog().WaitForCommands();
    EXPECT_EQ(Sent().back(), Command(0, 200, 0));
    EXPECT_EQ(Wdt("running"), "no");
    EXPECT_EQ(State(), L"Start Not Confirmed.");
    EXPECT_TRUE(m_startText.IsEmpty()) << "the event list tells of no start";
    EXPECT_EQ(m_running, TRUE);
    EXPECT_EQ(m_host.Captions().back(), L"Stop");
    EXPECT_EQ(m_host.timerPeriod, 20000u);
    Dog().Reload();
    EXPECT_EQ(Sent().back(), Command(1, 200, 0));
    EXPECT_EQ(State(), L"Start Not Confirmed.") << "a reload confirms no start";
    Click();
    EXPECT_EQ(Sent().back(), Command(0, 0, 0));
    EXPECT_EQ(State(), L"WDT is Stopped");
}

// A start whose timeout is 0 sends a stop and is judged as one: only a status of 0 shows the
// watchdog stopped. Otherwise the board may run on: the page counts it as running with
// "Stop WTD Fail.", goes on reloading what its last start sent (nothing when it had none), and
// the next click, or the reconnection after a lost connection, sends the stop again.
TEST_F(WatchdogTest, StartWithTimeoutZeroIsJudgedAsAStop)
{
    const char* const kLacking = "fault execmethod SetWDT mode=lacking:status times=1";
    const char* const kLost = "fault execmethod SetWDT hr=RPC_S_CALL_FAILED times=1";
    const struct {
        bool wasRunning;     // restarted with the field at 0 (20 s running), else a click while stopped
        const char* fault;   // nullptr: answered with a status of 0
    } cases[] = {
        {false, nullptr},
        {true, nullptr},
        {false, "board wdt absent"},
        {true, "board wdt absent"},
        {false, kLacking},
        {true, kLacking},
        {true, "fault execmethod SetWDT mode=noout times=1"},
        {true, "fault execmethod SetWDT hr=WBEM_E_FAILED times=1"},
        {false, "fault getmethod SetWDT hr=E_FAIL times=1"},
        {false, kLost},
        {true, kLost},
        {true, "fault getmethod SetWDT hr=RPC_S_CALL_FAILED times=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wasRunning ? "restart" : "click") + ", " + (c.fault ? c.fault : "status 0"));
        Fresh();
        if (c.wasRunning)
            StartRunning(L"20", false, true);
        else
            Prepare(L"", true, true);
        m_startText.Set(L"earlier start");
        if (c.fault)
            Sim(c.fault);
        if (c.wasRunning) {
            m_host.SetTimeoutText(L"0");
            Dog().StartPolling();
            Dog().WaitForCommands();
        } else {
            Click();
        }
        // What went out, answered or not: a stop with the unit.
        EXPECT_EQ(Command(m_command.Id, m_command.Value1, m_command.Value2), Command(0, 0, c.wasRunning ? 0 : 1));
        EXPECT_EQ(m_startText.Get(), L"earlier start");
        const bool offline = !m_wmi.IsConnected();
        EXPECT_EQ(m_status.Get(), offline ? L"Server is OFF Line" : L"");
        if (!c.fault) {
            EXPECT_EQ(State(), L"WDT is Stopped");
            EXPECT_EQ(m_running, FALSE);
            EXPECT_EQ(m_host.Captions().back(), L"Start");
            EXPECT_TRUE(m_host.inputsEnabled);
            EXPECT_EQ(m_host.timerPeriod, 0u);
            continue;
        }
        EXPECT_EQ(State(), L"Stop WTD Fail.");
        EXPECT_EQ(m_running, TRUE);
        EXPECT_EQ(m_host.Captions().back(), L"Stop");
        EXPECT_FALSE(m_host.inputsEnabled);
        EXPECT_EQ(m_host.timerPeriod, c.wasRunning ? 2000u : 0u);
        Sim("board wdt present");
        if (offline) {
            ASSERT_EQ(m_wmi.Connect(L"", L"", L""), WMI_OK);
            m_status.Clear();
        }
        // What a tick sends meanwhile: the running start's reload, or nothing.
        const size_t ticked = Sent().size();
        Dog().Reload();
        EXPECT_EQ(SentSince(ticked), c.wasRunning ? std::vector<Command>{Command(1, 20, 0)} : std::vector<Command>());
        const size_t again = Sent().size();
        if (offline) {
            Dog().StartPolling();
            Dog().WaitForCommands();
        } else {
            Click();
        }
        EXPECT_EQ(SentSince(again), std::vector<Command>{Command(0, 0, 0)}) << "the stop again, never a start";
        EXPECT_EQ(State(), L"WDT is Stopped");
        EXPECT_EQ(m_running, FALSE);
        EXPECT_EQ(m_host.Captions().back(), L"Start");
        EXPECT_EQ(m_host.timerPeriod, 0u);
        EXPECT_EQ(Wdt("running"), "no");
        EXPECT_EQ(Wdt("starts"), c.wasRunning ? "1" : "0");
    }
}

// A start that lost the connection inside the firmware call may have armed the watchdog:
// after the reconnection the board gets the start again and its reloads, or the stop the user
// asked for meanwhile.
TEST_F(WatchdogTest, StartLostInTheCallIsSentAgainAfterTheReconnection)
{
    for (const bool stopMeanwhile : {false, true}) {
        SCOPED_TRACE(stopMeanwhile ? "stopped meanwhile" : "left running");
        Arrange(kStart);
        Sim("fault execmethod SetWDT hr=RPC_S_CALL_FAILED mode=applied times=1");
        Click();
        ASSERT_EQ(Wdt("running"), "yes");
        EXPECT_EQ(State(), L"Start No Answer.");
        EXPECT_EQ(m_host.Captions().back(), L"Stop");
        EXPECT_EQ(m_status.Get(), L"Server is OFF Line");
        EXPECT_EQ(m_host.timerPeriod, 0u) << "no reloads into the lost connection";
        if (stopMeanwhile) {
            Click();
            EXPECT_EQ(State(), L"Stop WTD Fail.");
        }
        const size_t before = Sent().size();
        ASSERT_EQ(m_wmi.Connect(L"", L"", L""), WMI_OK);
        Dog().StartPolling();
        Dog().WaitForCommands();
        if (stopMeanwhile) {
            EXPECT_EQ(SentSince(before), std::vector<Command>{Command(0, 0, 0)});
            EXPECT_EQ(State(), L"WDT is Stopped");
            EXPECT_EQ(Wdt("running"), "no");
            EXPECT_EQ(m_host.timerPeriod, 0u);
        } else {
            EXPECT_EQ(SentSince(before), std::vector<Command>{Command(0, 20, 0)});
            EXPECT_EQ(State(), L"WDT is Running");
            EXPECT_EQ(m_host.timerPeriod, 2000u);
            Dog().Reload();
            EXPECT_EQ(Sent().back(), Command(1, 20, 0));
            EXPECT_EQ(Wdt("running"), "yes");
        }
        EXPECT_EQ(Wdt("starts"), stopMeanwhile ? "1" : "2");
    }
}

// A stop without a good answer is sent again at the next chance, whatever the board did: a
// reconnection repeats the stop, never a start.
TEST_F(WatchdogTest, UnconfirmedStopIsRepeatedByTheReconnection)
{
    const struct {
        const char* fault;
        const char* boardRunning;   // after the stop
        bool offline;
    } cases[] = {
        {"fault execmethod SetWDT mode=noout times=1", "no", false},
        {"fault execmethod SetWDT hr=RPC_S_CALL_FAILED mode=applied times=1", "no", true},
        {"fault getmethod SetWDT hr=E_FAIL times=1", "yes", false},
        // Answered, but not with a status of 0.
        {"board wdt absent", "yes", false},
        {"fault execmethod SetWDT mode=lacking:status times=1", "no", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Fresh();
        StartRunning(L"20");
        Sim(c.fault);
        Click();
        EXPECT_EQ(State(), L"Stop WTD Fail.");
        EXPECT_EQ(m_host.Captions().back(), L"Stop");
        EXPECT_EQ(Wdt("running"), c.boardRunning);
        EXPECT_EQ(m_wmi.IsConnected(), !c.offline);
        Sim("board wdt present");
        // Another page lost a reading: the connection is made anew.
        m_wmi.Close();
        ASSERT_EQ(m_wmi.Connect(L"", L"", L""), WMI_OK);
        const size_t before = Sent().size();
        Dog().StartPolling();
        Dog().WaitForCommands();
        EXPECT_EQ(SentSince(before), std::vector<Command>{Command(0, 0, 0)});
        EXPECT_EQ(Wdt("starts"), "1");
        EXPECT_EQ(Wdt("running"), "no");
        EXPECT_EQ(State(), L"WDT is Stopped");
        EXPECT_EQ(m_host.Captions().back(), L"Start");
    }
}

TEST_F(WatchdogTest, FailureTextGivesWayToTheNextSuccess)
{
    Open();
    Prepare(L"20", false, true);
    Sim("fault getmethod SetWDT hr=E_FAIL times=1");
    Click();
    ASSERT_EQ(State(), L"Start WTD Fail.");
    Click();
    EXPECT_EQ(State(), L"WDT is Running");

    // A refused reload shows until a reload is taken again; other failures stay until the
    // next start or stop.
    Sim("fault execmethod SetWDT hr=WBEM_E_FAILED times=1");
    Dog().Reload();
    ASSERT_EQ(State(), L"Reload WTD Fail.");
    Dog().Reload();
    EXPECT_EQ(State(), L"WDT is Running");

    Sim("fault execmethod SetWDT hr=WBEM_E_FAILED times=1");
    Click();
    ASSERT_EQ(State(), L"Stop WTD Fail.");
    Dog().Reload();
    EXPECT_EQ(State(), L"Stop WTD Fail.");
    Click();
    EXPECT_EQ(State(), L"WDT is Stopped");
}

TEST_F(WatchdogTest, ReconnectionRestartsARunningWatchdog)
{
    Open();
    StartRunning(L"20", false, true);
    Sim("fault execmethod SetWDT hr=RPC_S_CALL_FAILED times=1");
    Dog().Reload();
    ASSERT_EQ(State(), L"Reload WTD Fail.");
    ASSERT_EQ(m_host.timerPeriod, 0u);
    // Reloads are halted until the restart.
    ASSERT_EQ(m_wmi.Connect(L"Local(127.0.0.1)", L"", L""), WMI_OK);
    size_t before = Sent().size();
    Dog().Reload();
    EXPECT_EQ(Sent().size(), before);

    Dog().StartPolling();
    Dog().WaitForCommands();
    EXPECT_EQ(SentSince(before), std::vector<Command>{Command(0, 20, 0)});
    EXPECT_EQ(State(), L"WDT is Running");
    EXPECT_EQ(m_host.timerPeriod, 2000u);
    EXPECT_EQ(Wdt("starts"), "2");

    // A restart that fails again keeps the page running, so the next reconnection restarts it.
    Sim("fault getmethod SetWDT hr=RPC_S_CALL_FAILED times=1");
    Dog().StartPolling();
    Dog().WaitForCommands();
    EXPECT_EQ(State(), L"Start WTD Fail.");
    EXPECT_EQ(m_running, TRUE);
    EXPECT_EQ(m_host.Captions().back(), L"Stop");
    ASSERT_EQ(m_wmi.Connect(L"Local(127.0.0.1)", L"", L""), WMI_OK);
    Dog().StartPolling();
    Dog().WaitForCommands();
    EXPECT_EQ(State(), L"WDT is Running");
    EXPECT_EQ(Wdt("starts"), "3");

    // A restart that never reached the firmware after a lost reload: the old watchdog still
    // runs, so the reloads resume at once with what the last start sent.
    Sim("fault execmethod SetWDT hr=RPC_S_CALL_FAILED times=1");
    Dog().Reload();
    ASSERT_EQ(m_host.timerPeriod, 0u);
    ASSERT_EQ(m_wmi.Connect(L"Local(127.0.0.1)", L"", L""), WMI_OK);
    m_host.SetTimeoutText(L"300000");
    Sim("fault getmethod SetWDT hr=E_FAIL times=1");
    Dog().StartPolling();
    Dog().WaitForCommands();
    EXPECT_EQ(State(), L"Start WTD Fail.");
    EXPECT_EQ(m_running, TRUE);
    EXPECT_EQ(m_host.timerPeriod, 2000u);
    Dog().Reload();
    EXPECT_EQ(Sent().back(), Command(1, 20, 0));
    EXPECT_EQ(Wdt("timeout"), "20");

    // Stopped: nothing is restarted.
    Click();
    before = Sent().size();
    Dog().StartPolling();
    Dog().WaitForCommands();
    EXPECT_EQ(Sent().size(), before);
}

TEST_F(WatchdogTest, SettingsValueFromThePage)
{
    Open();
    Prepare(L"12", true, false);
    Dog().SaveSettings();
    EXPECT_EQ(IniValue(), "12 0 0 0");
    StartRunning(L"30", false, true);
    Dog().SaveSettings();
    EXPECT_EQ(IniValue(), "30 1 1 1");
}

TEST_F(WatchdogTest, LoadStartsForThirtyMinutes)
{
    WriteIni("30 0 1 1");
    Open();
    Dog().LoadSettings();
    Dog().WaitForCommands();
    EXPECT_EQ(m_host.GetTimeoutText(), L"30");
    EXPECT_EQ(m_host.byMinuteBox, 1);
    EXPECT_EQ(m_host.reloadBox, 1);
    EXPECT_EQ(Sent().back(), Command(0, 30, 1));
    EXPECT_EQ(State(), L"WDT is Running");
    EXPECT_EQ(m_host.timerPeriod, 3000u);

    // And back: the page saves what it loaded.
    Dog().SaveSettings();
    EXPECT_EQ(IniValue(), "30 0 1 1");
}

// After a load the reload box and the reload timer agree, running or not.
TEST_F(WatchdogTest, LoadedReloadBoxAndTimerAgree)
{
    const struct {
        bool running;
        bool reloading;   // the box before the load
        const char* value;
        int box;
        UINT timer;
    } cases[] = {
        {true, false, "20 1 1 0", 1, 2000},
        {true, true, "20 1 0 0", 0, 0},
        {false, false, "20 1 1 0", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + (c.running ? " running" : " stopped"));
        Fresh();
        if (c.running)
            StartRunning(L"20", false, c.reloading);
        else
            Prepare(L"20", false, c.reloading);
        WriteIni(c.value);
        Dog().LoadSettings();
        Dog().WaitForCommands();
        EXPECT_EQ(m_host.reloadBox, c.box);
        EXPECT_EQ(m_host.timerPeriod, c.timer);
    }
}

// Fields a value lacks read as 0; a timeout of 0 keeps the field.
TEST_F(WatchdogTest, ShortAndOddValues)
{
    const struct {
        const char* value;   // nullptr: no "WDT" section
        const wchar_t* field;
        int byMinute;
        int reload;
        bool started;
    } cases[] = {
        {nullptr, L"7", 0, 0, false},
        {"45", L"45", 1, 0, false},
        {"45 1", L"45", 0, 0, false},
        {"45 1 1", L"45", 0, 1, false},
        {"0 1 0 1", L"7", 0, 0, true},
        {"x 1 1 1", L"7", 1, 0, false},
        {"45,1 1 1", L"45", 1, 0, false},
        {"  9   1 0 0 trailing", L"9", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        Sim("journal clear");
        m_running = FALSE;
        if (c.value)
            WriteIni(c.value);
        else
            m_dir.WriteFile(L"Set.ini", "[SETUP]\r\nValue=1\r\n");
        Open();
        m_host.SetTimeoutText(L"7");
        Dog().LoadSettings();
        Dog().WaitForCommands();
        EXPECT_EQ(m_host.GetTimeoutText(), c.field);
        EXPECT_EQ(m_host.byMinuteBox, c.byMinute);
        EXPECT_EQ(m_host.bySecondBox, 1 - c.byMinute);
        EXPECT_EQ(m_host.reloadBox, c.reload);
        EXPECT_EQ(m_running, c.started ? TRUE : FALSE);
        EXPECT_EQ(Sent().size(), c.started ? 2u : 1u);   // the query, and the start
    }
}

TEST_F(WatchdogTest, LoadWhileRunningRestartsWithTheLoadedValues)
{
    Open();
    StartRunning(L"20", false, true);
    WriteIni("30 0 0 1");
    Dog().LoadSettings();
    Dog().WaitForCommands();
    EXPECT_EQ(Sent().back(), Command(0, 30, 1));
    EXPECT_EQ(Wdt("timeout"), "30");
    EXPECT_EQ(Wdt("unit"), "1");
    EXPECT_EQ(State(), L"WDT is Running");
    EXPECT_EQ(m_host.timerPeriod, 0u) << "the loaded value has reload off";
}

// A second click while a start is held inside the firmware sends nothing more; a reload tick
// waits for the start and then sends what the start sent; a load waits for its turn.
TEST_F(WatchdogTest, RequestsDuringAStartOrStop)
{
    Open();
    Prepare(L"20", false, true);
    Sim("hold execmethod SetWDT");
    ASSERT_TRUE(Dog().OnStartClicked());
    ASSERT_EQ(Sim("wait-held execmethod SetWDT 20000"), "held");
    EXPECT_FALSE(Dog().OnStartClicked()) << "a second click is dropped";
    WriteIni("40 1 1 1");
    Dog().LoadSettings();
    EXPECT_EQ(m_host.GetTimeoutText(), L"40");
    Sim("release execmethod SetWDT");
    Dog().WaitForCommands();
    EXPECT_EQ(SentSince(1), std::vector<Command>({Command(0, 20, 0), Command(0, 40, 0)}));
    EXPECT_EQ(Wdt("starts"), "2");
    EXPECT_EQ(m_host.Captions(), std::vector<std::wstring>({L"Starting", L"Stop", L"Starting", L"Stop"}));

    // A reload tick during a stop waits for it, and then sends nothing.
    size_t before = Sent().size();
    Sim("hold execmethod SetWDT");
    ASSERT_TRUE(Dog().OnStartClicked());
    ASSERT_EQ(Sim("wait-held execmethod SetWDT 20000"), "held");
    std::thread tick([this] { Dog().Reload(); });
    EXPECT_FALSE(Dog().OnStartClicked());
    Sim("release execmethod SetWDT");
    tick.join();
    Dog().WaitForCommands();
    EXPECT_EQ(SentSince(before), std::vector<Command>{Command(0, 0, 0)});
    EXPECT_EQ(Wdt("running"), "no");

    // A reload tick during a restart goes out after it, with what the restart sent.
    StartRunning(L"20");
    before = Sent().size();
    m_host.SetTimeoutText(L"25");
    Sim("hold execmethod SetWDT");
    Dog().StartPolling();
    ASSERT_EQ(Sim("wait-held execmethod SetWDT 20000"), "held");
    std::thread lateTick([this] { Dog().Reload(); });
    // Not sent while the restart is inside the firmware.
    EXPECT_FALSE(WaitUntil([&] { return Sent().size() > before; }, 300));
    Sim("release execmethod SetWDT");
    lateTick.join();
    Dog().WaitForCommands();
    EXPECT_EQ(SentSince(before), std::vector<Command>({Command(0, 25, 0), Command(1, 25, 0)}));
}

TEST_F(WatchdogTest, ClosingPageTakesNoFurtherCommands)
{
    Open();
    StartRunning(L"20", false, true);
    const size_t before = Sent().size();
    m_host.stopping = true;
    EXPECT_FALSE(Dog().OnStartClicked());
    Dog().Reload();
    Dog().StartPolling();
    Dog().WaitForCommands();
    EXPECT_EQ(Sent().size(), before);
}
