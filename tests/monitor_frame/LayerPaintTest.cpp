#include <gtest/gtest.h>

#include <thread>

#include "RenderState.h"
#include "SharedPictures.h"
#include "StatusText.h"
#include "WemQorvDlg.h"
#include "WindowMessages.h"
#include "resource.h"

namespace {

// A child that records what it sees when asked to draw.
class CRecorder : public CWnd {
public:
    LRESULT OnLayerPaint(WPARAM, LPARAM) {
        ++m_calls;
        m_sawSurface = g_pGraphics != nullptr;
        return 0;
    }
    int m_calls = 0;
    bool m_sawSurface = false;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRecorder, CWnd)
    ON_MESSAGE(WM_LAYER_PAINT, OnLayerPaint)
END_MESSAGE_MAP()

// A child that owes a caret whenever it is drawn, as a focused edit does.
class CCaretOwner : public CWnd {
public:
    LRESULT OnLayerPaint(WPARAM, LPARAM) {
        ++m_draws;
        if (g_pCaretNotes) g_pCaretNotes->push_back(CaretNote{m_hWnd, RECT{20, 300, 23, 320}});
        return 0;
    }
    LRESULT OnLayerCaret(WPARAM, LPARAM) {
        ++m_carets;
        m_caretOnSurface = g_pGraphics != nullptr;
        return 0;
    }
    int m_draws = 0;
    int m_carets = 0;
    bool m_caretOnSurface = false;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCaretOwner, CWnd)
    ON_MESSAGE(WM_LAYER_PAINT, OnLayerPaint)
    ON_MESSAGE(WM_LAYER_CARET, OnLayerCaret)
END_MESSAGE_MAP()

// A child whose caret is really drawn, red, at a place it chooses; it notes that place
// only while it "has the focus".
class CRedCaret : public CWnd {
public:
    LRESULT OnLayerPaint(WPARAM, LPARAM) {
        if (g_pCaretNotes && m_focused) g_pCaretNotes->push_back(CaretNote{m_hWnd, m_place});
        return 0;
    }
    LRESULT OnLayerCaret(WPARAM, LPARAM) {
        if (!g_pGraphics) return 0;
        Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
        g_pGraphics->FillRectangle(&red, static_cast<INT>(m_place.left), static_cast<INT>(m_place.top),
                                   static_cast<INT>(m_place.right - m_place.left),
                                   static_cast<INT>(m_place.bottom - m_place.top));
        return 0;
    }
    RECT m_place = {0, 0, 0, 0};
    bool m_focused = true;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRedCaret, CWnd)
    ON_MESSAGE(WM_LAYER_PAINT, OnLayerPaint)
    ON_MESSAGE(WM_LAYER_CARET, OnLayerCaret)
END_MESSAGE_MAP()

// One main window for the suite: hiding a shown top-level window costs Wine a two-second
// wait for a window manager that a bare X server does not have.
class LayerPaintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadSharedPictures();
        s_dlg = new CWemQorvDlg;
        s_shown = new CRecorder;
        s_hidden = new CRecorder;
        s_caret = new CCaretOwner;
        ASSERT_TRUE(s_dlg->Create(IDD_QORVPLUS_DIALOG));
        RECT r = {10, 10, 60, 40};
        ASSERT_TRUE(s_shown->CreateEx(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, r, s_dlg, 1));
        ASSERT_TRUE(s_hidden->CreateEx(0, L"STATIC", L"", WS_CHILD, r, s_dlg, 2));
        RECT below = {10, 300, 60, 330};
        ASSERT_TRUE(s_caret->CreateEx(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, below, s_dlg, 3));
        s_dlg->ShowWindow(SW_SHOWNA);
    }
    static void TearDownTestSuite() {
        s_dlg->DestroyWindow();
        delete s_caret;
        delete s_hidden;
        delete s_shown;
        delete s_dlg;
        DeleteSharedPictures();
    }
    void SetUp() override {
        m_shown.m_calls = 0;
        m_hidden.m_calls = 0;
    }
    void TearDown() override { g_bClosing = 0; }

    static CWemQorvDlg* s_dlg;
    static CRecorder* s_shown;
    static CRecorder* s_hidden;
    static CCaretOwner* s_caret;
    CWemQorvDlg& m_dlg = *s_dlg;
    CRecorder& m_shown = *s_shown;
    CRecorder& m_hidden = *s_hidden;
};
CWemQorvDlg* LayerPaintTest::s_dlg = nullptr;
CRecorder* LayerPaintTest::s_shown = nullptr;
CRecorder* LayerPaintTest::s_hidden = nullptr;
CCaretOwner* LayerPaintTest::s_caret = nullptr;

TEST_F(LayerPaintTest, APassAsksEveryVisibleChildToDrawOnTheSharedSurface) {
    EXPECT_EQ(0, m_dlg.SendMessage(WM_LAYER_PAINT, 0, 0));
    EXPECT_EQ(1, m_shown.m_calls);
    EXPECT_TRUE(m_shown.m_sawSurface);
    EXPECT_EQ(0, m_hidden.m_calls);
    EXPECT_EQ(nullptr, g_pGraphics);   // only valid during the pass
    EXPECT_TRUE(m_dlg.GetExStyle() & WS_EX_LAYERED);

    // a poll's repaint request is the same
    EXPECT_EQ(0, m_dlg.SendMessage(WM_LAYER_PAINT, kPollRepaint, 0));
    EXPECT_EQ(2, m_shown.m_calls);
}

TEST_F(LayerPaintTest, NothingIsComposedOnceClosing) {
    g_bClosing = 1;
    EXPECT_EQ(1, m_dlg.SendMessage(WM_LAYER_PAINT, 0, 0));
    EXPECT_EQ(0, m_shown.m_calls);
}

TEST_F(LayerPaintTest, FromAnotherThreadTheUiThreadDoesTheWork) {
    HWND main = m_dlg.m_hWnd;
    LRESULT result = -1;
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([main, &result, done] {
        result = ::SendMessageW(main, WM_LAYER_PAINT, kPollRepaint, 0);
        ::SetEvent(done);
    });
    // serve the sent message here, as the modal loop does
    while (::MsgWaitForMultipleObjects(1, &done, FALSE, 10000, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    worker.join();
    ::CloseHandle(done);
    EXPECT_EQ(0, result);
    EXPECT_EQ(1, m_shown.m_calls);
}

TEST_F(LayerPaintTest, ACaretBlinkDrawsTheCaretsOverTheFrameShown) {
    CCaretOwner& owner = *s_caret;
    owner.m_draws = owner.m_carets = 0;
    m_dlg.SendMessage(WM_LAYER_PAINT, 0, 0);
    EXPECT_EQ(1, owner.m_draws);
    EXPECT_EQ(1, owner.m_carets) << "a whole pass draws the carets too";

    EXPECT_EQ(0, m_dlg.SendMessage(WM_LAYER_PAINT, kCaretRepaint, 0));
    EXPECT_EQ(1, m_shown.m_calls) << "nothing else is composed again";
    EXPECT_EQ(1, owner.m_draws);
    EXPECT_EQ(2, owner.m_carets);
    EXPECT_TRUE(owner.m_caretOnSurface);

    // Any other request composes everything again.
    m_dlg.SendMessage(WM_LAYER_PAINT, kPollRepaint, 0);
    EXPECT_EQ(2, m_shown.m_calls);
    EXPECT_EQ(3, owner.m_carets);

    // A blink after a new status text shows that text too.
    g_szStatus.Set(L"Server is OFF Line");
    m_dlg.SendMessage(WM_LAYER_PAINT, kCaretRepaint, 0);
    EXPECT_EQ(3, m_shown.m_calls);
    g_szStatus.Clear();

    // A caret owner that went out of sight draws no caret.
    m_dlg.SendMessage(WM_LAYER_PAINT, 0, 0);
    const int carets = owner.m_carets;
    owner.ShowWindow(SW_HIDE);
    m_dlg.SendMessage(WM_LAYER_PAINT, kCaretRepaint, 0);
    EXPECT_EQ(carets, owner.m_carets);
    owner.ShowWindow(SW_SHOW);
}

TEST_F(LayerPaintTest, APartOfTheFrameComposesOnlyTheChildrenThatReachIntoIt) {
    CCaretOwner& owner = *s_caret;
    m_dlg.SendMessage(WM_LAYER_PAINT, 0, 0);
    owner.m_draws = owner.m_carets = 0;
    m_shown.m_calls = 0;

    RECT overShown = {30, 20, 40, 30};
    EXPECT_EQ(0, m_dlg.SendMessage(WM_LAYER_PAINT, kPollRepaint, reinterpret_cast<LPARAM>(&overShown)));
    EXPECT_EQ(1, m_shown.m_calls);
    EXPECT_EQ(0, owner.m_draws);
    EXPECT_EQ(1, owner.m_carets) << "the caret of a child not drawn again is still drawn";
    EXPECT_EQ(nullptr, g_pDirtyRect);

    RECT elsewhere = {300, 200, 310, 210};
    m_dlg.SendMessage(WM_LAYER_PAINT, kPollRepaint, reinterpret_cast<LPARAM>(&elsewhere));
    EXPECT_EQ(1, m_shown.m_calls);
    EXPECT_EQ(0, owner.m_draws);

    // A new title text adds the title band to the part: the child standing in it is drawn.
    g_szStatus.Set(L"Server is OFF Line");
    m_dlg.SendMessage(WM_LAYER_PAINT, kPollRepaint, reinterpret_cast<LPARAM>(&elsewhere));
    EXPECT_EQ(2, m_shown.m_calls);
    EXPECT_EQ(0, owner.m_draws);
    g_szStatus.Clear();
    m_dlg.SendMessage(WM_LAYER_PAINT, kPollRepaint, reinterpret_cast<LPARAM>(&elsewhere));
    EXPECT_EQ(3, m_shown.m_calls);

    // A blink over the kept content still finds the caret owed.
    m_dlg.SendMessage(WM_LAYER_PAINT, kCaretRepaint, 0);
    EXPECT_EQ(0, owner.m_draws);
    EXPECT_GE(owner.m_carets, 2);

    // Without a part, everything again.
    m_dlg.SendMessage(WM_LAYER_PAINT, 0, 0);
    EXPECT_EQ(4, m_shown.m_calls);
    EXPECT_EQ(1, owner.m_draws);
}

// What the window shows at a point of its frame (the last frame pushed).
COLORREF Shown(HWND window, int x, int y) {
    POINT at = {x, y};
    ::ClientToScreen(window, &at);
    HDC screen = ::GetDC(nullptr);
    const COLORREF c = ::GetPixel(screen, at.x, at.y);
    ::ReleaseDC(nullptr, screen);
    return c;
}

TEST_F(LayerPaintTest, APartPassTakesAwayACaretThatWentOutsideThePart) {
    CRedCaret edit;
    RECT r = {100, 350, 200, 380};
    ASSERT_TRUE(edit.CreateEx(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, r, &m_dlg, 10));
    edit.m_place = RECT{180, 355, 183, 375};
    m_dlg.SendMessage(WM_LAYER_PAINT, 0, 0);
    ASSERT_EQ(RGB(255, 0, 0), Shown(m_dlg.m_hWnd, 181, 365)) << "the caret is on screen";

    // The edit loses the focus; a pass over its left half draws it again, without a caret:
    // the caret, outside that half, goes from the screen too.
    edit.m_focused = false;
    RECT leftHalf = {100, 350, 150, 380};
    m_dlg.SendMessage(WM_LAYER_PAINT, kPollRepaint, reinterpret_cast<LPARAM>(&leftHalf));
    EXPECT_NE(RGB(255, 0, 0), Shown(m_dlg.m_hWnd, 181, 365));
    edit.DestroyWindow();
    m_dlg.SendMessage(WM_LAYER_PAINT, 0, 0);
}

TEST_F(LayerPaintTest, AChildMadeOrDestroyedBetweenPassesIsSeenByTheNext) {
    m_dlg.SendMessage(WM_LAYER_PAINT, 0, 0);   // the children listed
    CRecorder late;
    RECT r = {100, 100, 140, 130};
    ASSERT_TRUE(late.CreateEx(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, r, &m_dlg, 9));
    m_dlg.SendMessage(WM_LAYER_PAINT, 0, 0);
    EXPECT_EQ(1, late.m_calls);
    EXPECT_EQ(2, m_shown.m_calls);

    late.DestroyWindow();
    m_dlg.SendMessage(WM_LAYER_PAINT, 0, 0);
    EXPECT_EQ(1, late.m_calls);
    EXPECT_EQ(3, m_shown.m_calls);
}

TEST_F(LayerPaintTest, TheWindowItself) {
    EXPECT_STREQ(L"Qorv V1.33", m_dlg.GetWindowText());
    RECT r;
    m_dlg.GetWindowRect(&r);
    EXPECT_EQ(567, r.right - r.left);
    EXPECT_EQ(500, r.bottom - r.top);
    EXPECT_EQ((::GetSystemMetrics(SM_CXSCREEN) - 567) / 2, r.left);
    EXPECT_EQ((::GetSystemMetrics(SM_CYSCREEN) - 500) / 2, r.top);

    HMENU menu = m_dlg.GetSystemMenu(FALSE);
    wchar_t item[64] = L"";
    ASSERT_GT(::GetMenuStringW(menu, 0x10, item, 64, MF_BYCOMMAND), 0);
    EXPECT_STREQ(L"&About Qorv...", item);
    int count = ::GetMenuItemCount(menu);
    EXPECT_EQ(0x10u, ::GetMenuItemID(menu, count - 1));
    EXPECT_TRUE(::GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR);

    EXPECT_NE(nullptr, reinterpret_cast<HICON>(m_dlg.SendMessage(WM_GETICON, ICON_BIG)));
    EXPECT_EQ(m_dlg.SendMessage(WM_GETICON, ICON_BIG), m_dlg.SendMessage(WM_QUERYDRAGICON));
}

TEST_F(LayerPaintTest, EscapeAndEnterAreSwallowed) {
    for (WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_RETURN)}) {
        MSG msg = {m_dlg.m_hWnd, WM_KEYDOWN, key, 0, 0, {0, 0}};
        EXPECT_TRUE(m_dlg.PreTranslateMessage(&msg)) << key;
    }
    // The keys as such still reach the window (no dialog-manager close).
    MSG up = {m_dlg.m_hWnd, WM_KEYUP, VK_ESCAPE, 0, 0, {0, 0}};
    m_dlg.PreTranslateMessage(&up);
    EXPECT_TRUE(::IsWindow(m_dlg.m_hWnd));
}

}  // namespace
