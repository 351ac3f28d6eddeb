// The SETUP and event list pages as real windows on a stand-in main window: the SETUP page's
// controls, its buttons' requests to the main window, the Beep Switch's timer and the loaded
// switches; the event list's alarm texts in the composed frame.
#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <string>

#include "../pages/PageTestBed.h"
#include "CBeepPage.h"
#include "CLogPage.h"
#include "PageState.h"
#include "ProgramPaths.h"
#include "SettingsFile.h"
#include "SharedPictures.h"
#include "StatusText.h"
#include "WindowMessages.h"
#include "WmiMethod.h"

using WMIACCESS::g_WmiMethod;

namespace {

// Alarm lines are found by counting pixels of this opaque red in the composed frame.
const Gdiplus::ARGB kRed = 0xFFFF0000;

class SetupPagesTest : public PageWindowTest {
protected:
    CBeepPage* OpenSetup() { return OpenPage<CBeepPage>(7, L"SETUP"); }
    CLogPage* OpenEventList() { return OpenPage<CLogPage>(6, L"Event List"); }

    // The beeps the simulated board has sounded.
    static int Beeps()
    {
        // The count is the number after the six characters of "beeps=". An answer without that
        // field gives -1, so waits such as Beeps() >= expected never pass on it.
        const std::string answer = Sim("get beeper");
        const size_t at = answer.find("beeps=");
        return at == std::string::npos ? -1 : std::stoi(answer.substr(at + 6));
    }

    // Red pixels in the line of text that starts at (40, top).
    static int RedLine(Gdiplus::Bitmap& frame, int top) { return CountPixels(frame, 40, top, 540, top + 26, kRed); }
    // The right end of that line's red pixels (0 when it has none): tells the texts apart.
    static int RedLineEnd(Gdiplus::Bitmap& frame, int top)
    {
        // Scans one column at a time from x 539 leftwards, so the first red column found is the
        // text's right end. The span, x 40 to 539, is the same one RedLine counts.
        for (int x = 539; x >= 40; --x)
            if (CountPixels(frame, x, top, x + 1, top + 26, kRed) > 0)
                return x;
        return 0;
    }
    // Where the text ends when it is the only alarm.
    int EndAlone(CStatusText& alarm, const wchar_t* text)
    {
        // Only this alarm is set while the frame is composed, so its end is measured on the first
        // line (top 180). Clearing it afterwards leaves the global empty for the next measure and
        // for the test itself.
        alarm.Set(text);
        const int end = RedLineEnd(*m_main.Compose(), 180);
        alarm.Clear();
        return end;
    }
};

}  // namespace

TEST_F(SetupPagesTest, SetupControlsStandWherePicturesPutThem)
{
    CBeepPage* page = OpenSetup();
    struct Control {
        UINT id;
        RECT rect;
        const wchar_t* text;
        const wchar_t* tip;
    } controls[] = {
        {1501, {60, 97, 272, 260}, L"", L"Beep Switch"},
        {1502, {312, 97, 515, 168}, L"Save", L"Save All Info"},
        {1503, {312, 188, 515, 259}, L"Load", L"Load Info what you saved"},
        {1504, {312, 279, 436, 303}, L"Auto Setting", L"Auto Login And Load Info"},
        {1505, {112, 279, 236, 303}, L"RecordInfo", L"Recond HWM info."},
    };
    const std::vector<std::pair<HWND, std::wstring>> tips = ToolTexts();
    // Each control is checked by its position on the page, its visibility, its text and its
    // tooltip. The tooltip is matched by the control's window handle, not by its order in the
    // listing.
    for (const Control& c : controls) {
        ASSERT_NE(Item(c.id), nullptr) << c.id;
        const RECT r = PageRect(c.id);
        EXPECT_EQ(r.left, c.rect.left) << c.id;
        EXPECT_EQ(r.top, c.rect.top) << c.id;
        EXPECT_EQ(r.right, c.rect.right) << c.id;
        EXPECT_EQ(r.bottom, c.rect.bottom) << c.id;
        EXPECT_TRUE(Item(c.id)->IsWindowVisible()) << c.id;
        wchar_t text[64] = {};
        ::GetWindowTextW(*Item(c.id), text, 64);
        EXPECT_STREQ(text, c.text) << c.id;
        const HWND control = *Item(c.id);
        const auto tip = std::find_if(tips.begin(), tips.end(), [&](const auto& t) { return t.first == control; });
        ASSERT_NE(tip, tips.end()) << c.id;
        EXPECT_EQ(tip->second, c.tip) << c.id;
    }
    // The tooltip's own count and the listed tools are both five, one for each of the five
    // controls, so no control has a second tool.
    EXPECT_EQ(page->m_pToolTip->GetToolCount(), 5);
    EXPECT_EQ(tips.size(), 5u) << "one tool for each control";
    EXPECT_TRUE(page->m_btnSave.m_bPageHosted);
    EXPECT_EQ(page->m_btnSave.m_fTextY, 20);
    EXPECT_FALSE(page->m_chkRecordInfo.m_bAbsolute);
    // The Beep Switch starts unchecked and has checked and unchecked images of its own. Auto
    // Setting uses the shared unchecked picture.
    EXPECT_EQ(page->m_chkBeepSwitch.m_pImgCurrent, page->m_chkBeepSwitch.m_pImgUnchecked);
    EXPECT_NE(page->m_chkBeepSwitch.m_pImgChecked, page->m_chkBeepSwitch.m_pImgUnchecked);
    EXPECT_EQ(page->m_chkAutoSetting.m_pImgUnchecked, g_pImgUnchecked);
    EXPECT_FALSE(PollTimerRuns()) << "no beeper until the switch is on";
}

TEST_F(SetupPagesTest, SaveAndLoadButtonsAskTheMainWindow)
{
    OpenSetup();
    // After each click only that button's request is counted: Save adds one WM_SAVE_SETTINGS and
    // Load one WM_LOAD_SETTINGS, and neither sends the other's.
    Item(1502)->SendMessage(BM_CLICK);
    EXPECT_EQ(m_main.Received(WM_SAVE_SETTINGS).size(), 1u);
    EXPECT_TRUE(m_main.Received(WM_LOAD_SETTINGS).empty());
    Item(1503)->SendMessage(BM_CLICK);
    EXPECT_EQ(m_main.Received(WM_SAVE_SETTINGS).size(), 1u);
    EXPECT_EQ(m_main.Received(WM_LOAD_SETTINGS).size(), 1u);
}

TEST_F(SetupPagesTest, BeepSwitchRunsThePagesTimerUntilTheWindowCloses)
{
    CBeepPage* page = OpenSetup();
    // Checking the box swaps in the checked image, starts the poll timer and asks the main window
    // for a layer paint. The second click stops the timer.
    Item(1501)->SendMessage(BM_CLICK);
    EXPECT_TRUE(page->m_chkBeepSwitch.m_bChecked);
    EXPECT_EQ(page->m_chkBeepSwitch.m_pImgCurrent, page->m_chkBeepSwitch.m_pImgChecked);
    EXPECT_TRUE(PollTimerRuns());
    EXPECT_FALSE(m_main.Received(WM_LAYER_PAINT).empty());
    Item(1501)->SendMessage(BM_CLICK);
    EXPECT_FALSE(PollTimerRuns());

    // The switch is turned on again so that WM_CLOSE has a running timer to stop. The page's
    // handle is still set afterwards, so the timer is stopped while the window exists.
    Item(1501)->SendMessage(BM_CLICK);
    page->SendMessage(WM_CLOSE);
    ASSERT_NE(page->m_hWnd, nullptr);
    EXPECT_FALSE(PollTimerRuns()) << "stopped before the window goes";
}

TEST_F(SetupPagesTest, LoadedBitsShowInTheBoxesAndStartTheBeeper)
{
    CBeepPage* page = OpenSetup();
    // "13" is 1 + 4 + 8: Auto Setting, RecordInfo (logging on) and the Beep Switch. The Beep
    // Switch takes its checked image and starts the timer.
    CSettingsFile(g_szIniPath).Write(CSettingsFile::kSetup, CSettingsFile::kValue, L"13");
    page->LoadSettings();
    EXPECT_TRUE(page->m_chkAutoSetting.m_bChecked);
    EXPECT_EQ(page->m_chkAutoSetting.m_pImgCurrent, g_pImgChecked);
    EXPECT_TRUE(page->m_chkRecordInfo.m_bChecked);
    EXPECT_NE(g_bLogEnabled.load(), 0);
    EXPECT_EQ(page->m_chkBeepSwitch.m_pImgCurrent, page->m_chkBeepSwitch.m_pImgChecked);
    EXPECT_TRUE(PollTimerRuns());

    // Saved again as loaded, with the remote bit clear on a local connection.
    page->SaveSettings();
    EXPECT_EQ(CSettingsFile(g_szIniPath).Read(CSettingsFile::kSetup, CSettingsFile::kValue), L"13");
}

TEST_F(SetupPagesTest, EventListShowsOnlyTheAlarmsSetInTheirOrder)
{
    OpenEventList();
    auto frame = m_main.Compose();
    // The alarm lines start at tops 180, 210 and 240, 30 pixels apart. The composed frame has no
    // red on any of them before an alarm is set.
    for (int top : {180, 210, 240})
        EXPECT_EQ(RedLine(*frame, top), 0) << "no alarm yet: " << top;

    const wchar_t temp[] = L"Temperature Abnormal 14:03:25 Tue,Mar 05,2024";
    const wchar_t fan[] = L"FanSpeed Abnormal 14:03:30 Tue,Mar 05,2024";
    const wchar_t wdt[] = L"WTD Start Work AT 14:05:00 Tue,Mar 05,2024 and so on";
    // Each text is first measured alone. Its right end is then the only mark that tells which text
    // a line shows, so the three ends must differ.
    const int ends[] = {EndAlone(g_szTempAlarm, temp), EndAlone(g_szFanAlarm, fan), EndAlone(g_szWdtStart, wdt)};
    ASSERT_TRUE(ends[0] != ends[1] && ends[1] != ends[2] && ends[0] != ends[2]) << "texts of different widths";

    // Only a fan alarm: it takes the first line.
    g_szFanAlarm.Set(fan);
    frame = m_main.Compose();
    EXPECT_EQ(RedLineEnd(*frame, 180), ends[1]);
    EXPECT_EQ(RedLine(*frame, 210), 0);

    // All three: temperature, fan, watchdog, 30 pixels apart.
    g_szTempAlarm.Set(temp);
    g_szWdtStart.Set(wdt);
    frame = m_main.Compose();
    EXPECT_EQ(RedLineEnd(*frame, 180), ends[0]);
    EXPECT_EQ(RedLineEnd(*frame, 210), ends[1]);
    EXPECT_EQ(RedLineEnd(*frame, 240), ends[2]);
    EXPECT_EQ(RedLine(*frame, 270), 0);
    EXPECT_EQ(CountPixels(*frame, 0, 180, 40, 270, kRed), 0) << "the texts begin at x 40";
}

TEST_F(SetupPagesTest, TimerTickWakesTheWorkerForOneBeepPerTick)
{
    OpenSetup();
    Item(1501)->SendMessage(BM_CLICK);
    ASSERT_TRUE(PollTimerRuns());   // now at a minute: only the ticks sent here count
    int expected = 0;
    // Each flag value (bit 1, bit 2 or both) gives one beep for each tick. The worker beeps
    // asynchronously, so each step waits for its beep before sending the next tick.
    for (uint32_t flags : {1u, 2u, 3u}) {
        g_nAlarmFlags = flags;
        m_page->SendMessage(WM_TIMER, Cpage::kPollTimer);
        ++expected;
        EXPECT_TRUE(PollUntil([&] { return Beeps() >= expected; })) << flags;
    }
    EXPECT_EQ(Beeps(), expected);
    EXPECT_TRUE(m_main.Received(WM_CONNECTION_LOST).empty());
}

TEST_F(SetupPagesTest, LostBeepStopsTheBeeperBeforeTheMainWindowHearsAndBeepsAgainOnceTheBoardAnswers)
{
    CBeepPage* page = OpenSetup();
    Item(1501)->SendMessage(BM_CLICK);
    ASSERT_TRUE(PollTimerRuns());
    m_main.ClearReceived();
    // timerRan starts true, so a handler that never ran still fails the check below.
    bool timerRan = true;
    size_t paintsBefore = 0;
    // Runs when the main window hears of the loss. It records whether the timer runs and how many
    // paints were asked for at that moment, which shows the order: frame first, timer stopped,
    // main window last.
    m_main.m_onConnectionLost = [&] {
        timerRan = PollTimerRuns();
        paintsBefore = m_main.Received(WM_LAYER_PAINT).size();
    };
    // A single beep call failing with an RPC error. The tick reports a lost connection while the
    // connected flag stays set.
    Sim("fault execmethod BIOSBEEP hr=RPC_S_SERVER_UNAVAILABLE times=1");
    g_nAlarmFlags = 1;
    m_page->SendMessage(WM_TIMER, Cpage::kPollTimer);
    ASSERT_TRUE(PumpUntil([&] { return !m_main.Received(WM_CONNECTION_LOST).empty(); }));
    m_main.m_onConnectionLost = nullptr;

    EXPECT_EQ(m_main.Received(WM_CONNECTION_LOST)[0].status, L"Server is OFF Line");
    ASSERT_EQ(paintsBefore, 1u) << "the frame is asked for first";
    EXPECT_EQ(m_main.Received(WM_LAYER_PAINT)[0].status, L"Server is OFF Line");
    EXPECT_FALSE(timerRan) << "the timer is stopped before the main window hears";
    EXPECT_TRUE(page->m_chkBeepSwitch.m_bChecked);
    EXPECT_TRUE(g_WmiMethod.IsConnected());

    // Every other call still reaches the board, so no reconnection follows: the beeper goes on
    // by itself, the alarm still raised.
    ASSERT_TRUE(PollUntil([&] { return PollTimerRuns(); })) << "the timer runs again";
    // Once the timer runs again, a hand-sent tick beeps again. The count of WM_CONNECTION_LOST
    // stays at one.
    const int before = Beeps();
    m_page->SendMessage(WM_TIMER, Cpage::kPollTimer);
    EXPECT_TRUE(PollUntil([&] { return Beeps() > before; }));
    EXPECT_EQ(m_main.Received(WM_CONNECTION_LOST).size(), 1u);
}
