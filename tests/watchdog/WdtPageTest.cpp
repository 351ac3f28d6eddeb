// The watchdog page as a real window on a stand-in main window, over the simulated board: its
// controls, the button and the boxes, the inputs and timer 100 changed on the page's own
// thread, the reloads of its worker, the lost connection and closing while a start runs.
#include <string>
#include <vector>

#include "../pages/PageTestBed.h"
#include "CWdtPage.h"
#include "PageState.h"
#include "StatusText.h"
#include "WatchdogFixture.h"
#include "WindowMessages.h"

namespace {

// The page, with a note of each time its inputs and timer were brought in line and on which
// thread.
class CObservedWdtPage : public CWdtPage {
public:
    std::vector<DWORD> m_syncThreads;

protected:
    LRESULT OnObservedSync(WPARAM wParam, LPARAM lParam)
    {
        m_syncThreads.push_back(::GetCurrentThreadId());
        return OnSyncControls(wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CObservedWdtPage, CWdtPage)
    ON_MESSAGE(kSyncControlsRequest, OnObservedSync)
END_MESSAGE_MAP()

class WdtPageTest : public PageWindowTest {
protected:
    CObservedWdtPage& Open()
    {
        m_wdt = OpenPage<CObservedWdtPage>(3, L"Watch Dog Timer(WDT)");
        EXPECT_NE(m_wdt, nullptr);
        return *m_wdt;
    }

    bool Enabled(UINT id) { return ::IsWindowEnabled(*Item(id)) != FALSE; }
    // Serves this thread's messages until no start or stop runs (they send to this thread).
    void ServeCommands()
    {
        for (int slice = 0; slice < 2000 && !m_wdt->Watchdog().WaitForCommands(10); ++slice)
            PumpPending();
        ASSERT_TRUE(m_wdt->Watchdog().WaitForCommands(0));
        PumpPending();
    }
    // A click of the Start/Stop button and the end of its thread.
    void ClickStart(const wchar_t* caption)
    {
        Item(CWdtPage::kStartButtonId)->SendMessage(BM_CLICK);
        ServeCommands();
        ASSERT_EQ(m_wdt->m_btnStart.GetCaption(), caption);
    }

    CObservedWdtPage* m_wdt = nullptr;
};

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST_F(WdtPageTest, ControlsAsCreated)
{
    CWdtPage& page = Open();
    const struct {
        UINT id;
        RECT rect;
    } controls[] = {
        {CWdtPage::kTimeoutEditId, {190, 100, 317, 134}},
        {CWdtPage::kStartButtonId, {350, 130, 529, 276}},
        {CWatchdog::kReloadId, {140, 190, 264, 214}},
        {CWatchdog::kBySecondId, {120, 150, 229, 174}},
        {CWatchdog::kByMinuteId, {235, 150, 344, 174}},
    };
    for (const auto& c : controls) {
        ASSERT_NE(Item(c.id), nullptr) << c.id;
        EXPECT_TRUE(SameRect(PageRect(c.id), c.rect)) << c.id;
    }
    EXPECT_TRUE(page.m_editTimeout.m_bDigitsOnly);
    EXPECT_EQ(page.m_btnStart.GetCaption(), L"Start");
    EXPECT_TRUE(page.m_chkBySecond.m_bChecked);
    EXPECT_FALSE(page.m_chkByMinute.m_bChecked);
    EXPECT_FALSE(page.m_chkReload.m_bChecked);
    // Tips for the timeout field and the reload box only.
    const std::vector<std::pair<HWND, std::wstring>> tips = {
        {page.m_editTimeout.m_hWnd, L"Only enter numbers"},
        {page.m_chkReload.m_hWnd, L"WDT Timer will be always reload until system hang"}};
    EXPECT_EQ(ToolTexts(), tips);
    EXPECT_NE(page.m_hThread, nullptr);
    EXPECT_FALSE(PollTimerRuns());

    // The unit boxes take no click of their own: the page checks one of them.
    Item(CWatchdog::kBySecondId)->SendMessage(BM_CLICK);
    EXPECT_TRUE(page.m_chkBySecond.m_bChecked);
    EXPECT_FALSE(page.m_chkByMinute.m_bChecked);
    Item(CWatchdog::kByMinuteId)->SendMessage(BM_CLICK);
    EXPECT_FALSE(page.m_chkBySecond.m_bChecked);
    EXPECT_TRUE(page.m_chkByMinute.m_bChecked);
}

// The start and stop threads change the inputs and timer 100 only through a message to the
// page, on the page's own thread.
TEST_F(WdtPageTest, StartAndStopThroughTheButton)
{
    CObservedWdtPage& page = Open();
    page.m_editTimeout.SetText(L"20");
    Item(CWatchdog::kReloadId)->SendMessage(BM_CLICK);
    ASSERT_TRUE(page.m_chkReload.m_bChecked);
    EXPECT_FALSE(PollTimerRuns()) << "not while stopped";

    page.m_syncThreads.clear();
    ClickStart(L"Stop");
    EXPECT_EQ(page.m_syncThreads, std::vector<DWORD>{::GetCurrentThreadId()});
    EXPECT_TRUE(page.m_bRunning);
    EXPECT_FALSE(Enabled(CWdtPage::kTimeoutEditId));
    EXPECT_FALSE(Enabled(CWatchdog::kBySecondId));
    EXPECT_FALSE(Enabled(CWatchdog::kByMinuteId));
    EXPECT_TRUE(Enabled(CWatchdog::kReloadId));
    EXPECT_TRUE(PollTimerRuns());
    EXPECT_EQ(g_szWdtStart.Get().rfind(L"WTD Start Work AT ", 0), 0u);
    EXPECT_EQ(Wdt("timeout"), "20");
    EXPECT_FALSE(m_main.Received(WM_LAYER_PAINT).empty());

    page.m_syncThreads.clear();
    ClickStart(L"Start");
    EXPECT_EQ(page.m_syncThreads, std::vector<DWORD>{::GetCurrentThreadId()});
    EXPECT_FALSE(page.m_bRunning);
    EXPECT_TRUE(Enabled(CWdtPage::kTimeoutEditId));
    EXPECT_TRUE(Enabled(CWatchdog::kBySecondId));
    EXPECT_TRUE(Enabled(CWatchdog::kByMinuteId));
    EXPECT_FALSE(PollTimerRuns());
    EXPECT_EQ(Wdt("running"), "no");
}

TEST_F(WdtPageTest, WorkerReloadsOnEachTickAndTheWatchdogKeepsRunning)
{
    CWdtPage& page = Open();
    page.m_editTimeout.SetText(L"2");   // reloaded every 200 ms
    Item(CWatchdog::kReloadId)->SendMessage(BM_CLICK);
    ClickStart(L"Stop");
        ASSERT_TRUE(PollUntil([] { return std::stoi(Wdt("reloads")) >= 3; }));
    EXPECT_EQ(Wdt("expiries"), "0");
    EXPECT_EQ(Wdt("running"), "yes");
    EXPECT_TRUE(m_main.Received(WM_CONNECTION_LOST).empty());
}

TEST_F(WdtPageTest, LostConnectionOnStartTellsTheMainWindowFirst)
{
    CWdtPage& page = Open();
    page.m_editTimeout.SetText(L"20");
    Sim("fault getmethod SetWDT hr=RPC_S_CALL_FAILED times=1");
    Item(CWdtPage::kStartButtonId)->SendMessage(BM_CLICK);
    ServeCommands();
    EXPECT_EQ(g_szStatus.Get(), L"Server is OFF Line");
    const auto lost = m_main.Received(WM_CONNECTION_LOST);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].status, L"") << "sent before the status text is written";
    EXPECT_EQ(page.m_btnStart.GetCaption(), L"Start");
    EXPECT_EQ(page.Watchdog().GetView().state, L"Start WTD Fail.");
    EXPECT_TRUE(Enabled(CWdtPage::kTimeoutEditId));
}

// Closing while a start is inside the firmware: the worker does not end before the start, so
// the page is not deleted under it.
TEST_F(WdtPageTest, WorkerOutlivesAStartUnderWayAtClose)
{
    CWdtPage& page = Open();
    page.m_editTimeout.SetText(L"20");
    Sim("hold execmethod SetWDT");
    Item(CWdtPage::kStartButtonId)->SendMessage(BM_CLICK);
    ASSERT_EQ(Sim("wait-held execmethod SetWDT 20000"), "held");
    Cpage* pages[] = {&page};
    EXPECT_FALSE(Cpage::StopWorkers(pages, 1, 300));
    EXPECT_FALSE(page.WorkerEnded());
    Sim("release execmethod SetWDT");
    EXPECT_TRUE(PumpUntilSignalled(page.m_hThread));
    EXPECT_EQ(Wdt("running"), "yes") << "the start under way was completed";
    // A click now is not taken.
    Item(CWdtPage::kStartButtonId)->SendMessage(BM_CLICK);
    PumpPending();
    EXPECT_EQ(Wdt("stops"), "0");
}
