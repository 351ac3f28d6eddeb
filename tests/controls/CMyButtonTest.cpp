/*
 * Tests the skinned button through the shared controls fixture. Each test fills the button's look
 * fields directly, creates it on the main window or on the page, and drives it with window
 * messages. It then checks three things: pixels of a freshly composed frame, the main window's
 * count of layer paints, and the messages the parent recorded. Look gives every button the same
 * font, caption colours and solid pictures, so one pixel's colour tells which state was drawn.
 * CaptionOnly removes the pictures so that only caption pixels can carry the caption colour.
 */
#include "CMyButton.h"

#include "ControlsFixture.h"
#include "SkinControl.h"
#include "WindowMessages.h"

namespace {

// Opaque pure colours for the normal and hover pictures, so that a single pixel tells which
// picture is on screen.
const Gdiplus::ARGB kRed = 0xFFFF0000;
const Gdiplus::ARGB kGreen = 0xFF00FF00;
// The caption colour of Look (0xAABBGGRR 0xFF9F8923), as it is drawn.
const Gdiplus::ARGB kCaption = 0xFF23899F;

class ButtonTest : public ControlsTest {
protected:
    // Current colour and picture start at the normal ones, as for a button not under the mouse;
    // the hover tests expect the handlers to swap both and swap them back.
    void Look(CMyButton& b) {
        b.m_strFontName = L"Arial";
        b.m_fFontSize = 12;
        b.m_crNormal = 0xFF9F8923;   // 0xAABBGGRR
        b.m_crHover = 0xFF0000FF;
        b.m_crCurrent = b.m_crNormal;
        b.m_pImgNormal = m_normal.get();
        b.m_pImgHover = m_hover.get();
        b.m_pImgCurrent = m_normal.get();
    }
    // No pictures: only the caption draws.
    void CaptionOnly(CMyButton& b) {
        Look(b);
        // The chained assignment clears all three picture pointers, so nothing covers the caption.
        b.m_pImgNormal = b.m_pImgHover = b.m_pImgCurrent = nullptr;
    }
    // Composes a new frame on every call, so it reflects the state after the last message sent.
    // The midpoint is in main-window coordinates, e.g. (120, 50) for {100, 40, 140, 60}, so it
    // only fits buttons hosted by the main window.
    Gdiplus::ARGB Centre(const RECT& r) {
        auto frame = m_main.Compose();
        return PixelAt(*frame, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    // The size of the buttons' rectangles, so that every pixel keeps its colour.
    std::unique_ptr<Gdiplus::Bitmap> m_normal = MakeSolidPicture(40, 20, kRed);
    // Both pictures match the 40 x 20 rectangles, so stretching them keeps every pixel's colour
    // exactly.
    std::unique_ptr<Gdiplus::Bitmap> m_hover = MakeSolidPicture(40, 20, kGreen);
};

// Red and blue bytes swap and alpha stays. 0xFF9F8923 becomes 0xFF23899F; the 0x80 alpha of the
// second case survives; white is the same either way round.
TEST(SkinColour, StoredColoursDrawAsArgb) {
    EXPECT_EQ(0xFF23899Fu, ArgbFromStored(0xFF9F8923));
    EXPECT_EQ(0x80FF0000u, ArgbFromStored(0x800000FF));
    EXPECT_EQ(0xFFFFFFFFu, ArgbFromStored(0xFFFFFFFF));
}

// Of the trailing numbers, the third is the caption's text y and the last is 0 for a main-window
// button and 1 for a page-hosted one, as the other tests here use them.
TEST_F(ButtonTest, HoverAppliesOnceAndLeavingRestoresTheNormalLook) {
    CMyButton button;
    Look(button);
    RECT r = {100, 40, 140, 60};
    ASSERT_TRUE(button.Create(L"", WS_VISIBLE, r, &m_main, 1002, 0, 0, 0));
    EXPECT_EQ(kRed, Centre(r));   // picture stretched over the whole rectangle

    // The real cursor is put on the button as well, so the synthetic moves below match where the
    // mouse actually is.
    POINT at = CentreOf(button);
    ::SetCursorPos(at.x, at.y);
    const int before = m_main.LayerPaints();
    // Three moves inside the button, yet only one layer paint is expected: only the first move
    // changes the look.
    for (int i = 0; i < 3; ++i) button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5 + i, 5));
    EXPECT_EQ(before + 1, m_main.LayerPaints());
    EXPECT_TRUE(button.m_bHover);
    EXPECT_EQ(button.m_crHover, button.m_crCurrent);
    EXPECT_EQ(kGreen, Centre(r));

    // Leaving asks for exactly one more frame and puts both the colour and the picture back to
    // normal.
    button.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(before + 2, m_main.LayerPaints());
    EXPECT_FALSE(button.m_bHover);
    EXPECT_EQ(button.m_crNormal, button.m_crCurrent);
    EXPECT_EQ(kRed, Centre(r));
}

TEST_F(ButtonTest, SelectedButtonKeepsTheHoverLookWhenTheMouseLeaves) {
    CMyButton button;
    Look(button);
    RECT r = {100, 40, 140, 60};
    ASSERT_TRUE(button.Create(L"", WS_VISIBLE, r, &m_main, 1007, 0, 0, 0));
    // Selection is set before hovering, so the leave below has to keep the hover look for it.
    button.m_bSelected = TRUE;
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    button.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(button.m_bHover);
    EXPECT_EQ(kGreen, Centre(r));
    EXPECT_EQ(button.m_crHover, button.m_crCurrent);
}

// The hover changes the cursor of the window class, so a plain CButton created afterwards reports
// the hand as its class cursor too.
TEST_F(ButtonTest, FirstHoverShowsTheHandOverEveryButton) {
    CMyButton button;
    Look(button);
    ASSERT_TRUE(button.Create(L"", WS_VISIBLE, RECT{100, 40, 140, 60}, &m_main, 1002, 0, 0, 0));
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    CButton plain;
    ASSERT_TRUE(plain.Create(L"plain", 0, RECT{0, 0, 10, 10}, &m_main, 5));
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(::LoadCursorW(nullptr, IDC_HAND)),
              ::GetClassLongPtrW(plain, GCLP_HCURSOR));
}

// The fixture puts the page at (14, 86), so the button spans x 24 to 64 and y 96 to 116 in the
// frame, with its centre at (44, 106). Exactly 40 * 20 red pixels proves it is drawn once, and not
// also at its unshifted place.
TEST_F(ButtonTest, PageHostedButtonDrawsWithThePageOffset) {
    CMyButton button;
    Look(button);
    RECT r = {10, 10, 50, 30};
    ASSERT_TRUE(button.Create(L"", WS_VISIBLE, r, &m_page, 1500, 0, 0, 1));
    auto frame = m_main.Compose();
    EXPECT_EQ(kRed, PixelAt(*frame, 14 + 30, 86 + 20));
    EXPECT_EQ(40 * 20, CountPixels(*frame, 0, 0, CTestMainWnd::kWidth, CTestMainWnd::kHeight, kRed));
}

TEST_F(ButtonTest, CaptionIsDrawnInTheConvertedColourInsideItsBox) {
    // A main-window button's text y is absolute.
    CMyButton button;
    // The caption box runs from the text y 62 down to the button's bottom at 90.
    CaptionOnly(button);
    ASSERT_TRUE(button.Create(L"TEMP", WS_VISIBLE, RECT{100, 40, 160, 90}, &m_main, 1007, 0, 62, 0));
    auto frame = m_main.Compose();
    EXPECT_GT(CountPixels(*frame, 100, 62, 160, 90, kCaption), 0);
    EXPECT_EQ(0, CountPixels(*frame, 0, 0, CTestMainWnd::kWidth, 62, kCaption));
    // The stored 0xAABBGGRR value must never reach the screen unconverted.
    EXPECT_EQ(0, CountPixels(*frame, 0, 0, CTestMainWnd::kWidth, CTestMainWnd::kHeight, 0xFF9F8923));
    // Centred across the whole width.
    EXPECT_GT(CountPixels(*frame, 100, 62, 130, 90, kCaption), 0);
    // Pixels on both sides of x 130, the middle of 100..160, show that the text is centred across
    // the full width.
    EXPECT_GT(CountPixels(*frame, 130, 62, 160, 90, kCaption), 0);

    // Hovering switches the caption to m_crHover, stored as 0xFF0000FF, which draws as 0xFFFF0000;
    // no pixel of the normal caption colour may remain.
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    frame = m_main.Compose();
    EXPECT_EQ(0, CountPixels(*frame, 100, 40, 160, 90, kCaption));
    EXPECT_GT(CountPixels(*frame, 100, 62, 160, 90, 0xFFFF0000), 0);
}

// On a page the text y counts from the button's top: 86 + 10 + 20 puts the caption's top at 116.
// The box spans x 24 to 104 and ends at the button bottom, 86 + 60 = 146.
TEST_F(ButtonTest, PageHostedCaptionStartsTextYBelowTheTop) {
    CMyButton button;
    CaptionOnly(button);
    ASSERT_TRUE(button.Create(L"Set", WS_VISIBLE, RECT{10, 10, 90, 60}, &m_page, 1501, 0, 20, 1));
    auto frame = m_main.Compose();
    EXPECT_EQ(0, CountPixels(*frame, 0, 0, CTestMainWnd::kWidth, 86 + 10 + 20, kCaption));
    EXPECT_GT(CountPixels(*frame, 24, 116, 104, 146, kCaption), 0);
}

TEST_F(ButtonTest, CaptionThatWrapsIsCutAtTheBottomOfItsBox) {
    // A page-bar button: 49 wide, its caption box from y 71 to its bottom at 86; "Smart Fan"
    // takes two lines there and only the first shows.
    CMyButton button;
    CaptionOnly(button);
    // The rectangle's bottom is 86, so any caption pixel from y 86 down would belong to the second
    // line.
    ASSERT_TRUE(button.Create(L"Smart Fan", WS_VISIBLE, RECT{300, 49, 349, 86}, &m_main, 1012, 0, 71, 0));
    auto frame = m_main.Compose();
    EXPECT_GT(CountPixels(*frame, 300, 71, 349, 86, kCaption), 0);
    EXPECT_EQ(0, CountPixels(*frame, 0, 86, CTestMainWnd::kWidth, CTestMainWnd::kHeight, kCaption));
}

TEST_F(ButtonTest, HiddenButtonDrawsNothing) {
    CMyButton button;
    Look(button);
    ASSERT_TRUE(button.Create(L"", WS_VISIBLE, RECT{100, 40, 140, 60}, &m_page, 1500, 0, 0, 1));
    // The button keeps WS_VISIBLE, but a hidden parent makes it not visible.
    m_page.ShowWindow(SW_HIDE);   // a parent hidden: the button is not visible
    button.SendMessage(WM_LAYER_PAINT);   // outside a pass as well
    auto frame = m_main.Compose();
    EXPECT_EQ(0, CountPixels(*frame, 0, 0, CTestMainWnd::kWidth, CTestMainWnd::kHeight, kRed));
}

// PumpPending delivers anything still queued before the recorded messages are read.
TEST_F(ButtonTest, ClickReachesTheParentAsACommand) {
    CMyButton button;
    Look(button);
    ASSERT_TRUE(button.Create(L"", WS_VISIBLE, RECT{100, 40, 140, 60}, &m_main, 1003, 0, 0, 0));
    button.SendMessage(BM_CLICK);
    PumpPending();
    auto commands = m_main.Received(WM_COMMAND);
    ASSERT_EQ(1u, commands.size());
    EXPECT_EQ(1003, LOWORD(commands[0].wParam));
    EXPECT_EQ(BN_CLICKED, HIWORD(commands[0].wParam));
}

TEST_F(ButtonTest, DoubleClickReachesTheParentAsTwoClicks) {
    CMyButton button;
    Look(button);
    ASSERT_TRUE(button.Create(L"", WS_VISIBLE, RECT{100, 40, 140, 60}, &m_main, 1003, 0, 0, 0));
    // Down, up, double click and up: the double-click press has to count as a second click.
    DoubleClick(button);
    auto commands = m_main.Received(WM_COMMAND);
    ASSERT_EQ(2u, commands.size());
    for (const CRecordedMessage& c : commands) {
        EXPECT_EQ(1003, LOWORD(c.wParam));
        EXPECT_EQ(BN_CLICKED, HIWORD(c.wParam));
        // lParam carries the button's own handle, as for a platform button's BN_CLICKED.
        EXPECT_EQ(reinterpret_cast<LPARAM>(button.m_hWnd), c.lParam);
    }
}

// With BS_NOTIFY, gaining the focus shows the hover look. The focus notifications that style
// produces stay with the button and never reach the parent as WM_COMMAND.
TEST_F(ButtonTest, WithTheNotifyStyleFocusDrivesTheHoverLook) {
    CMyButton button;
    Look(button);
    RECT r = {100, 40, 140, 60};
    ASSERT_TRUE(button.Create(L"", WS_VISIBLE | BS_NOTIFY, r, &m_main, 1002, 0, 0, 0));
    CMyButton other;
    Look(other);
    ASSERT_TRUE(other.Create(L"", WS_VISIBLE | BS_NOTIFY, RECT{200, 40, 240, 60}, &m_main, 1003, 0, 0, 0));

    button.SetFocus();
    PumpPending();
    EXPECT_TRUE(button.m_bHover);
    EXPECT_EQ(kGreen, Centre(r));
    EXPECT_TRUE(m_main.Received(WM_COMMAND).empty());   // consumed by the button

    // Focus leaving clears the hover look even while the mouse is still over the button.
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    // Moving the focus to the second button takes it from the first, whose hover look must go even
    // though the mouse has not left.
    other.SetFocus();
    PumpPending();
    EXPECT_FALSE(button.m_bHover);
    EXPECT_EQ(kRed, Centre(r));
}

}  // namespace
