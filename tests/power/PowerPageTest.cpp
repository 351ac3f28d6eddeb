// The power page as a window on the test's main window: presence, its three round buttons,
// and clicks and timer ticks reaching the simulator's demo remote machine.
#include <gtest/gtest.h>

#include "CPowerPage.h"
#include "LoginTestBed.h"
#include "WindowMessages.h"
#include "WmiMethod.h"
#include "resource.h"

using WMIACCESS::g_WmiMethod;

namespace {

// True when part occurs anywhere in the simulator's answer, so a check does not depend on the
// order or the full text of the machine description.
bool Has(const std::string& answer, const std::string& part) { return answer.find(part) != std::string::npos; }

// MapWindowPoints with a null source treats the RECT as two screen POINTs and rewrites them in the
// page's client coordinates, which the fixed layout rectangles below are given in.
RECT RectInPage(const CWnd& page, HWND control) {
    RECT r;
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, page.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

class PowerPageTest : public testing::Test {
protected:
    // Each test starts from a reset simulator and a working remote connection; a failed connect
    // ends the test before any page is built.
    void SetUp() override {
        Sim("reset");
        g_WmiMethod.SetRemote(true);
        ASSERT_EQ(WMI_OK, g_WmiMethod.Connect(L"192.0.2.20", L"operator", L"Qorv%42pw"));
    }
    // Puts the shared WMI object back into local mode so later tests do not inherit remote
    // management.
    void TearDown() override { g_WmiMethod.SetRemote(false); }
};

TEST_F(PowerPageTest, PresentOnlyUnderRemoteManagement) {
    CPowerPage page;
    // The test name makes 0 mean present: present with remote management on, and 1 once it is
    // switched off.
    EXPECT_EQ(0, page.Detect(8));
    g_WmiMethod.SetRemote(false);
    EXPECT_EQ(1, page.Detect(8));
}

TEST_F(PowerPageTest, ThreeRoundButtonsWithPowerOffLitAtRest) {
    CRecordingMain& main = TestMain();
    CPowerPage page;
    ASSERT_TRUE(page.Create(IDD_PAGE, &main));
    ASSERT_NE(nullptr, page.m_pImages[0]);
    Gdiplus::Image* blue = page.m_pImages[2];
    Gdiplus::Image* grey = page.m_pImages[3];
    ASSERT_TRUE(blue && grey);
    // Both images are 161 pixels across, the same as every button rectangle below (181 - 20 = 161,
    // 291 - 130 = 161).
    EXPECT_EQ(161u, blue->GetWidth());
    EXPECT_EQ(161u, grey->GetHeight());

    // Power Off rests on the blue image and hovers grey, the reverse of the other two, which is
    // what makes it the lit one.
    const struct {
        CMyButton* button;
        UINT id;
        RECT rect;
        Gdiplus::Image* rest;
        Gdiplus::Image* hover;
    } cases[] = {
        {&page.m_btnPowerOn, 1027, {20, 130, 181, 291}, grey, blue},
        {&page.m_btnPowerOff, 1028, {190, 130, 351, 291}, blue, grey},
        {&page.m_btnReboot, 1029, {360, 130, 521, 291}, grey, blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Each member must be attached to the dialog control with its id, so GetDlgItem returns
        // the member's own handle.
        ASSERT_EQ(c.button->m_hWnd, ::GetDlgItem(page.m_hWnd, static_cast<int>(c.id)));
        const RECT r = RectInPage(page, c.button->m_hWnd);
        EXPECT_EQ(c.rect.left, r.left);
        EXPECT_EQ(c.rect.top, r.top);
        EXPECT_EQ(c.rect.right, r.right);
        EXPECT_EQ(c.rect.bottom, r.bottom);
        EXPECT_EQ(c.rest, c.button->m_pImgNormal);
        EXPECT_EQ(c.rest, c.button->m_pImgCurrent);
        EXPECT_EQ(c.hover, c.button->m_pImgHover);
        EXPECT_TRUE(c.button->m_bPageHosted);
        EXPECT_TRUE(c.button->GetCaption().IsEmpty());
        EXPECT_EQ(102.0f, c.button->m_fTextY);
        EXPECT_TRUE(c.button->GetStyle() & WS_VISIBLE);
    }
    // The liveness timer runs from the start (a second kill finds nothing).
    EXPECT_TRUE(page.KillTimer(CPowerPage::kHeartbeatTimer));
    EXPECT_FALSE(page.KillTimer(CPowerPage::kHeartbeatTimer));
    page.DestroyWindow();
}

TEST_F(PowerPageTest, ClicksAndTheTimerTickReachTheRemoteMachine) {
    CRecordingMain& main = TestMain();
    CPowerPage page;
    ASSERT_TRUE(page.Create(IDD_PAGE, &main));
    // Clearing after Create keeps anything logged while the page was built out of the counts
    // below.
    Sim("journal clear");

    // Sends the parent the notification a real click would send, with the button's handle as
    // lParam; the request finishes off this thread, hence the polling.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1029, BN_CLICKED), reinterpret_cast<LPARAM>(page.m_btnReboot.m_hWnd));
    EXPECT_TRUE(PollUntil([] { return Has(Sim("get machine 192.0.2.20"), "reboots=1"); }));
    EXPECT_EQ("1", Sim("journal count step=execmethod target=Reboot"));

    // A tick while the machine restarts: the liveness thread tells the main window.
    page.SendMessage(WM_TIMER, CPowerPage::kHeartbeatTimer);
    // The loss message arrives asynchronously, so the test polls until exactly one has been
    // recorded.
    EXPECT_TRUE(PollUntil([&] { return main.Count(WM_CONNECTION_LOST) == 1; }));

    // Power Off, once the machine is back.
    Sim("power 192.0.2.20 on");
    // The connection must succeed again before the next click, since the tick above reported it
    // lost.
    ASSERT_EQ(WMI_OK, g_WmiMethod.Connect(L"", L"", L""));
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1028, BN_CLICKED), reinterpret_cast<LPARAM>(page.m_btnPowerOff.m_hWnd));
    EXPECT_TRUE(PollUntil([] { return Has(Sim("get machine 192.0.2.20"), "shutdowns=1"); }));
    // The page's lock is free again afterwards.
    EXPECT_TRUE(PollUntil([&] {
        // A zero-timeout wait succeeds only on a signalled event and, the lock being auto-reset,
        // takes it; SetEvent hands it straight back.
        if (::WaitForSingleObject(page.m_hSharedLock, 0) != WAIT_OBJECT_0) return false;
        ::SetEvent(page.m_hSharedLock);
        return true;
    }));
    page.DestroyWindow();
}
