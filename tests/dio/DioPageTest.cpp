// The DIO page as a real window on a stand-in main window, over the simulated board: start-up,
// the pin boxes, clicks on them, the worker's repaint requests, the lost connection and the
// drawn lamps and toggles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>

#include "../pages/PageTestBed.h"
#include "CDioPage.h"
#include "StatusText.h"
#include "WindowMessages.h"
#include "WmiMethod.h"

using WMIACCESS::g_WmiMethod;

namespace {

const Gdiplus::ARGB kText = 0xFF009FB9;

// A pixel of a picture as it draws.
Gdiplus::ARGB PicturePixel(Gdiplus::Image* image, int x, int y)
{
    Gdiplus::Bitmap copy(static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()), PixelFormat32bppARGB);
    {
        Gdiplus::Graphics g(&copy);
        g.DrawImage(image, 0, 0, static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()));
    }
    Gdiplus::Color c;
    copy.GetPixel(x, y, &c);
    return c.GetValue();
}

class DioPageTest : public PageWindowTest {
protected:
    // The page on the board; its 50 ms timer is stopped before it ticks: the test ticks the
    // worker.
    CDioPage* Open()
    {
        CDioPage* page = OpenPage<CDioPage>(4, L"DIO", true);
        if (page)
            ::KillTimer(*page, Cpage::kPollTimer);
        return page;
    }

    CMyCheckBox* Box(UINT id) { return static_cast<CMyCheckBox*>(Item(id)); }

    static long SetDioCalls() { return std::atol(Sim("journal count step=execmethod target=SetDIO").c_str()); }

    static std::string BoardOutputs()
    {
        const std::string dio = Sim("get dio");
        const size_t at = dio.find("outputs=");
        return dio.substr(at + 8, dio.find(' ', at) - at - 8);
    }

    size_t PollRepaints()
    {
        size_t n = 0;
        for (const CRecordedMessage& m : m_main.Received(WM_LAYER_PAINT))
            n += m.wParam == kPollRepaint ? 1 : 0;
        return n;
    }

    // One tick whose read asks for a frame.
    void TickRepainting()
    {
        const size_t before = PollRepaints();
        ::SetEvent(m_page->m_hTickEvent);
        ASSERT_TRUE(PumpUntil([&] { return PollRepaints() > before; }));
    }

    // One tick, served until its read reached the board.
    void TickRead()
    {
        const long before = SetDioCalls();
        ::SetEvent(m_page->m_hTickEvent);
        ASSERT_TRUE(PollUntil([&] { return SetDioCalls() > before; }));
    }
};

}  // namespace

TEST_F(DioPageTest, StartUpCreatesTheBoxesFromTheFirstRead)
{
    CDioPage* page = Open();
    ASSERT_NE(page, nullptr);
    for (int slot = 1; slot <= 7; ++slot)
        EXPECT_NE(page->m_pImages[slot], nullptr) << slot;
    EXPECT_EQ(page->m_pImages[0], nullptr) << "no page icon";

    for (UINT id = 1500; id < 1516; ++id) {
        CMyCheckBox* box = Box(id);
        ASSERT_NE(box, nullptr) << id;
        EXPECT_EQ(box, page->m_pPins[id - 1500]);
        EXPECT_EQ((box->GetStyle() & WS_GROUP) != 0, id < 1508) << "inputs are read-only " << id;
    }
    EXPECT_EQ(Box(1516), nullptr);
    EXPECT_EQ(page->m_pPins[16], nullptr);

    RECT r = PageRect(1503);
    EXPECT_EQ(r.left, 30 + 180 + 19);
    EXPECT_EQ(r.top, 94);
    EXPECT_EQ(r.right - r.left, 22);
    r = PageRect(1513);
    EXPECT_EQ(r.left, 30 + 300 + 19);
    EXPECT_EQ(r.top, 258);

    // Inputs 0xA5, outputs 0x0F, shown by the boxes from the start.
    const int expected[16] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0};
    for (int e = 0; e < 16; ++e)
        EXPECT_EQ(page->m_pPins[e]->m_bChecked, expected[e]) << e;
    EXPECT_NE(page->m_hThread, nullptr);
}

TEST_F(DioPageTest, ClicksSwitchTheOutputLines)
{
    Sim("board dio outputs=0");
    CDioPage* page = Open();
    ASSERT_NE(page, nullptr);
    Box(1510)->SendMessage(BM_CLICK);
    EXPECT_EQ(BoardOutputs(), "0x00000004");
    EXPECT_TRUE(Box(1510)->m_bChecked);
    EXPECT_EQ(m_main.Received(WM_LAYER_PAINT).size(), 1u);
    m_main.Compose();
    EXPECT_TRUE(Box(1510)->m_bChecked);

    Box(1510)->SendMessage(BM_CLICK);
    EXPECT_EQ(BoardOutputs(), "0x00000000");
    EXPECT_FALSE(Box(1510)->m_bChecked);

    // An input box does not toggle; the outputs are written as they are.
    const long calls = SetDioCalls();
    Box(1500)->SendMessage(BM_CLICK);
    EXPECT_TRUE(Box(1500)->m_bChecked);
    EXPECT_EQ(SetDioCalls(), calls + 1);
    EXPECT_EQ(BoardOutputs(), "0x00000000");
}

TEST_F(DioPageTest, FailedWriteShowsTheLineAsItWas)
{
    Sim("board dio outputs=0");
    CDioPage* page = Open();
    ASSERT_NE(page, nullptr);
    // Every SetDIO fails until the click is done: a read of the worker still under way from the
    // start-up tick would otherwise take a one-shot fault meant for the write.
    Sim("fault execmethod SetDIO hr=WBEM_E_FAILED");
    Box(1510)->SendMessage(BM_CLICK);
    Sim("faults clear");
    EXPECT_EQ(BoardOutputs(), "0x00000000");
    EXPECT_TRUE(m_main.Received(WM_CONNECTION_LOST).empty());
    // The frame the page asked for shows the box as the last read left it.
    ASSERT_EQ(m_main.Received(WM_LAYER_PAINT).size(), 1u);
    auto frame = m_main.Compose();
    EXPECT_FALSE(Box(1510)->m_bChecked);
    const int x = 14 + 30 + 120 + 19 + 11, y = 86 + 258 + 11;
    EXPECT_EQ(PixelAt(*frame, x, y), PicturePixel(page->m_pImages[CDioPage::kToggleOff], 11, 11));
}

TEST_F(DioPageTest, WorkerAsksForAFrameOnlyWhenTheLinesChangedWhileShown)
{
    CDioPage* page = Open();
    ASSERT_NE(page, nullptr);
    TickRepainting();   // the first read since the start-up
    EXPECT_EQ(PollRepaints(), 1u);

    // No change: no frame. The next tick's change gives exactly one more.
    TickRead();
    Sim("board dio inputs=0xA4");
    TickRepainting();
    EXPECT_EQ(PollRepaints(), 2u);
    EXPECT_EQ(page->Pins().PinState() & 0xFF, 0xA4u);

    // Hidden: the change is read but not shown; the first tick after showing shows it.
    page->ShowWindow(SW_HIDE);
    Sim("board dio inputs=0xA5");
    TickRead();
    // The read reached the board; the worker takes its answer in right after.
    EXPECT_TRUE(PollUntil([&] { return (page->Pins().PinState() & 0xFF) == 0xA5u; }));
    page->ShowWindow(SW_SHOW);
    TickRepainting();
    EXPECT_EQ(PollRepaints(), 3u);
}

TEST_F(DioPageTest, LostConnectionStopsReadingUntilRestarted)
{
    CDioPage* page = Open();
    ASSERT_NE(page, nullptr);
    // The real 50 ms timer. The start-up gave the worker no tick, so every read from here on
    // took its count of timer starts after this start, and its loss stops the timer (a read
    // that took it before would keep the timer, as a reconnection that ended meanwhile needs).
    page->StartPolling();

    Sim("fault execmethod SetDIO hr=RPC_S_CALL_FAILED times=1");
    ASSERT_TRUE(PumpUntil([&] { return !m_main.Received(WM_CONNECTION_LOST).empty(); }));
    const auto lost = m_main.Received(WM_CONNECTION_LOST);
    EXPECT_EQ(lost[0].status, L"Server is OFF Line");
    EXPECT_EQ(g_szStatus.Get(), L"Server is OFF Line");
    // The worker has the page's thread stop the timer right after it told the main window.
    EXPECT_TRUE(PollUntil([&] { return !PollTimerRuns(); }));

    // The main window reconnects and restarts the reads: the next one clears the text.
    ASSERT_EQ(g_WmiMethod.Connect(L"", L"", L""), WMI_OK);
    page->StartPolling();
    ASSERT_TRUE(PollUntil([] { return g_szStatus.IsEmpty(); }));
    EXPECT_TRUE(PollTimerRuns());
}

// A reconnection may end while a read is under way: its restart of the reads comes before the
// read fails on the lost connection, and that restarted timer stays.
TEST_F(DioPageTest, ReadsRestartedWhileAReadRunsKeepTheirTimer)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PollLosingTheConnectionAfterARestart("SetDIO"));
    EXPECT_EQ(m_main.Received(WM_CONNECTION_LOST).size(), 1u);
    EXPECT_TRUE(PollTimerRuns());
}

TEST_F(DioPageTest, FrameShowsEveryLineWithItsLampAndToggle)
{
    CDioPage* page = Open();
    ASSERT_NE(page, nullptr);
    auto frame = m_main.Compose();
    const Gdiplus::ARGB lamp[2] = {PicturePixel(page->m_pImages[CDioPage::kLampOff], 9, 9),
                                   PicturePixel(page->m_pImages[CDioPage::kLampOn], 9, 9)};
    const Gdiplus::ARGB toggle[2] = {PicturePixel(page->m_pImages[CDioPage::kToggleOff], 11, 11),
                                     PicturePixel(page->m_pImages[CDioPage::kToggleOn], 11, 11)};
    ASSERT_NE(lamp[0], lamp[1]);
    ASSERT_NE(toggle[0], toggle[1]);
    const unsigned levels[2] = {0xA5, 0x0F};
    for (int row = 0; row < 2; ++row) {
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE("row " + std::to_string(row) + " line " + std::to_string(k));
            const int on = (levels[row] >> k) & 1;
            const int x = 44 + 60 * k + 19;
            EXPECT_EQ(PixelAt(*frame, x + 9, 216 + 164 * row + 9), lamp[on]);
            EXPECT_EQ(PixelAt(*frame, x + 11, 180 + 164 * row + 11), toggle[on]);
            // The line number above the toggle.
            EXPECT_GT(CountPixels(*frame, 43 + 60 * k, 150 + 164 * row, 103 + 60 * k, 172 + 164 * row, kText), 5);
        }
    }
    // "Input Pin" and "Output Pin" right of the title icons.
    EXPECT_GT(CountPixels(*frame, 85, 102, 185, 124, kText), 20);
    EXPECT_GT(CountPixels(*frame, 85, 266, 195, 288, kText), 20);
}

TEST_F(DioPageTest, WithoutInputsTheInputRowIsEmpty)
{
    Sim("board dio present in=0 out=4 outputs=0x5");
    CDioPage* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Box(1504), nullptr);
    auto frame = m_main.Compose();
    const Gdiplus::ARGB lampOn = PicturePixel(page->m_pImages[CDioPage::kLampOn], 9, 9);
    const Gdiplus::ARGB lampOff = PicturePixel(page->m_pImages[CDioPage::kLampOff], 9, 9);
    // The input row keeps its icon, panel and caption but shows no number, toggle or lamp.
    EXPECT_GT(CountPixels(*frame, 85, 102, 185, 124, kText), 20);
    EXPECT_EQ(CountPixels(*frame, 44, 140, 526, 240, kText), 0);
    EXPECT_EQ(CountPixels(*frame, 44, 140, 526, 240, lampOn) + CountPixels(*frame, 44, 140, 526, 240, lampOff), 0);
    // Four outputs in 120-pixel slots, 0 and 2 high.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(PixelAt(*frame, 44 + 120 * k + 49 + 9, 380 + 9), k % 2 ? lampOff : lampOn) << k;
}

TEST_F(DioPageTest, AbsentWithoutDigitalLines)
{
    Sim("board dio absent");
    EXPECT_EQ(Open(), nullptr);
}
