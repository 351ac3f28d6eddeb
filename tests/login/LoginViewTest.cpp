// The login view as a window on a stand-in main window, against the simulated board and the
// demo remote machine: local and remote logins, their message boxes, Remember, the automatic
// logins, Back, and closing during a login.
#include <gtest/gtest.h>

#include <memory>

#include "CLogin.h"
#include "CredentialKey.h"
#include "LoginTestBed.h"
#include "PageState.h"
#include "ProgramPaths.h"
#include "RenderState.h"
#include "ScratchDir.h"
#include "SettingsFile.h"
#include "SharedPictures.h"
#include "WindowMessages.h"
#include "WmiMethod.h"
#include "resource.h"

using WMIACCESS::g_WmiMethod;

namespace {
// Above WM_USER, so the recording main window records it and passes it to m_onMessage.
const UINT kProbe = WM_USER + 777;
}

class LoginViewTest : public testing::Test {
protected:
    // Each test starts with a reset simulator, a local connection, cleared closing, logging and
    // status flags, and program paths inside its own scratch directory, so Set.ini and the key
    // file live there; the shared pictures load once per run.
    void SetUp() override {
        Sim("reset");
        if (!g_pImgBackground) LoadSharedPictures();
        wcscpy(g_szExeDir, m_dir.Dir().c_str());
        wcscpy(g_szIniPath, m_dir.File(L"Set.ini").c_str());
        g_WmiMethod.SetRemote(false);
        g_bClosing = 0;
        g_bLogEnabled = 0;
        g_szStatus.Clear();
        m_main = &TestMain();
    }
    // Undoes the global state SetUp changed so the next test starts with empty paths and a local
    // connection.
    void TearDown() override {
        if (m_view && m_view->m_hWnd) m_view->DestroyWindow();
        m_view.reset();
        g_bClosing = 0;
        g_WmiMethod.SetRemote(false);
        g_szIniPath[0] = L'\0';
        g_szExeDir[0] = L'\0';
    }

    // Each call makes a new view with the recording main as parent, replacing the earlier one.
    CLogin& View() {
        m_view.reset(new CLogin);
        EXPECT_TRUE(m_view->Create(IDD_LOGIN, m_main));
        m_view->MoveWindow(0, 0, 567, 500, TRUE);
        m_view->ShowWindow(SW_SHOWNORMAL);
        return *m_view;
    }
    // Opens the remote form as the Remote Management button does, then fills its three edits.
    CLogin& RemoteForm(const wchar_t* ip, const wchar_t* user, const wchar_t* password) {
        CLogin& view = View();
        view.OnRemoteManagement();
        view.m_editIP.SetText(ip);
        view.m_editUser.SetText(user);
        view.m_editPassword.SetText(password);
        return view;
    }
    bool WaitLoginEnded(CLogin& view) {
        return PollUntil([&view] { return !view.IsConnecting(); }) != FALSE;
    }
    std::wstring Setup(const wchar_t* key) {
        return CSettingsFile(g_szIniPath).Read(L"SETUP", key);
    }
    // Sends the same notification a real click on Remember would, with the box's handle in lParam.
    void ClickRemember(CLogin& view) {
        view.SendMessage(WM_COMMAND, MAKEWPARAM(CLogin::kIdRemember, BN_CLICKED),
                         reinterpret_cast<LPARAM>(view.m_chkRemember.m_hWnd));
    }

    CScratchDir m_dir;
    CRecordingMain* m_main = nullptr;
    std::unique_ptr<CLogin> m_view;
};

// The second click must not connect again: the journal counts one connect step. wParam 0 marks a
// manual login; the automatic tests expect 1.
TEST_F(LoginViewTest, LocalLoginHandsOverOnceAfterItsTimer) {
    CLogin& view = View();
    Sim("journal clear");
    view.OnLocalManagement();
    view.OnLocalManagement();   // clicked again while the hand-over is pending
    EXPECT_EQ("1", Sim("journal count step=connect"));
    ASSERT_TRUE(PollUntil([this] { return m_main->Count(WM_LOGIN_DONE) > 0; }));
    EXPECT_EQ(0u, m_main->Received(WM_LOGIN_DONE)[0].wParam);
    EXPECT_FALSE(view.IsWindowVisible());
    EXPECT_EQ(L"Local(127.0.0.1)", g_WmiMethod.Server());
    EXPECT_FALSE(g_WmiMethod.IsRemote());
}

// After the box is dismissed both choice buttons are still shown and nothing is handed over.
TEST_F(LoginViewTest, LocalLoginWithoutTheFirmwareClassStaysAtTheChoice) {
    CLogin& view = View();
    Sim("board class absent");
    CMessageBoxWatcher box;
    view.OnLocalManagement();
    EXPECT_EQ(L"Not Support Qorv", box.Text());
    PumpPending();
    EXPECT_TRUE(view.m_btnLocal.IsWindowVisible());
    EXPECT_TRUE(view.m_btnRemote.IsWindowVisible());
    EXPECT_EQ(0u, m_main->Count(WM_LOGIN_DONE));
}

// One remote failure: what is typed, a simulator set-up run before the form opens, and the
// expected box text.
struct RemoteFailure {
    const char* name;
    const wchar_t* ip;
    const wchar_t* password;
    const char* sim;            // set-up of the simulated world, or null
    const wchar_t* message;     // null: no message box
};

class RemoteFailureTest : public LoginViewTest, public testing::WithParamInterface<RemoteFailure> {};

TEST_P(RemoteFailureTest, ShowsItsMessageAndGivesTheCaptionBack) {
    const RemoteFailure& c = GetParam();
    if (c.sim) Sim(c.sim);
    CLogin& view = RemoteForm(c.ip, L"operator", c.password);
    CMessageBoxWatcher box;
    // Keep the attempt inside its first connection step while the caption is read: a quick
    // failure would otherwise give "Login" back first. A text that is no address fails before
    // any WMI step, so there is nothing to hold it at.
    const bool reachesWmi = c.message == nullptr || std::wstring(c.message) != L"Illegal IP-Address";
    if (reachesWmi) Sim("hold connect root\\wmi");
    view.OnLogin();
    if (reachesWmi) {
        // Waits up to 20000 ms for the attempt to be parked at the root\wmi connect, so the
        // caption is read while the login surely runs.
        ASSERT_EQ("held", Sim("wait-held connect root\\wmi 20000"));
        EXPECT_EQ(L"Logining", view.m_btnLogin.GetCaption());
        Sim("release connect root\\wmi");
    }
    // After any failure the caption returns to Login, the status is cleared, the typed address
    // stays in g_strServerIP and the edit, neither ConnectInfo1 nor ConnectInfo3 is written, and
    // no hand-over arrives even after pending messages are served.
    ASSERT_TRUE(WaitLoginEnded(view));
    if (c.message)
        EXPECT_EQ(c.message, box.Text());
    else
        EXPECT_FALSE(box.Seen());
    EXPECT_EQ(L"Login", view.m_btnLogin.GetCaption());
    EXPECT_EQ(L"", g_szStatus.Get());
    EXPECT_EQ(std::wstring(c.ip), g_strServerIP.Get());
    EXPECT_EQ(L"", Setup(L"ConnectInfo1"));
    EXPECT_EQ(L"", Setup(L"ConnectInfo3"));
    PumpPending();
    EXPECT_EQ(0u, m_main->Count(WM_LOGIN_DONE));
    EXPECT_TRUE(view.m_btnLogin.IsWindowVisible());
    EXPECT_EQ(std::wstring(c.ip), view.m_editIP.GetShownText().str());
}

// Each test is named from its case's name. Each case fails at a different step; the root\cimv2
// refusal is the one that fails with no box.
INSTANTIATE_TEST_SUITE_P(
    Remote, RemoteFailureTest,
    testing::Values(
        RemoteFailure{"NonCanonicalAddress", L"192.168.001.10", L"Qorv%42pw", nullptr, L"Illegal IP-Address"},
        RemoteFailure{"WrongPassword", L"192.0.2.20", L"wrong", nullptr,
                      L"Username&Password error or insufficient privileges"},
        RemoteFailure{"MachineOff", L"192.0.2.20", L"Qorv%42pw", "power 192.0.2.20 off", L"Server is OFF Line"},
        RemoteFailure{"FirmwareClassMissing", L"192.0.2.20", L"Qorv%42pw", "board class absent at=192.0.2.20",
                      L"Not Support Qorv"},
        RemoteFailure{"ProxyBlanketFails", L"192.0.2.20", L"Qorv%42pw", "fault blanket root\\wmi hr=E_FAIL",
                      L"Can't connect to server"},
        RemoteFailure{"NoClientSecurity", L"192.0.2.20", L"Qorv%42pw",
                      "fault clientsecurity Win32_OperatingSystem hr=E_NOINTERFACE", L"Other Unknow Error"},
        RemoteFailure{"Cimv2Refused", L"192.0.2.20", L"Qorv%42pw", "fault connect root\\cimv2 hr=E_FAIL", nullptr}),
    [](const testing::TestParamInfo<RemoteFailure>& info) { return std::string(info.param.name); });

// With the attempt held, a second Login and a Back change nothing: the form stays, the choice
// buttons stay hidden and the connection stays remote.
TEST_F(LoginViewTest, LoginTwiceStartsOneAttemptAndBackWaitsForIt) {
    CLogin& view = RemoteForm(L"192.0.2.20", L"operator", L"Qorv%42pw");
    ClickRemember(view);
    Sim("journal clear");
    Sim("hold connect root\\wmi");
    view.OnLogin();
    ASSERT_EQ("held", Sim("wait-held connect root\\wmi 20000"));
    view.OnLogin();
    view.OnBack();
    EXPECT_TRUE(g_WmiMethod.IsRemote());
    EXPECT_TRUE(view.m_btnLogin.IsWindowVisible());
    EXPECT_FALSE(view.m_btnLocal.IsWindowVisible());
    Sim("release connect root\\wmi");

    // After release exactly one root\wmi connect happened, the checked Remember is stored as
    // ConnectInfo3=1 and the view hides with the connection up.
    ASSERT_TRUE(PollUntil([this] { return m_main->Count(WM_LOGIN_DONE) > 0; }));
    EXPECT_EQ(0u, m_main->Received(WM_LOGIN_DONE)[0].wParam);
    EXPECT_EQ("1", Sim("journal count step=connect target=root\\wmi"));
    EXPECT_EQ(L"1", Setup(L"ConnectInfo3"));
    EXPECT_EQ(L"192.0.2.20 operator", Setup(L"ConnectInfo1"));
    EXPECT_EQ(L"", Setup(L"ConnectInfo2"));   // the view never stores the password
    EXPECT_TRUE(PollUntil([&view] { return !view.IsWindowVisible(); }));
    EXPECT_TRUE(g_WmiMethod.IsConnected());
}

// Without a server the connection would reconnect to the one stored by the earlier attempt.
TEST_F(LoginViewTest, EmptyAddressAfterAnEarlierAttemptConnectsNowhere) {
    Sim("fault connect root\\cimv2 hr=E_FAIL times=1");
    CLogin& view = RemoteForm(L"192.0.2.20", L"operator", L"Qorv%42pw");
    view.OnLogin();
    ASSERT_TRUE(WaitLoginEnded(view));
    ASSERT_EQ(L"192.0.2.20", g_WmiMethod.Server());

    view.OnClear();
    view.m_editUser.SetText(L"operator");
    view.m_editPassword.SetText(L"Qorv%42pw");
    Sim("journal clear");
    CMessageBoxWatcher box;
    view.OnLogin();
    EXPECT_EQ(L"Illegal IP-Address", box.Text());
    ASSERT_TRUE(WaitLoginEnded(view));
    EXPECT_EQ("0", Sim("journal count step=connect"));
    PumpPending();
    EXPECT_EQ(0u, m_main->Count(WM_LOGIN_DONE));
    EXPECT_EQ(L"", Setup(L"ConnectInfo1"));
    EXPECT_EQ(L"Login", view.m_btnLogin.GetCaption());
}

// While the local login hands over, Remote Management does nothing.
TEST_F(LoginViewTest, LocalLoginUnderWayRefusesRemote) {
    // The local login connects at once and hands over on a timer; in that gap Remote Management
    // neither turns remote nor shows the form.
    CLogin& view = View();
    view.OnLocalManagement();
    ASSERT_TRUE(g_WmiMethod.IsConnected());
    view.OnRemoteManagement();
    EXPECT_FALSE(g_WmiMethod.IsRemote());
    EXPECT_FALSE(view.m_btnLogin.IsWindowVisible());
    ASSERT_TRUE(PollUntil([this] { return m_main->Count(WM_LOGIN_DONE) > 0; }));
    EXPECT_FALSE(g_WmiMethod.IsRemote());
    EXPECT_EQ(L"Local(127.0.0.1)", g_WmiMethod.Server());
}

// Even with Remember unchecked, success writes server and user to ConnectInfo1; ConnectInfo3
// records the choice as 0.
TEST_F(LoginViewTest, UncheckedRememberStillWritesTheServer) {
    CLogin& view = RemoteForm(L"192.0.2.20", L"operator", L"Qorv%42pw");
    view.OnLogin();
    ASSERT_TRUE(PollUntil([this] { return m_main->Count(WM_LOGIN_DONE) > 0; }));
    EXPECT_EQ(L"0", Setup(L"ConnectInfo3"));
    EXPECT_EQ(L"192.0.2.20 operator", Setup(L"ConnectInfo1"));
}

// ConnectInfo3=1 fills address and user from ConnectInfo1, checks Remember and sets g_strServerIP
// but leaves the password empty; with ConnectInfo3=0 a new view fills nothing.
TEST_F(LoginViewTest, RememberRestoresServerAndUserButNeverThePassword) {
    m_dir.WriteFile(L"Set.ini", "[SETUP]\r\nConnectInfo3=1\r\nConnectInfo1=10.0.0.7 alice\r\n");
    CLogin& view = View();
    view.OnRemoteManagement();
    EXPECT_EQ(L"10.0.0.7", view.m_editIP.GetShownText().str());
    EXPECT_EQ(L"alice", view.m_editUser.GetShownText().str());
    EXPECT_EQ(L"", view.m_editPassword.GetText().str());
    EXPECT_TRUE(view.m_chkRemember.m_bChecked);
    EXPECT_EQ(L"10.0.0.7", g_strServerIP.Get());

    m_dir.WriteFile(L"Set.ini", "[SETUP]\r\nConnectInfo3=0\r\nConnectInfo1=10.0.0.8 bob\r\n");
    CLogin& second = View();
    second.OnRemoteManagement();
    EXPECT_EQ(L"", second.m_editIP.GetShownText().str());
    EXPECT_FALSE(second.m_chkRemember.m_bChecked);
}

// Back turns remote off but keeps the typed address; Clear then empties both address and password.
TEST_F(LoginViewTest, BackReturnsToTheChoiceAndKeepsTheTexts) {
    CLogin& view = RemoteForm(L"10.0.0.1", L"u", L"p");
    view.OnBack();
    EXPECT_FALSE(g_WmiMethod.IsRemote());
    EXPECT_TRUE(view.m_btnLocal.IsWindowVisible());
    EXPECT_FALSE(view.m_editIP.IsWindowVisible());
    EXPECT_EQ(L"10.0.0.1", view.m_editIP.GetShownText().str());
    view.OnClear();
    EXPECT_EQ(L"", view.m_editIP.GetShownText().str());
    EXPECT_EQ(L"", view.m_editPassword.GetText().str());
}

// PreTranslateMessage returns TRUE for these three keys in an edit and FALSE for an ordinary
// letter.
TEST_F(LoginViewTest, EscapeEnterAndBreakAreSwallowed) {
    CLogin& view = View();
    for (WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_RETURN), WPARAM(VK_CANCEL)}) {
        MSG msg = {};
        msg.hwnd = view.m_editUser.m_hWnd;
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        EXPECT_TRUE(view.PreTranslateMessage(&msg));
    }
    MSG other = {};
    other.hwnd = view.m_editUser.m_hWnd;
    other.message = WM_KEYDOWN;
    other.wParam = 'A';
    EXPECT_FALSE(view.PreTranslateMessage(&other));
}

TEST_F(LoginViewTest, ClosingDuringALoginWaitsForThatThreadAndStaysSilent) {
    CLogin& view = RemoteForm(L"192.0.2.20", L"operator", L"wrong");
    Sim("hold connect root\\wmi");
    view.OnLogin();
    ASSERT_EQ("held", Sim("wait-held connect root\\wmi 20000"));
    // A signal left over by an earlier thread must not end the wait.
    ::SetEvent(view.m_hTimerExit);

    // Releases the connection only once the main window's messages are being served while
    // the view waits: the wait must keep serving them.
    HANDLE served = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // served is set only when the main window actually handles kProbe.
    m_main->m_onMessage = [served](UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == kProbe) ::SetEvent(served);
        return 0;
    };
    // This thread is inside SendMessage(WM_CLOSE) while the helper waits, up to 20000 ms, for
    // kProbe to be served before releasing the connect; only a close that keeps dispatching
    // messages lets the probe through.
    struct Helper {
        HWND main;
        HANDLE served;
        static DWORD WINAPI Run(LPVOID p) {
            auto* h = static_cast<Helper*>(p);
            ::PostMessageW(h->main, kProbe, 0, 0);
            if (::WaitForSingleObject(h->served, 20000) == WAIT_OBJECT_0) Sim("release connect root\\wmi");
            return 0;
        }
    } helper{m_main->m_hWnd, served};
    CMessageBoxWatcher box;
    g_bClosing = 1;
    HANDLE thread = ::CreateThread(nullptr, 0, Helper::Run, &helper, 0, nullptr);
    // Returns only once the close has waited out the login thread, so served must already be set.
    view.SendMessage(WM_CLOSE);
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(served, 0));
    EXPECT_FALSE(view.IsConnecting());
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    ::CloseHandle(served);
    // The closing login stays silent: no box, no hand-over, ConnectInfo3 untouched, and the
    // caption left at Logining.
    PumpPending();
    EXPECT_FALSE(box.Seen());
    EXPECT_EQ(0u, m_main->Count(WM_LOGIN_DONE));
    EXPECT_EQ(L"", Setup(L"ConnectInfo3"));
    EXPECT_EQ(L"Logining", view.m_btnLogin.GetCaption());
}

class AutoLoginViewTest : public LoginViewTest {};

// Value=5 (4 + 1) starts a local login and sets logging to 4 at once; wParam 1 marks the automatic
// login.
TEST_F(AutoLoginViewTest, LocalFromSetIniSetsLoggingAndReportsAutomatic) {
    m_dir.WriteFile(L"Set.ini", "[SETUP]\r\nValue=5\r\n");
    CLogin& view = View();
    view.AutoLogin();
    EXPECT_EQ(4, g_bLogEnabled.load());
    ASSERT_TRUE(PollUntil([this] { return m_main->Count(WM_LOGIN_DONE) > 0; }));
    EXPECT_EQ(1u, m_main->Received(WM_LOGIN_DONE)[0].wParam);
}

// Value=3 with a stored password logs in remotely with nothing typed; logging stays 0 and
// ConnectInfo3 is written as 0.
TEST_F(AutoLoginViewTest, RemoteWithTheStoredPasswordLogsInThroughBothTimers) {
    m_dir.WriteFile(L"Set.ini", "[SETUP]\r\nValue=3\r\nConnectInfo1=192.0.2.20 operator\r\n");
    ASSERT_TRUE(CSettingsFile(g_szIniPath).StorePassword(g_szExeDir, L"Qorv%42pw"));
    CLogin& view = View();
    view.AutoLogin();
    EXPECT_EQ(0, g_bLogEnabled.load());
    EXPECT_FALSE(view.m_btnLogin.IsWindowVisible());   // the form shows 500 ms later
    ASSERT_TRUE(PollUntil([this] { return m_main->Count(WM_LOGIN_DONE) > 0; }));
    EXPECT_EQ(1u, m_main->Received(WM_LOGIN_DONE)[0].wParam);
    EXPECT_EQ(L"0", Setup(L"ConnectInfo3"));
    EXPECT_TRUE(g_WmiMethod.IsRemote());
    EXPECT_EQ(L"192.0.2.20", g_strServerIP.Get());
}

// With other key text the stored password is not recovered, so the remote login fails like a wrong
// password and the view stays automatic.
TEST_F(AutoLoginViewTest, AnotherKeyTextFailsLikeAWrongPassword) {
    m_dir.WriteFile(L"Set.ini", "[SETUP]\r\nValue=3\r\nConnectInfo1=192.0.2.20 operator\r\n");
    ASSERT_TRUE(CSettingsFile(g_szIniPath).StorePassword(g_szExeDir, L"Qorv%42pw"));
    m_dir.WriteFile(CCredentialKey::kFileName, "another key text 1234567");
    CMessageBoxWatcher box;
    CLogin& view = View();
    view.AutoLogin();
    EXPECT_EQ(L"Username&Password error or insufficient privileges", box.Text());
    ASSERT_TRUE(WaitLoginEnded(view));
    EXPECT_EQ(0u, m_main->Count(WM_LOGIN_DONE));
    EXPECT_TRUE(view.IsAutoLogin());
}

// Without ConnectInfo1 the choice stays shown, yet the view stays automatic, so a manual Local
// Management still reports wParam 1.
TEST_F(AutoLoginViewTest, RemoteWithoutServerWaitsButStaysAutomatic) {
    m_dir.WriteFile(L"Set.ini", "[SETUP]\r\nValue=3\r\n");
    CLogin& view = View();
    view.AutoLogin();
    EXPECT_TRUE(view.IsAutoLogin());
    EXPECT_TRUE(view.m_btnLocal.IsWindowVisible());
    view.OnLocalManagement();
    ASSERT_TRUE(PollUntil([this] { return m_main->Count(WM_LOGIN_DONE) > 0; }));
    EXPECT_EQ(1u, m_main->Received(WM_LOGIN_DONE)[0].wParam);
}

// While the automatic remote login's timers are pending, Local Management does nothing; Back
// gives the choice back.
TEST_F(AutoLoginViewTest, PendingRemoteLoginRefusesLocalUntilBack) {
    m_dir.WriteFile(L"Set.ini", "[SETUP]\r\nValue=3\r\nConnectInfo1=192.0.2.20 operator\r\n");
    ASSERT_TRUE(CSettingsFile(g_szIniPath).StorePassword(g_szExeDir, L"Qorv%42pw"));
    CLogin& view = View();
    Sim("journal clear");
    view.AutoLogin();
    view.OnLocalManagement();
    EXPECT_EQ("0", Sim("journal count step=connect"));

    // The form shows (timer 101); Back before the login starts (timer 102) cancels it.
    ASSERT_TRUE(PollUntil([&view] { return view.m_btnBack.IsWindowVisible() != FALSE; }));
    view.OnLocalManagement();
    EXPECT_EQ("0", Sim("journal count step=connect"));
    view.OnBack();
    // KillTimer returns FALSE only when no such timer exists, so this proves Back removed it;
    // otherwise this call would remove it and the check fail.
    EXPECT_FALSE(::KillTimer(view.m_hWnd, CLogin::kTimerAutoLogin)) << "the login is still to start";
    view.OnLocalManagement();
    ASSERT_TRUE(PollUntil([this] { return m_main->Count(WM_LOGIN_DONE) > 0; }));
    EXPECT_FALSE(g_WmiMethod.IsRemote());
    EXPECT_EQ(L"Local(127.0.0.1)", g_WmiMethod.Server());
    EXPECT_EQ("1", Sim("journal count step=connect"));
}
