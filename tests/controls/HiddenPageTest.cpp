// The controls of a page that the page bar has hidden: neither a hover nor a caret blink there
// asks the main window for a frame.
#include "CMyButton.h"
#include "CMyCheckBox.h"
#include "CMyEDIT.h"
#include "ControlsFixture.h"
#include "WindowMessages.h"

namespace {

class HiddenPageTest : public ControlsTest {
protected:
    // Received messages are cleared, so Paints counts only what follows.
    void Hide() {
        m_page.ShowWindow(SW_HIDE);
        PumpPending();
        m_main.ClearReceived();
    }
    void Show() {
        m_page.ShowWindow(SW_SHOW);
        PumpPending();
        m_main.ClearReceived();
    }
    // Frames the controls asked the main window for, by WM_LAYER_PAINT.
    size_t Paints() const { return m_main.Received(WM_LAYER_PAINT).size(); }
};

TEST_F(HiddenPageTest, AHoverThatEndsOnAHiddenPageAsksForNoFrame) {
    auto picture = MakeSolidPicture(24, 24, 0xFF00FF00);
    CMyButton button;
    button.m_pImgNormal = button.m_pImgHover = button.m_pImgCurrent = picture.get();
    ASSERT_TRUE(button.Create(L"", WS_VISIBLE, RECT{10, 10, 34, 34}, &m_page, 1001, 0, 0, 1));
    CMyCheckBox box;
    box.m_pImgCurrent = box.m_pImgUnchecked = box.m_pImgChecked = picture.get();
    box.m_pImgUncheckedHover = box.m_pImgCheckedHover = picture.get();
    ASSERT_TRUE(box.Create(L"", WS_VISIBLE, RECT{50, 10, 74, 34}, &m_page, 1002, 0));
    CMyEDIT edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE, RECT{90, 10, 171, 36}, &m_page, 1003, 1));
    CWnd* controls[] = {&button, &box, &edit};

    Hide();
    // Every control sees the mouse leave while its page is hidden, and none may ask for a frame.
    for (CWnd* control : controls) control->SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(0u, Paints());

    Show();
    for (CWnd* control : controls) control->SendMessage(WM_MOUSELEAVE);
    // Once the page shows, each of the three controls asks for one frame.
    EXPECT_EQ(3u, Paints()) << "a shown control's look change still asks for its frame";
}

TEST_F(HiddenPageTest, AFocusedEditBlinksOnlyWhileItsPageShows) {
    CMyEDIT edit;
    edit.m_strFontName = L"Arial";
    edit.m_fFontSize = 18;
    ASSERT_TRUE(edit.Create(WS_VISIBLE, RECT{90, 10, 171, 36}, &m_page, 1004, 1));
    edit.SetFocus();
    ASSERT_TRUE(edit.m_bFocused);

    Hide();
    // A tick on a hidden page asks for no frame, leaves the blink flag clear and stops the timer.
    edit.SendMessage(WM_TIMER, CMyEDIT::kCaretTimer);
    EXPECT_EQ(0u, Paints());
    EXPECT_FALSE(edit.m_bBlinkTick);
    EXPECT_FALSE(::KillTimer(edit, CMyEDIT::kCaretTimer)) << "a hidden edit's blinking stops";

    // The pass that shows the page again starts it anew.
    Show();
    // Composing a pass with the page shown restarts the caret timer.
    m_main.Compose();
    EXPECT_TRUE(::KillTimer(edit, CMyEDIT::kCaretTimer));
    edit.SendMessage(WM_TIMER, CMyEDIT::kCaretTimer);
    ASSERT_EQ(1u, Paints());
    // The request's wParam says that only the caret needs redrawing.
    EXPECT_EQ(kCaretRepaint, m_main.Received(WM_LAYER_PAINT)[0].wParam) << "only the caret changed";
    EXPECT_TRUE(edit.m_bBlinkTick);
    edit.DestroyWindow();
}

}  // namespace
