// The temperature and fan pages as real windows on a stand-in main window, over the simulated
// board: start-up, controls, drawing, the Alert colour, limit edits, polling, the connection
// loss and the start-up poll of the fan page.
#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>

#include "../pages/PageTestBed.h"
#include "CFanPage.h"
#include "CTempPage.h"
#include "PageState.h"
#include "ProgramPaths.h"
#include "StatusText.h"
#include "WindowMessages.h"
#include "WmiMethod.h"

using WMIACCESS::g_WmiMethod;

namespace {

const Gdiplus::ARGB kText = 0xFF009FB9;
const Gdiplus::ARGB kRed = 0xFFFF0000;

class SensorPagesTest : public PageWindowTest {
protected:
    // With `testTicks`, only the test's ticks reach the worker (the timer runs at a minute).
    template <class Page>
    Page* Open(int index, bool testTicks = false)
    {
        return OpenPage<Page>(index, index == 0 ? L"Temperature" : L"Fan", testTicks);
    }

    std::wstring EditText(UINT id) { return static_cast<CMyEDIT*>(Item(id))->GetText().str(); }

    // One tick of the worker, served until the poll has ended (a frame is asked for only when
    // something shown changed).
    void PollOnce()
    {
        const long before = m_page->PollCount();
        ::SetEvent(m_page->m_hTickEvent);
        ASSERT_TRUE(PollUntil([&] { return m_page->PollCount() > before; }));
    }

    // Pixels of a colour in the text rectangle of row i, name and value columns.
    int RowPixels(Gdiplus::Bitmap& frame, int row, Gdiplus::ARGB colour)
    {
        // Left of the high-limit edit, whose picture may hold any colour.
        const int y = 188 + 52 * row;
        return CountPixels(frame, 100, y, 275, y + 20, colour);
    }
};

}  // namespace

TEST_F(SensorPagesTest, TemperatureStartUpReadsLimitsAndStartsPolling)
{
    CTempPage* page = Open<CTempPage>(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Rows().Count(), 4);
    // Three controls per row with their ids; nothing for a fifth row.
    for (UINT i = 0; i < 4; ++i) {
        EXPECT_NE(Item(1015 + 2 * i), nullptr) << i;
        EXPECT_NE(Item(1016 + 2 * i), nullptr) << i;
        EXPECT_NE(Item(1500 + i), nullptr) << i;
    }
    EXPECT_EQ(Item(1023), nullptr);
    EXPECT_EQ(Item(1504), nullptr);
    EXPECT_EQ(EditText(1015), L"90");
    EXPECT_EQ(EditText(1019), L"85");
    EXPECT_EQ(EditText(1022), L"246");
    // One tip for each limit edit, none for the Alert boxes.
    std::vector<std::pair<HWND, std::wstring>> tips;
    for (UINT id = 1015; id <= 1022; ++id) tips.emplace_back(Item(id)->m_hWnd, L"Only enter numbers");
    EXPECT_EQ(ToolTexts(), tips);

    // Page coordinates of row 1's controls.
    RECT r = PageRect(1017);
    EXPECT_EQ(r.left, 265);
    EXPECT_EQ(r.top, 152);
    r = PageRect(1501);
    EXPECT_EQ(r.left, 472);

    EXPECT_EQ(page->m_nAbnormal, 0b1100);   // start-up test, without the limit-check flag
    EXPECT_TRUE(g_szTempAlarm.IsEmpty());
    EXPECT_TRUE(PollTimerRuns());
    EXPECT_NE(page->m_hThread, nullptr);
}

TEST_F(SensorPagesTest, PollAsksForAFrameOnlyOverTheTextsThatChanged)
{
    CTempPage* page = Open<CTempPage>(0, true);
    ASSERT_NE(page, nullptr);
    PollOnce();
    m_main.ClearReceived();
    PollOnce();
    EXPECT_TRUE(m_main.Received(WM_LAYER_PAINT).empty()) << "an idle board costs no frame";

    struct Case {
        const char* board;
        RECT part;   // main-window coordinates
    };
    const Case cases[] = {
        {"board temp 0x11 value=39", {210, 240, 315, 260}},    // a new reading: row 1's value
        {"board temp 0x10 value=95", {100, 188, 315, 208}},    // over its limit with Alert checked: red
    };
    Item(1500)->SendMessage(BM_CLICK);   // row 0's Alert box
    PumpPending();
    for (const Case& c : cases) {
        Sim(c.board);
        m_main.ClearReceived();
        PollOnce();
        std::vector<CRecordedMessage> paints;
        for (const CRecordedMessage& m : m_main.Received(WM_LAYER_PAINT))
            if (m.wParam != kCaretRepaint)
                paints.push_back(m);
        ASSERT_EQ(paints.size(), 1u) << c.board;
        EXPECT_EQ(paints[0].wParam, kPollRepaint);
        EXPECT_TRUE(EqualRect(&paints[0].part, &c.part))
            << c.board << ": (" << paints[0].part.left << "," << paints[0].part.top << ")-(" << paints[0].part.right
            << "," << paints[0].part.bottom << ")";
    }
}

TEST_F(SensorPagesTest, RowsAreDrawnAndTurnRedOnceTheAlertBoxIsClicked)
{
    CTempPage* page = Open<CTempPage>(0, true);
    ASSERT_NE(page, nullptr);
    PollOnce();
    auto frame = m_main.Compose();
    for (int row = 0; row < 4; ++row)
        EXPECT_GT(RowPixels(*frame, row, kText), 20) << row;
    EXPECT_EQ(RowPixels(*frame, 4, kText), 0);
    EXPECT_GT(CountPixels(*frame, 202, 145, 540, 160, kText), 20);   // column headers
    EXPECT_EQ(RowPixels(*frame, 2, kRed), 0);   // out of limits, Alert box unchecked

    Item(1502)->SendMessage(BM_CLICK);
    PumpPending();
    EXPECT_EQ(page->m_nAlertMask, 0b100);
    EXPECT_EQ(g_nAlarmFlags.load(), 1u);
    EXPECT_FALSE(m_main.Received(WM_LAYER_PAINT).empty());
    frame = m_main.Compose();
    EXPECT_GT(RowPixels(*frame, 2, kRed), 20);
    EXPECT_EQ(RowPixels(*frame, 2, kText), 0);
    EXPECT_EQ(RowPixels(*frame, 1, kRed), 0);
}

TEST_F(SensorPagesTest, LimitTypedIntoAnEditTakesEffectAtOnce)
{
    CTempPage* page = Open<CTempPage>(0, true);
    ASSERT_NE(page, nullptr);
    PollOnce();
    ASSERT_EQ(page->m_nAbnormal, 0b0100);
    Item(1500)->SendMessage(BM_CLICK);

    // The user clears row 0's high limit 90 and types 30: CPU at 45 is above it at once.
    // (The edit reports no backspace while its hidden platform text is still empty.)
    CWnd* high = Item(1015);
    high->SendMessage(WM_CHAR, 8, 0);
    high->SendMessage(WM_CHAR, 8, 0);
    EXPECT_EQ(EditText(1015), L"");
    high->SendMessage(WM_CHAR, L'3', 0);
    EXPECT_EQ(page->m_info[0].info[1], 3);
    high->SendMessage(WM_CHAR, L'0', 0);
    EXPECT_EQ(page->m_info[0].info[1], 30);
    EXPECT_EQ(page->m_nAbnormal, 0b0101);
    EXPECT_EQ(g_nAlarmFlags.load(), 1u);
    high->SendMessage(WM_CHAR, L'0', 0);
    EXPECT_EQ(page->m_info[0].info[1], 300);
    EXPECT_EQ(page->m_nAbnormal, 0b0100);
    EXPECT_EQ(g_nAlarmFlags.load(), 0u);
}

TEST_F(SensorPagesTest, PollLogsAndLostConnectionStopsPollingUntilRestarted)
{
    // Each poll here is one the test ticks: a tick of the page's own would start a poll that
    // is under way while the test changes the logging and the board, and PollOnce would wait
    // for that one.
    CTempPage* page = Open<CTempPage>(0, true);
    ASSERT_NE(page, nullptr);
    g_bLogEnabled = 4;
    PollOnce();
    const std::wstring listing = m_dir.Listing();
    ASSERT_EQ(listing.rfind(L"Log_", 0), 0u) << listing;
    EXPECT_NE(m_dir.ReadFile(listing.c_str()).find("Chipset Temperature => 97 **"), std::string::npos);
    EXPECT_EQ(g_szTempAlarm.Get().rfind(L"Temperature Abnormal ", 0), 0u);

    Sim("fault execmethod GetValue hr=RPC_S_SERVER_UNAVAILABLE times=1");
    g_szStatus.Clear();
    PollOnce();
    const auto lost = m_main.Received(WM_CONNECTION_LOST);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].status, L"Server is OFF Line");
    EXPECT_EQ(g_szStatus.Get(), L"Server is OFF Line");
    EXPECT_FALSE(PollTimerRuns());
    ::KillTimer(*m_page, Cpage::kPollTimer);

    // The main window reconnects and restarts polling: the next good reading clears the text.
    ASSERT_EQ(g_WmiMethod.Connect(L"", L"", L""), WMI_OK);
    g_szStatus.Set(L"Server is OFF Line");
    page->StartPolling();
    EXPECT_TRUE(PollTimerRuns());
    PollOnce();
    EXPECT_TRUE(g_szStatus.IsEmpty());
    EXPECT_EQ(m_main.Received(WM_CONNECTION_LOST).size(), 1u);
}

// A reconnection may end while a poll's read is under way: its restart of the polling comes
// before the read fails on the lost connection, and that restarted timer stays.
TEST_F(SensorPagesTest, PollingRestartedWhileAReadRunsKeepsItsTimer)
{
    ASSERT_NE(Open<CTempPage>(0, true), nullptr);
    ASSERT_TRUE(PollLosingTheConnectionAfterARestart("GetValue"));
    EXPECT_EQ(m_main.Received(WM_CONNECTION_LOST).size(), 1u);
    EXPECT_TRUE(PollTimerRuns());
}

TEST_F(SensorPagesTest, MoreThanFiveSensorsShowNoRows)
{
    Sim("board generate temp 6");
    CTempPage* page = Open<CTempPage>(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Rows().Count(), 0);
    EXPECT_EQ(::GetWindow(*m_page, GW_CHILD), nullptr);
    EXPECT_FALSE(PollTimerRuns());
    auto frame = m_main.Compose();
    EXPECT_EQ(RowPixels(*frame, 0, kText), 0);
    EXPECT_GT(CountPixels(*frame, 202, 145, 540, 160, kText), 20);
}

TEST_F(SensorPagesTest, AbsentWithoutSensors)
{
    Sim("board clear temp");
    EXPECT_EQ(Open<CTempPage>(0), nullptr);
}

TEST_F(SensorPagesTest, SettingsRoundTripThroughTheControls)
{
    WritePrivateProfileStringW(L"TEMP", L"Value", L"70 10 1 60 5 0 50 0 2", g_szIniPath);
    CTempPage* page = Open<CTempPage>(0);
    ASSERT_NE(page, nullptr);
    page->LoadSettings();
    EXPECT_EQ(EditText(1015), L"70");
    EXPECT_EQ(EditText(1018), L"5");
    EXPECT_EQ(page->m_info[2].info[1], 50);
    EXPECT_EQ(page->m_nAlertMask, 0b101);
    EXPECT_EQ(g_nAlarmFlags.load(), 1u);   // Chipset is out of limits from the start-up test

    page->SaveSettings();
    wchar_t saved[260] = {};
    GetPrivateProfileStringW(L"TEMP", L"Value", L"", saved, 260, g_szIniPath);
    EXPECT_STREQ(saved, L"70 10 1 60 5 0 50 0 1 60 246 0");
}

TEST_F(SensorPagesTest, FanPagePollsAndLogsAtStartUp)
{
    Sim("board fan 0x21 value=9000");
    g_bLogEnabled = 4;
    CFanPage* page = Open<CFanPage>(1, true);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Rows().Count(), 2);
    EXPECT_EQ(EditText(1015), L"6000");
    EXPECT_EQ(page->m_nAbnormal, 0b10);      // the start-up test marks System Fan
    EXPECT_TRUE(g_szFanAlarm.IsEmpty());     // the start-up poll knew no limits yet

    const std::wstring listing = m_dir.Listing();
    ASSERT_EQ(listing.rfind(L"Log_", 0), 0u) << listing;
    const std::string log = m_dir.ReadFile(listing.c_str());
    EXPECT_EQ(log.find("[FAN]\r\nCPU Fan => 2400 System Fan => 9000 ="), 0u) << log;
    EXPECT_EQ(log.find("**"), std::string::npos);

    PollOnce();
    EXPECT_EQ(g_szFanAlarm.Get().rfind(L"FanSpeed Abnormal ", 0), 0u);
    EXPECT_NE(m_dir.ReadFile(listing.c_str()).find("System Fan => 9000 **"), std::string::npos);

    auto frame = m_main.Compose();
    EXPECT_GT(CountPixels(*frame, 210, 188, 310, 208, kText), 20);   // 2400
}

// Frames for the drawing check (trace_pages.py reads what GDI+ drew in them).
TEST_F(SensorPagesTest, TraceTemperatureFrame)
{
    CTempPage* page = Open<CTempPage>(0, true);
    ASSERT_NE(page, nullptr);
    PollOnce();
    Item(1502)->SendMessage(BM_CLICK);   // the out-of-limit chipset row turns red
    auto frame = m_main.Compose();
    EXPECT_GT(RowPixels(*frame, 2, kRed), 20);
}

TEST_F(SensorPagesTest, TraceFanFrame)
{
    ASSERT_NE(Open<CFanPage>(1), nullptr);
    auto frame = m_main.Compose();
    EXPECT_GT(RowPixels(*frame, 0, kText), 20);
}

TEST(TemperatureIcon, ProcessorIconOnlyForNamesBeginningWithCpu)
{
    EXPECT_TRUE(CTempPage::IsProcessorSensor(L"CPU Temperature"));
    EXPECT_TRUE(CTempPage::IsProcessorSensor(L"cPu"));
    EXPECT_FALSE(CTempPage::IsProcessorSensor(L"System CPU"));
    EXPECT_FALSE(CTempPage::IsProcessorSensor(L"CP"));
    EXPECT_FALSE(CTempPage::IsProcessorSensor(L""));
}

TEST_F(SensorPagesTest, FanStartUpGoesOnAfterALostConnection)
{
    Sim("fault execmethod GetValue hr=RPC_S_CALL_FAILED times=1");
    CFanPage* page = Open<CFanPage>(1);
    ASSERT_NE(page, nullptr);
    // The start-up poll lost the connection (reported while the page was being created)...
    EXPECT_EQ(g_szStatus.Get(), L"Server is OFF Line");
    EXPECT_FALSE(g_WmiMethod.IsConnected());
    // ...and the start-up went on: no limits could be read, but polling runs again.
    EXPECT_EQ(EditText(1015), L"");
    EXPECT_TRUE(PollTimerRuns());
}
