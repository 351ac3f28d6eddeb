#include "Cpage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "../controls/SkinTestBed.h"
#include "PageState.h"
#include "RenderState.h"
#include "StatusText.h"
#include "WindowMessages.h"
#include "resource.h"

namespace {

// A page whose poll is scripted by the test: each poll signals that it began, may wait to
// be released, and hands a result to the shared result handling.
class CTestPage : public Cpage {
public:
    // All three events are auto-reset: one SetEvent releases one wait and clears itself. A test
    // that waits twice needs two signals. m_hPollBegan marks the start of each poll, m_hRelease
    // lets a held poll go on, and m_hWaiting is set from OnWorkerWait.
    CTestPage() {
        m_hPollBegan = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_hRelease = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_hWaiting = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    ~CTestPage() override {
        ::CloseHandle(m_hPollBegan);
        ::CloseHandle(m_hRelease);
        ::CloseHandle(m_hWaiting);
    }

    // Thread entry handed to StartWorker: RunWorker runs the worker loop with Poll as the work
    // done per tick, and its result becomes the thread's exit code.
    static DWORD WINAPI TestThreadProc(LPVOID arg) {
        auto* page = static_cast<CTestPage*>(arg);
        return page->RunWorker([page] { return page->Poll(); });
    }

    // Counts the poll, signals that it began, and blocks on m_hRelease only while m_bHoldPolls is
    // set. It then hands the scripted result and status to CheckResult, the result handling the
    // real pages share.
    bool Poll() {
        ++m_nPolls;
        const unsigned sets = PollTimerSets();   // before the call
        ::SetEvent(m_hPollBegan);
        if (m_bHoldPolls) ::WaitForSingleObject(m_hRelease, INFINITE);
        // The timer-set count taken before the wait lets CheckResult see a SetPollTimer made after
        // it, as in PollingRestartedDuringTheReportIsNotStopped, and keep that timer running.
        CheckResult(m_nextResult, m_bGoodStatus, sets);
        return true;
    }

    // These four fields are atomic because the test thread writes them while the worker thread
    // reads them.
    std::atomic<int> m_nPolls{0};
    std::atomic<bool> m_bHoldPolls{false};
    std::atomic<WmiResult> m_nextResult{WMI_OK};
    std::atomic<BOOL> m_bGoodStatus{TRUE};
    HANDLE m_hPollBegan;
    HANDLE m_hRelease;
    HANDLE m_hWaiting;

protected:
    // Tests wait on m_hWaiting to know the worker has finished its poll and returned to waiting
    // for a tick.
    void OnWorkerWait() override { ::SetEvent(m_hWaiting); }

    DECLARE_MESSAGE_MAP()
};

// As the polling pages do: timer 100 goes to the shared timer handler.
BEGIN_MESSAGE_MAP(CTestPage, Cpage)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class PageTest : public testing::Test {
protected:
    // Each test gets a new page as a child of the shared main window, at the page position and
    // size. PumpPending serves the creation messages, and the message log and status are then
    // cleared so each test sees only its own.
    void SetUp() override {
        ASSERT_TRUE(m_main.m_hWnd);
        m_page = new CTestPage;
        ASSERT_TRUE(m_page->Create(IDD_PAGE, &m_main));
        m_page->MoveWindow(14, 86, 543, 359, FALSE);
        m_page->ShowWindow(SW_SHOW);
        PumpPending();
        m_main.ClearReceived();
        g_szStatus.Clear();
    }
    // Releasing a held poll first lets a worker stuck in Poll reach its stop. StopWorkers waits up
    // to 20 s. DeleteIfStopped always clears the pointer it is given, but frees the page only when
    // its worker has ended.
    void TearDown() override {
        if (m_page) {
            m_page->m_bHoldPolls = false;
            ::SetEvent(m_page->m_hRelease);
            Cpage* pages[] = {m_page};
            EXPECT_TRUE(Cpage::StopWorkers(pages, 1, 20000));
            m_page->DestroyWindow();
            Cpage* doomed = m_page;
            Cpage::DeleteIfStopped(doomed);
            m_page = nullptr;
        }
        PumpPending();
    }

    void StartWorker() {
        ASSERT_TRUE(m_page->StartWorker(&CTestPage::TestThreadProc));
        // Waiting for m_hWaiting ensures the worker is idle before any tick, so no tick is lost to
        // start-up.
        ASSERT_TRUE(PumpUntilSignalled(m_page->m_hWaiting));
    }
    // Sets the event the timer's tick would set, without waiting for a timer.
    void Tick() { ::SetEvent(m_page->m_hTickEvent); }
    // Whether timer 100 of the page runs (asked on the page's own thread, then put back).
    bool PollTimerRuns() {
        // KillTimer fails when no such timer exists, so it doubles as the question. Re-setting at
        // a minute keeps the timer from firing while the test looks.
        if (!::KillTimer(*m_page, Cpage::kPollTimer)) return false;
        ::SetTimer(*m_page, Cpage::kPollTimer, 60000, nullptr);
        return true;
    }

    CTestMainWnd& m_main = SharedMainWindow();
    CTestPage* m_page = nullptr;
};

// The tick event is a single flag: two ticks during one held poll merge into one pending tick.
// After the release, exactly one more poll runs.
TEST_F(PageTest, TwoTicksDuringOnePollGiveExactlyOneMorePoll) {
    m_page->m_bHoldPolls = true;
    StartWorker();
    Tick();
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hPollBegan));
    Tick();
    Tick();
    ::SetEvent(m_page->m_hRelease);
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hPollBegan));
    ::ResetEvent(m_page->m_hWaiting);   // set before this poll began
    ::SetEvent(m_page->m_hRelease);
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hWaiting));
    // No tick is left pending after the second poll.
    EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(m_page->m_hTickEvent, 0));
    EXPECT_EQ(2, m_page->m_nPolls.load());
    // Each poll of the visible page asked for a frame with the worker's mark.
    auto paints = m_main.Received(WM_LAYER_PAINT);
    ASSERT_EQ(2u, paints.size());
    // kPollRepaint in wParam marks a frame asked for by the worker's poll.
    EXPECT_EQ(kPollRepaint, paints[0].wParam);
}

// A stop while the worker waits for a tick ends the thread at once, with no poll and with m_bExit
// set.
TEST_F(PageTest, StopWhileWaitingEndsTheWorkerWithoutAPoll) {
    StartWorker();
    m_page->RequestStop();
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hThread));
    EXPECT_EQ(0, m_page->m_nPolls.load());
    EXPECT_TRUE(m_page->m_bExit);
}

// The held poll still finishes and sends its repaint. The tick given after the stop never starts
// another poll.
TEST_F(PageTest, StopDuringAPollEndsTheWorkerAfterThatPollAndItsRepaint) {
    m_page->m_bHoldPolls = true;
    StartWorker();
    Tick();
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hPollBegan));
    m_page->RequestStop();
    EXPECT_TRUE(m_page->StopRequested());
    Tick();
    ::SetEvent(m_page->m_hRelease);
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hThread));
    EXPECT_EQ(1, m_page->m_nPolls.load());
    EXPECT_EQ(1u, m_main.Received(WM_LAYER_PAINT).size());
}

// Hiding the page keeps its polling but suppresses the WM_LAYER_PAINT request.
TEST_F(PageTest, HiddenPageIsPolledButAsksForNoFrame) {
    m_page->ShowWindow(SW_HIDE);
    StartWorker();
    Tick();
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hPollBegan));
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hWaiting));
    EXPECT_EQ(1, m_page->m_nPolls.load());
    EXPECT_TRUE(m_main.Received(WM_LAYER_PAINT).empty());
}

// Both results count as a lost connection. The status text is written, then WM_CONNECTION_LOST is
// sent while timer 100 still runs (the handler checks this), and only then is the timer stopped.
// The worker started in the first round serves the second.
TEST_F(PageTest, LostConnectionWritesTheStatusThenReportsThenStopsTheTimer) {
    for (WmiResult lost : {WMI_NOT_CONNECTED, WMI_CONNECTION_LOST}) {
        SCOPED_TRACE(lost);
        m_main.ClearReceived();
        g_szStatus.Clear();
        m_page->SetPollTimer(60000);
        ASSERT_TRUE(PollTimerRuns());
        bool timerRanWhenReported = false;
        m_main.m_onConnectionLost = [&] { timerRanWhenReported = PollTimerRuns(); };
        m_page->m_nextResult = lost;
        if (!m_page->m_hThread) StartWorker();
        Tick();
        ASSERT_TRUE(PumpUntilSignalled(m_page->m_hWaiting));

        auto reports = m_main.Received(WM_CONNECTION_LOST);
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(L"Server is OFF Line", reports[0].status);
        EXPECT_TRUE(timerRanWhenReported);
        EXPECT_FALSE(PollTimerRuns());   // stopped by the page's own thread
        EXPECT_EQ(L"Server is OFF Line", g_szStatus.Get());
        m_main.m_onConnectionLost = nullptr;
    }
}

// A reconnection that ends while the worker reports (its WM_RECONNECTED restarting the polling
// inside the report) keeps the polling it restarted.
TEST_F(PageTest, PollingRestartedDuringTheReportIsNotStopped) {
    m_page->SetPollTimer(60000);
    // Restarting the timer inside the report stands for a WM_RECONNECTED handled during it.
    m_main.m_onConnectionLost = [&] { m_page->SetPollTimer(60000); };
    m_page->m_nextResult = WMI_CONNECTION_LOST;
    StartWorker();
    Tick();
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hWaiting));
    m_main.m_onConnectionLost = nullptr;
    ASSERT_EQ(1u, m_main.Received(WM_CONNECTION_LOST).size());
    EXPECT_TRUE(PollTimerRuns());
}

// Messages that reach this thread's windows from other threads, in their order.
std::vector<std::pair<HWND, UINT>> g_crossThread;
HHOOK g_hook = nullptr;
// For WH_CALLWNDPROC a zero wParam means the message came from another thread, so only the
// worker's sends are recorded.
LRESULT CALLBACK RecordCrossThread(int code, WPARAM wParam, LPARAM lParam) {
    auto* sent = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && !wParam) g_crossThread.push_back({sent->hwnd, sent->message});
    return ::CallNextHookEx(g_hook, code, wParam, lParam);
}

TEST_F(PageTest, WorkerLeavesTheTimerToThePageThreadAfterReporting) {
    // The thread that owns a window must be the one that sets or kills its timers.
    m_page->SetPollTimer(60000);
    m_page->m_nextResult = WMI_CONNECTION_LOST;
    StartWorker();
    g_crossThread.clear();
    // The hook is installed after the worker is idle and only for this thread, so it records just
    // what the tick causes.
    g_hook = ::SetWindowsHookExW(WH_CALLWNDPROC, RecordCrossThread, nullptr, ::GetCurrentThreadId());
    ASSERT_TRUE(g_hook);
    Tick();
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hWaiting));
    ::UnhookWindowsHookEx(g_hook);
    // The expected order is the report first, then a message asking the page's thread to stop its
    // timer unless it was set again, then the frame.
    std::vector<std::pair<HWND, UINT>> expected = {{m_main, WM_CONNECTION_LOST},
                                                   {*m_page, Cpage::kPollTimerStopUnlessSet},
                                                   {m_main, WM_LAYER_PAINT}};
    EXPECT_EQ(expected, g_crossThread);
    EXPECT_FALSE(PollTimerRuns());
}

// Called directly on the page thread, CheckResult returns true for a lost connection, reports it,
// and stops the timer as well.
TEST_F(PageTest, ConnectionLossOnThePageThreadStopsTheTimerToo) {
    m_page->SetPollTimer(60000);
    EXPECT_TRUE(m_page->CheckResult(WMI_CONNECTION_LOST, TRUE, m_page->PollTimerSets()));
    EXPECT_EQ(1u, m_main.Received(WM_CONNECTION_LOST).size());
    EXPECT_FALSE(PollTimerRuns());
}

// Only WMI_OK together with a good status clears the status text. None of these results returns
// true or sends a report.
TEST_F(PageTest, OnlyAGoodReadingClearsTheStatusText) {
    struct Case {
        WmiResult result;
        BOOL goodStatus;
        bool cleared;
    } cases[] = {{WMI_OK, TRUE, true}, {WMI_OK, FALSE, false}, {WMI_EXEC_FAILED, TRUE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        g_szStatus.Set(L"Server is OFF Line");
        EXPECT_FALSE(m_page->CheckResult(c.result, c.goodStatus, m_page->PollTimerSets()));
        EXPECT_EQ(c.cleared, g_szStatus.IsEmpty());
    }
    EXPECT_TRUE(m_main.Received(WM_CONNECTION_LOST).empty());
}

TEST_F(PageTest, GoodReadingOnTheWorkerClearsTheStatusText) {
    g_szStatus.Set(L"Server is OFF Line");
    StartWorker();
    Tick();
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hPollBegan));
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hWaiting));
    EXPECT_TRUE(g_szStatus.IsEmpty());
}

// A 10 ms timer 100 reaches the shared timer handler, whose tick starts a poll.
TEST_F(PageTest, TimerOneHundredTicksTheWorker) {
    StartWorker();
    m_page->SetPollTimer(10);
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hPollBegan));
    m_page->StopPollTimer();
    EXPECT_FALSE(PollTimerRuns());
}

TEST_F(PageTest, CloseWaitsForAWorkerInsideASentMessage) {
    // The worker's repaint is a sent message: the waiting UI thread must serve it.
    m_page->m_bHoldPolls = true;
    StartWorker();
    Tick();
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hPollBegan));
    ::SetEvent(m_page->m_hRelease);   // the poll ends and sends WM_LAYER_PAINT at once
    // The null entry shows that StopWorkers skips empty slots. While it waits, it must serve the
    // worker's sent WM_LAYER_PAINT, or both threads would block.
    Cpage* pages[] = {nullptr, m_page};
    EXPECT_TRUE(Cpage::StopWorkers(pages, 2, 60000));
    EXPECT_TRUE(m_page->WorkerEnded());
    EXPECT_EQ(1u, m_main.Received(WM_LAYER_PAINT).size());
}

TEST_F(PageTest, PageWhoseWorkerDoesNotEndIsNotFreed) {
    m_page->m_bHoldPolls = true;
    StartWorker();
    Tick();
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hPollBegan));
    Cpage* pages[] = {m_page};
    // With the poll held, 50 ms cannot be enough, so the stop reports failure.
    EXPECT_FALSE(Cpage::StopWorkers(pages, 1, 50));   // the poll is held: it cannot end
    Cpage* kept = m_page;
    Cpage::DeleteIfStopped(kept);
    // The pointer is cleared, but the page stays allocated; TearDown later stops and frees it.
    EXPECT_EQ(nullptr, kept);
    // Still a live object: its worker finishes normally once released.
    ::SetEvent(m_page->m_hRelease);
    ASSERT_TRUE(PumpUntilSignalled(m_page->m_hThread));
    EXPECT_EQ(1, m_page->m_nPolls.load());
}

// ---- records shared by the worker and the drawing ---------------------------------------

// A worker keeps writing every record of a generation under the lock; each pass copies
// them under the lock and checks that they all belong to one generation.
class CStressPage : public Cpage {
public:
    // The whole write loop runs inside the first tick's work until a stop is asked. Each round
    // takes the lock, increments the generation, and writes it into every field of every record
    // and into m_nAbnormal.
    static DWORD WINAPI StressThreadProc(LPVOID arg) {
        auto* page = static_cast<CStressPage*>(arg);
        return page->RunWorker([page] {
            ::SetEvent(page->m_hWriting);
            while (!page->StopRequested()) {
                auto hold = page->LockRecords();
                const uint32_t g = ++page->m_nGeneration;
                for (ObjectValue& v : page->m_value) v = ObjectValue{g, g, g, static_cast<int32_t>(g)};
                page->m_nAbnormal = static_cast<int>(g);
            }
            return false;
        });
    }
    // Copies the records under the lock and checks them outside it. Any field differing from the
    // first record's Id counts as torn.
    void DrawPage() override {
        ObjectValue copy[OBJECT_LIST_MAX];
        int abnormal;
        {
            auto hold = LockRecords();
            memcpy(copy, m_value, sizeof(copy));
            abnormal = m_nAbnormal;
        }
        ++m_nPasses;
        for (const ObjectValue& v : copy) {
            if (v.Id != copy[0].Id || v.Value1 != v.Id || v.Value2 != v.Id ||
                static_cast<uint32_t>(v.status) != v.Id || static_cast<uint32_t>(abnormal) != v.Id)
                ++m_nTorn;
        }
        Cpage::DrawPage();
    }
    // Manual-reset, so it stays signalled once the worker begins writing.
    HANDLE m_hWriting = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~CStressPage() override { ::CloseHandle(m_hWriting); }
    uint32_t m_nGeneration = 0;
    int m_nPasses = 0;
    int m_nTorn = 0;
};

TEST(PageRecords, DrawingNeverSeesAHalfWrittenRecord) {
    CTestMainWnd& main = SharedMainWindow();
    auto* page = new CStressPage;
    ASSERT_TRUE(page->Create(IDD_PAGE, &main));
    page->ShowWindow(SW_SHOW);
    ASSERT_TRUE(page->StartWorker(&CStressPage::StressThreadProc));
    ::SetEvent(page->m_hTickEvent);
    ASSERT_TRUE(PumpUntilSignalled(page->m_hWriting));
    // Each Compose is expected to draw the page once, giving 150 passes checked against the
    // running writer.
    for (int i = 0; i < 150; ++i) main.Compose();
    Cpage* pages[] = {page};
    EXPECT_TRUE(Cpage::StopWorkers(pages, 1, 20000));
    EXPECT_EQ(150, page->m_nPasses);
    EXPECT_EQ(0, page->m_nTorn);
    page->DestroyWindow();
    Cpage* doomed = page;
    Cpage::DeleteIfStopped(doomed);
}

// ---- the page as a window -----------------------------------------------------------------

class CCountingChild : public CWnd {
public:
    int m_nPaints = 0;

protected:
    // Counts the frames forwarded to this child, then lets the normal handling run.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_LAYER_PAINT) ++m_nPaints;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The 42 x 28 red icon must cover exactly its box from (42,115). Title-coloured pixels must appear
// to its right and none left of x 87 or above y 115. Only the visible child receives the forwarded
// paint.
TEST_F(PageTest, LayerPaintDrawsThePageAndForwardsToVisibleChildrenOnly) {
    auto icon = MakeSolidPicture(42, 28, 0xFFFF0000);
    m_page->m_pImages[0] = icon.release();   // owned by the page from now on
    m_page->m_strTitle = L"FAN";
    CCountingChild shown, hidden;
    ASSERT_TRUE(shown.CreateEx(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 5, 5}, m_page, 1));
    ASSERT_TRUE(hidden.CreateEx(0, L"STATIC", L"", WS_CHILD, RECT{0, 0, 5, 5}, m_page, 2));

    auto frame = m_main.Compose();
    EXPECT_EQ(1, shown.m_nPaints);
    EXPECT_EQ(0, hidden.m_nPaints);
    EXPECT_EQ(42 * 28, CountPixels(*frame, 42, 115, 84, 143, 0xFFFF0000));
    const Gdiplus::ARGB title = 0xFF009FB9;
    EXPECT_GT(CountPixels(*frame, 87, 115, 200, 150, title), 0);
    EXPECT_EQ(0, CountPixels(*frame, 0, 0, 87, CTestMainWnd::kHeight, title));
    EXPECT_EQ(0, CountPixels(*frame, 0, 0, CTestMainWnd::kWidth, 115, title));
}

TEST_F(PageTest, PressOnAFreePointDragsTheMainWindow) {
    // A press on a point with no control is forwarded as a caption press, in screen coordinates.
    // The short casts keep negative coordinates.
    m_page->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
    auto drags = m_main.Received(WM_NCLBUTTONDOWN);
    ASSERT_EQ(1u, drags.size());
    EXPECT_EQ(static_cast<WPARAM>(HTCAPTION), drags[0].wParam);
    POINT expected = {5, 6};
    ::ClientToScreen(*m_page, &expected);
    EXPECT_EQ(expected.x, static_cast<short>(LOWORD(drags[0].lParam)));
    EXPECT_EQ(expected.y, static_cast<short>(HIWORD(drags[0].lParam)));
}

// Only key-down of Escape and Enter is swallowed; the page stays shown, so neither closed it.
TEST_F(PageTest, EscapeAndEnterNeverReachTheWindows) {
    struct Case {
        UINT message;
        WPARAM key;
        BOOL swallowed;
    } cases[] = {{WM_KEYDOWN, VK_ESCAPE, TRUE}, {WM_KEYDOWN, VK_RETURN, TRUE},
                 {WM_KEYDOWN, 'A', FALSE}, {WM_KEYUP, VK_RETURN, FALSE}};
    for (const Case& c : cases) {
        MSG msg = {*m_page, c.message, c.key, 0, 0, {0, 0}};
        EXPECT_EQ(c.swallowed, m_page->PreTranslateMessage(&msg)) << c.key;
    }
    EXPECT_TRUE(m_page->IsWindowVisible());
}

// A local subclass records what the virtual handlers receive. The fixture's page, which keeps the
// default check handler, must ask for one more frame.
TEST_F(PageTest, ChildNotificationsReachTheVirtualHandlers) {
    struct CRecordingPage : Cpage {
        WPARAM checkId = 0, editId = 0;
        LPARAM state = -1;
        LRESULT OnCheckChanged(WPARAM id, LPARAM s) override { checkId = id; state = s; return 0; }
        LRESULT OnEditChanged(WPARAM id, LPARAM) override { editId = id; return 0; }
    } page;
    ASSERT_TRUE(page.Create(IDD_PAGE, &m_main));
    page.SendMessage(WM_CHECK_CHANGED, 1501, 1);
    page.SendMessage(WM_EDIT_CHANGED, 1017, 0);
    EXPECT_EQ(1501u, page.checkId);
    EXPECT_EQ(1, page.state);
    EXPECT_EQ(1017u, page.editId);
    // The default check handler asks for a new frame.
    const int before = m_main.LayerPaints();
    m_page->SendMessage(WM_CHECK_CHANGED, 1501, 0);
    EXPECT_EQ(before + 1, m_main.LayerPaints());
    page.DestroyWindow();
}

// Detect returns 0 for a page that is present.
TEST_F(PageTest, PageIsPresentByDefault) { EXPECT_EQ(0, m_page->Detect(6)); }

// Created with no style bits: the page's tips show only while the program is active.
TEST_F(PageTest, TooltipIsNeitherAlwaysTipNorTopmost) {
    ASSERT_TRUE(m_page->m_pToolTip && m_page->m_pToolTip->m_hWnd);
    const HWND tip = m_page->m_pToolTip->m_hWnd;
    EXPECT_EQ(0, ::GetWindowLongW(tip, GWL_STYLE) & TTS_ALWAYSTIP);
    EXPECT_EQ(0, ::GetWindowLongW(tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// ---- shared page state --------------------------------------------------------------------

DWORD WINAPI FlipAlarmBit(LPVOID arg) {
    const uint32_t bit = static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(arg));
    for (int i = 0; i < 100000; ++i) SetAlarmFlag(bit, (i & 1) == 0);
    SetAlarmFlag(bit, true);
    return 0;
}

TEST(PageState, EachAlarmBitIsUpdatedAtomically) {
    g_nAlarmFlags = 0;
    auto flip = &FlipAlarmBit;
    HANDLE threads[2] = {
        ::CreateThread(nullptr, 0, flip, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(kAlarmTemperature)), 0, nullptr),
        ::CreateThread(nullptr, 0, flip, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(kAlarmFan)), 0, nullptr)};
    ::WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    for (HANDLE t : threads) ::CloseHandle(t);
    EXPECT_EQ(kAlarmTemperature | kAlarmFan, g_nAlarmFlags.load());
    SetAlarmFlag(kAlarmTemperature, false);
    EXPECT_EQ(kAlarmFan, g_nAlarmFlags.load());
    g_nAlarmFlags = 0;
}

// Only the first text is stored while the alarm text is set; a later one returns false and changes
// nothing.
TEST(PageState, AlarmTextKeepsTheFirstAlarm) {
    g_szFanAlarm.Clear();
    EXPECT_TRUE(SetAlarmTextOnce(g_szFanAlarm, L"FanSpeed Abnormal 14:03:25 Tue,Mar 05,2024"));
    EXPECT_FALSE(SetAlarmTextOnce(g_szFanAlarm, L"FanSpeed Abnormal 15:00:00 Tue,Mar 05,2024"));
    EXPECT_EQ(L"FanSpeed Abnormal 14:03:25 Tue,Mar 05,2024", g_szFanAlarm.Get());
    g_szFanAlarm.Clear();
}

}  // namespace
