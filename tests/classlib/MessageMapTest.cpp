/*
 * Tests message-map dispatch on real windows. It checks that a derived map is searched before its
 * base, and that an unknown message falls through to the window class's own procedure. WM_COMMAND
 * notifications must go either to the control's own reflected handler or to the parent, and
 * cracked handlers must receive unpacked arguments. It also covers how objects relate to windows
 * created after them or destroyed under them. Every handler appends to g_calls, the fixture clears
 * that log before each test, and the tests compare the exact sequence of entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClassLib.h"

namespace {

// Distinct ids above WM_APP, so each map entry can be reached by exactly one message.
const UINT WM_BASE_ONLY = WM_APP + 1;
const UINT WM_BOTH = WM_APP + 2;
const UINT WM_DERIVED_ONLY = WM_APP + 3;

// The order of the entries is part of what each test checks.
std::vector<std::wstring> g_calls;

class CBaseWnd : public CWnd {
public:
    // Returns wParam plus one, so a result of 6 for wParam 5 shows the handler got its argument.
    LRESULT OnBaseOnly(WPARAM wParam, LPARAM) { g_calls.push_back(L"base-only"); return static_cast<LRESULT>(wParam) + 1; }
    LRESULT OnBoth(WPARAM, LPARAM) { g_calls.push_back(L"base-both"); return 10; }
    // Mapped to both button ids 2001 and 2002.
    void OnButton() { g_calls.push_back(L"parent-click"); }
    void OnEditChange() { g_calls.push_back(L"parent-change"); }
    // ON_WM_TIMER hands the timer id from wParam to this handler.
    void OnTimer(UINT_PTR id) { g_calls.push_back(L"timer " + std::to_wstring(id)); }
    DECLARE_MESSAGE_MAP()
};

// Size and hit-test handlers with their arguments unpacked.
class CSizingWnd : public CWnd {
public:
    void OnSize(UINT type, int cx, int cy) {
        g_calls.push_back(L"size " + std::to_wstring(type) + L" " + std::to_wstring(cx) + L"x" + std::to_wstring(cy));
    }
    LRESULT OnNcHitTest(CPoint point) {
        g_calls.push_back(L"hit " + std::to_wstring(point.x) + L"," + std::to_wstring(point.y));
        // Negative x defers to the base handler, which the test expects to give the static
        // control's HTTRANSPARENT; any other point is reported as HTCAPTION.
        return point.x < 0 ? CWnd::OnNcHitTest(point) : HTCAPTION;
    }
    DECLARE_MESSAGE_MAP()
};

// ON_WM_SIZE and ON_WM_NCHITTEST bind to handlers by their fixed names OnSize and OnNcHitTest.
BEGIN_MESSAGE_MAP(CSizingWnd, CWnd)
    ON_WM_SIZE()
    ON_WM_NCHITTEST()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
    ON_MESSAGE(WM_BASE_ONLY, OnBaseOnly)
    ON_MESSAGE(WM_BOTH, OnBoth)
    ON_BN_CLICKED(2001, OnButton)
    ON_BN_CLICKED(2002, OnButton)
    ON_EN_CHANGE(2003, OnEditChange)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
public:
    // Hides the base OnBoth by name, and the derived map entry for WM_BOTH routes to this one.
    LRESULT OnBoth(WPARAM, LPARAM) { g_calls.push_back(L"derived-both"); return 20; }
    LRESULT OnDerivedOnly(WPARAM, LPARAM) { g_calls.push_back(L"derived-only"); return 30; }
    DECLARE_MESSAGE_MAP()
};

// Chained to CBaseWnd's map, so messages missing here are looked up in the base map.
BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
    ON_MESSAGE(WM_BOTH, OnBoth)
    ON_MESSAGE(WM_DERIVED_ONLY, OnDerivedOnly)
END_MESSAGE_MAP()

// A button that consumes its own clicks.
class CSelfClickButton : public CButton {
public:
    // Reached through the reflect entry below when its parent receives BN_CLICKED from this
    // button.
    void OnClicked() { g_calls.push_back(L"button-own-click"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSelfClickButton, CButton)
    ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

// An edit that consumes its own change notifications.
class CSelfChangeEdit : public CEdit {
public:
    void OnChange() { g_calls.push_back(L"edit-own-change"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSelfChangeEdit, CEdit)
    ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
END_MESSAGE_MAP()

RECT Box(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

// Clearing in SetUp keeps one test's calls out of the next test's comparison.
class MessageMapTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
};

TEST_F(MessageMapTest, DerivedEntriesWinAndBaseEntriesStillServe) {
    CDerivedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, L"STATIC", L"", WS_POPUP, Box(0, 0, 50, 50), nullptr, 0));
    // 20 comes from the derived entry, 6 from the base entry with wParam 5, and 30 from the
    // derived-only entry.
    EXPECT_EQ(20, wnd.SendMessage(WM_BOTH));
    EXPECT_EQ(6, wnd.SendMessage(WM_BASE_ONLY, 5));
    EXPECT_EQ(30, wnd.SendMessage(WM_DERIVED_ONLY));
    std::vector<std::wstring> expected = {L"derived-both", L"base-only", L"derived-only"};
    EXPECT_EQ(expected, g_calls);

    CBaseWnd base;
    ASSERT_TRUE(base.CreateEx(0, L"STATIC", L"", WS_POPUP, Box(0, 0, 50, 50), nullptr, 0));
    EXPECT_EQ(10, base.SendMessage(WM_BOTH));
    // A plain CBaseWnd lacks WM_DERIVED_ONLY, and the STATIC class procedure answers 0.
    EXPECT_EQ(0, base.SendMessage(WM_DERIVED_ONLY));   // unhandled: the class's own procedure
}

TEST_F(MessageMapTest, ChildNotificationsReflectedOrPassedToTheParent) {
    CDerivedWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"", WS_POPUP, Box(0, 0, 200, 100), nullptr, 0));
    CSelfClickButton own;
    CButton plain;
    ASSERT_TRUE(own.Create(L"own", WS_VISIBLE, Box(0, 0, 50, 20), &parent, 2001));
    ASSERT_TRUE(plain.Create(L"plain", WS_VISIBLE, Box(60, 0, 50, 20), &parent, 2002));
    // MAKEWPARAM puts the control id in the low word and the code in the high word, and lParam
    // carries the control's handle. The parent maps 2001 too, yet only the button's own handler is
    // expected to run.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(2001, BN_CLICKED), reinterpret_cast<LPARAM>(own.m_hWnd));
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(2002, BN_CLICKED), reinterpret_cast<LPARAM>(plain.m_hWnd));
    std::vector<std::wstring> expected = {L"button-own-click", L"parent-click"};
    EXPECT_EQ(expected, g_calls);
}

TEST_F(MessageMapTest, AnEditConsumesItsOwnChangeFromThePlatform) {
    CDerivedWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"", WS_POPUP, Box(0, 0, 200, 100), nullptr, 0));
    CSelfChangeEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE, Box(0, 0, 100, 20), &parent, 2003));
    // The reflected handler consumes the change, so the parent's entry for id 2003 never logs.
    edit.SetWindowText(L"typed");   // the platform edit sends EN_CHANGE to its parent
    std::vector<std::wstring> expected = {L"edit-own-change"};
    EXPECT_EQ(expected, g_calls);
    EXPECT_STREQ(L"typed", edit.GetWindowText());
}

// MAKELPARAM keeps only 16 bits per coordinate, so the hit-test cracker must sign-extend each
// half: without that, -5000 would read as 60536.
TEST_F(MessageMapTest, CrackedHandlersGetTheirArguments) {
    CBaseWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, L"STATIC", L"", WS_POPUP, Box(0, 0, 50, 50), nullptr, 0));
    wnd.SendMessage(WM_TIMER, 103);
    CSizingWnd sizing;
    ASSERT_TRUE(sizing.CreateEx(0, L"STATIC", L"", WS_POPUP, Box(0, 0, 60, 30), nullptr, 0));
    // SIZE_RESTORED is 0, and MAKELPARAM(120, 45) packs width 120 in the low word and height 45 in
    // the high word.
    sizing.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 45));
    // Screen points may be negative (a monitor left of the primary one).
    EXPECT_EQ(HTCAPTION, sizing.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(30, 20)));
    // The default answer is the original procedure's: a static control lets hits through.
    EXPECT_EQ(HTTRANSPARENT, sizing.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(-5000, -7)));
    // Creation sized the window first.
    std::vector<std::wstring> expected = {L"timer 103", L"size 0 60x30", L"size 0 120x45", L"hit 30,20",
                                          L"hit -5000,-7"};
    // The first size entry, 60x30, comes from CreateEx sizing the window before the explicit
    // WM_SIZE.
    EXPECT_EQ(expected, g_calls);
}

TEST_F(MessageMapTest, ObjectsOutliveOrPredateTheirWindows) {
    CBaseWnd wnd;   // no window yet: constructing needs none
    EXPECT_EQ(nullptr, wnd.m_hWnd);
    ASSERT_TRUE(wnd.CreateEx(0, L"STATIC", L"", WS_POPUP, Box(0, 0, 50, 50), nullptr, 0));
    HWND hwnd = wnd.m_hWnd;
    EXPECT_EQ(&wnd, CWnd::FromHandlePermanent(hwnd));
    ::DestroyWindow(hwnd);   // gone behind the object's back
    // Destroying the window directly still clears the object's handle and its permanent-map entry.
    EXPECT_EQ(nullptr, wnd.m_hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hwnd));
    // the destructor then has nothing to do

    CWnd* temp = CWnd::FromHandle(::GetDesktopWindow());
    ASSERT_NE(nullptr, temp);
    EXPECT_EQ(::GetDesktopWindow(), temp->m_hWnd);
    // Dropping the temporary wrappers is expected to leave the window they wrapped alive.
    CWnd::DeleteTempMap();
    EXPECT_TRUE(::IsWindow(::GetDesktopWindow()));
}

TEST_F(MessageMapTest, ToolTipsAndSockets) {
    // Allocated on the heap so that it can be deleted while its parent window still exists.
    CToolTipCtrl* tips = new CToolTipCtrl;   // as static objects do: no window yet
    CBaseWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"", WS_POPUP, Box(0, 0, 200, 100), nullptr, 0));
    CButton button;
    ASSERT_TRUE(button.Create(L"b", WS_VISIBLE, Box(0, 0, 50, 20), &parent, 2001));
    ASSERT_TRUE(tips->Create(&parent));
    EXPECT_TRUE(tips->AddTool(&button, L"Back to previous page"));
    tips->Activate(TRUE);
    // The single AddTool gives a count of one.
    EXPECT_EQ(1, tips->GetToolCount());
    delete tips;   // destroys its window

    ASSERT_TRUE(SocketsStartup());
    // Protocol 0 lets the system pick the default protocol for SOCK_DGRAM.
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_NE(INVALID_SOCKET, s);
    closesocket(s);
    SocketsCleanup();
}

}  // namespace
