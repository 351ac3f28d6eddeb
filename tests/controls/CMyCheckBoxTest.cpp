/*
 * Tests the skinned check box with four solid 24 x 24 pictures, one per look: unchecked, checked
 * and the hover form of each. The pixel at a picture's centre therefore shows which look is drawn.
 * A click's effect is read from the WM_CHECK_CHANGED messages the parent records, which carry the
 * control id in wParam and the new state in lParam, and each test confirms that no WM_COMMAND
 * leaks through. The last tests check where the label goes and in which colour, for a box on the
 * page and one placed on the main window.
 */
#include "CMyCheckBox.h"

#include "ControlsFixture.h"
#include "WindowMessages.h"

namespace {

// Four distinct colours, so each look is told apart by one pixel.
const Gdiplus::ARGB kUnchecked = 0xFFFF0000;
const Gdiplus::ARGB kChecked = 0xFF00FF00;
const Gdiplus::ARGB kUncheckedHover = 0xFF0000FF;
const Gdiplus::ARGB kCheckedHover = 0xFFFFFF00;

class CheckBoxTest : public ControlsTest {
protected:
    // The current picture starts as the unchecked one, matching a new box that is unchecked and
    // not under the mouse.
    void Look(CMyCheckBox& box) {
        box.m_pImgUnchecked = m_pictures[0].get();
        box.m_pImgChecked = m_pictures[1].get();
        box.m_pImgUncheckedHover = m_pictures[2].get();
        box.m_pImgCheckedHover = m_pictures[3].get();
        box.m_pImgCurrent = m_pictures[0].get();
    }
    // The colour at the centre of the 24 x 24 picture drawn at (x, y).
    Gdiplus::ARGB Shown(int x, int y) {
        auto frame = m_main.Compose();
        return PixelAt(*frame, x + 12, y + 12);
    }

    std::unique_ptr<Gdiplus::Bitmap> m_pictures[4] = {
        MakeSolidPicture(24, 24, kUnchecked), MakeSolidPicture(24, 24, kChecked),
        MakeSolidPicture(24, 24, kUncheckedHover), MakeSolidPicture(24, 24, kCheckedHover)};
};

// Three clicks give the states 1, 0, 1, and the picture left on screen is the checked one.
TEST_F(CheckBoxTest, EveryClickTogglesAndReportsTheNewState) {
    CMyCheckBox box;
    Look(box);
    // The last argument is 1 for a box placed on the main window and 0 for one on the page, as the
    // label tests below show.
    ASSERT_TRUE(box.Create(L"", WS_VISIBLE, RECT{100, 40, 124, 64}, &m_main, 1500, 1));
    box.SendMessage(BM_CLICK);
    box.SendMessage(BM_CLICK);
    box.SendMessage(BM_CLICK);
    PumpPending();
    auto changes = m_main.Received(WM_CHECK_CHANGED);
    ASSERT_EQ(3u, changes.size());
    EXPECT_EQ(1500u, changes[0].wParam);
    EXPECT_EQ(1, changes[0].lParam);
    EXPECT_EQ(0, changes[1].lParam);
    EXPECT_EQ(1, changes[2].lParam);
    EXPECT_TRUE(m_main.Received(WM_COMMAND).empty());   // the box consumes its BN_CLICKED
    EXPECT_EQ(kChecked, Shown(100, 40));
}

TEST_F(CheckBoxTest, DoubleClickTogglesTwice) {
    CMyCheckBox box;
    Look(box);
    ASSERT_TRUE(box.Create(L"", WS_VISIBLE, RECT{100, 40, 124, 64}, &m_main, 1500, 1));
    DoubleClick(box);
    auto changes = m_main.Received(WM_CHECK_CHANGED);
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(1, changes[0].lParam);
    EXPECT_EQ(0, changes[1].lParam);
    EXPECT_EQ(1500u, changes[1].wParam);
    EXPECT_FALSE(box.m_bChecked);
    EXPECT_TRUE(m_main.Received(WM_COMMAND).empty());
    EXPECT_EQ(kUnchecked, Shown(100, 40));
}

// Each style makes the box read-only. A click still reports, but with the state it already had.
// The iteration clears what was received first, and destroys its box at the end, so each run
// counts only its own messages.
TEST_F(CheckBoxTest, ReadOnlyStylesReportTheUnchangedState) {
    for (DWORD readOnly : {static_cast<DWORD>(BS_RADIOBUTTON), static_cast<DWORD>(WS_GROUP)}) {
        SCOPED_TRACE(readOnly);
        m_main.ClearReceived();
        CMyCheckBox box;
        Look(box);
        ASSERT_TRUE(box.Create(L"", WS_VISIBLE | readOnly, RECT{100, 40, 124, 64}, &m_main, 1501, 1));
        // SetCheck changes the state without notifying, so the only change message recorded comes
        // from the click.
        box.SetCheck(1);
        box.SendMessage(BM_CLICK);
        PumpPending();
        auto changes = m_main.Received(WM_CHECK_CHANGED);
        ASSERT_EQ(1u, changes.size());
        EXPECT_EQ(1, changes[0].lParam);
        EXPECT_EQ(1, box.m_bChecked);
        EXPECT_EQ(kChecked, Shown(100, 40));
        box.DestroyWindow();
    }
}

TEST_F(CheckBoxTest, FourLooksFollowTheStateAndTheMouseWithoutNotifying) {
    CMyCheckBox box;
    Look(box);
    ASSERT_TRUE(box.Create(L"", WS_VISIBLE, RECT{100, 40, 124, 64}, &m_main, 1500, 1));
    EXPECT_EQ(kUnchecked, Shown(100, 40));

    POINT at = CentreOf(box);
    ::SetCursorPos(at.x, at.y);
    const int paints = m_main.LayerPaints();
    box.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    box.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(4, 3));
    // Two moves inside the box ask for a single frame, because only the first changes the look.
    EXPECT_EQ(paints + 1, m_main.LayerPaints());
    EXPECT_EQ(kUncheckedHover, Shown(100, 40));

    box.SetCheck(1);   // under the mouse: the checked-hover picture
    EXPECT_EQ(kCheckedHover, Shown(100, 40));
    box.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(kChecked, Shown(100, 40));
    box.SetCheck(0);
    EXPECT_EQ(kUnchecked, Shown(100, 40));
    box.SetCheck(2);   // any non-zero value shows checked
    EXPECT_EQ(kChecked, Shown(100, 40));

    // Hover changes and SetCheck calls never notify the parent.
    PumpPending();
    EXPECT_TRUE(m_main.Received(WM_CHECK_CHANGED).empty());
}

// With the page at (14, 86) the box's picture sits at (24, 96). The label then has the 100 pixels
// from x 48 to 148 to the right of the picture.
TEST_F(CheckBoxTest, PageBoxDrawsWithTheOffsetAndItsLabelInThePageColour) {
    CMyCheckBox box;
    Look(box);
    ASSERT_TRUE(box.Create(L"Alert", WS_VISIBLE, RECT{10, 10, 134, 34}, &m_page, 1502, 0));
    auto frame = m_main.Compose();
    EXPECT_EQ(kUnchecked, PixelAt(*frame, 24 + 12, 96 + 12));
    const Gdiplus::ARGB label = 0xFF009FB9;
    // The label is centred in the 100 pixels right of the picture.
    EXPECT_GT(CountPixels(*frame, 24 + 24, 96, 24 + 124, 96 + 24, label), 0);
    // The label is centred, so nothing of it lies left of 48 + 10 or right of 148.
    EXPECT_EQ(0, CountPixels(*frame, 0, 0, 24 + 24 + 10, CTestMainWnd::kHeight, label));
    EXPECT_EQ(0, CountPixels(*frame, 24 + 124, 0, CTestMainWnd::kWidth, CTestMainWnd::kHeight, label));
}

// The picture's centre is (112, 52); black label pixels lie right of the picture, in x 124 to 224,
// and none carry the page label colour.
TEST_F(CheckBoxTest, AbsoluteBoxDrawsItsLabelBlackWhereItStands) {
    CMyCheckBox box;
    Look(box);
    ASSERT_TRUE(box.Create(L"Remember", WS_VISIBLE, RECT{100, 40, 224, 64}, &m_main, 1503, 1));
    auto frame = m_main.Compose();
    EXPECT_EQ(kUnchecked, PixelAt(*frame, 112, 52));
    EXPECT_GT(CountPixels(*frame, 124, 40, 224, 64, 0xFF000000), 0);
    EXPECT_EQ(0, CountPixels(*frame, 0, 0, CTestMainWnd::kWidth, CTestMainWnd::kHeight, 0xFF009FB9));
}

}  // namespace
