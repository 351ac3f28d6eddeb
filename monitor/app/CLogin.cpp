/*
 * Runs the login view of the main window. The view offers a local or a remote choice and a remote
 * form, and it connects through the shared WMI object. A local login connects on the UI thread and
 * is handed over on a timer; a remote login copies the form into members and connects on a worker
 * thread. On success the main window gets WM_LOGIN_DONE and the view closes. The atomic
 * m_bConnecting, m_bLocalDone and m_bAutoRemotePending keep a second login from starting, and
 * automatic login is chained through timers. The view paints only into a composed frame when
 * WM_LAYER_PAINT arrives; pictures are loaded in OnInitDialog and freed in OnDestroy.
 */
#include "CLogin.h"

#include <cwchar>

#include "LoadPngResource.h"
#include "PageState.h"
#include "ProgramPaths.h"
#include "RenderState.h"
#include "SettingsFile.h"
#include "SharedPictures.h"
#include "SkinControl.h"
#include "WindowMessages.h"
#include "WmiMethod.h"
#include "resource.h"

// Filled from kPictures in OnInitDialog, then deleted and reset to null in OnDestroy; DrawView
// skips the pictures that are null.
Gdiplus::Image* g_pImgLoginBackground = nullptr;
Gdiplus::Image* g_pImgLocal = nullptr;
Gdiplus::Image* g_pImgRemote = nullptr;
Gdiplus::Image* g_pImgLocalHover = nullptr;
Gdiplus::Image* g_pImgRemoteHover = nullptr;
Gdiplus::Image* g_pImgRemotePanel = nullptr;
Gdiplus::Image* g_pImgLoginButton = nullptr;
Gdiplus::Image* g_pImgLoginButtonHover = nullptr;
Gdiplus::Image* g_pImgBack = nullptr;
Gdiplus::Image* g_pImgBackHover = nullptr;

CStatusText g_strServerIP;
CLogin g_Login;

namespace {

// Pairs a number passed to LoadPngResource with the global that receives the loaded picture.
struct LoginPicture {
    UINT number;
    Gdiplus::Image** image;
};

// OnInitDialog loads from this table and OnDestroy frees through it, so every picture it names is
// released once.
const LoginPicture kPictures[] = {
    {130, &g_pImgLoginBackground}, {131, &g_pImgLocal},        {132, &g_pImgRemote},
    {133, &g_pImgLocalHover},      {134, &g_pImgRemoteHover},  {139, &g_pImgRemotePanel},
    {140, &g_pImgLoginButton},     {141, &g_pImgLoginButtonHover},
    {197, &g_pImgBack},            {198, &g_pImgBackHover},
};

const DWORD kWhite = 0xFFFFFFFF;   // symmetric: the same in the stored colour form
const DWORD kBlack = 0xFF000000;

// Sets the font and text colour before Create.
void SetEditLook(CMyEDIT& edit, float fontSize) {
    edit.m_strFontName = L"Arial";
    edit.m_fFontSize = fontSize;
    edit.m_crText = kBlack;
}

// Zeroes the characters before clearing; clear() keeps the buffer, which then holds only zeros,
// not the old text.
void Wipe(std::wstring& text) {
    if (!text.empty()) SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
    text.clear();
}

HWND MainWindow() { return CWinApp::GetMainHwnd(); }

}  // namespace

// Returns null for WMI_OK and for any code not listed, so ShowLoginMessage shows no box for them.
const wchar_t* LoginMessageText(WmiResult result) {
    switch (result) {
    case WMI_QUERY_FAILED:
    case WMI_NO_CLIENT_SECURITY:
    case WMI_PATH_FAILED:
    case WMI_FIRMWARE_CLASS_FAILED:
        return L"Other Unknow Error";
    case WMI_SET_BLANKET_FAILED:
    case WMI_LOCATOR_FAILED:
    case WMI_CONNECT_WMI_FAILED:
    case WMI_PROXY_BLANKET_WMI_FAILED:
        return L"Can't connect to server";
    case WMI_FIRMWARE_CLASS_MISSING:
        return L"Not Support Qorv";
    case WMI_BAD_ADDRESS:
        return L"Illegal IP-Address";
    case WMI_CONNECTION_LOST:
        return L"Server is OFF Line";
    case WMI_ACCESS_DENIED_WMI:
        return L"Username&Password error or insufficient privileges";
    default:
        return nullptr;
    }
}

BEGIN_MESSAGE_MAP(CLogin, CDialog)
    ON_WM_PAINT()
    ON_WM_CLOSE()
    ON_WM_LBUTTONDOWN()
    ON_MESSAGE(WM_LAYER_PAINT, OnLayerPaint)
    ON_BN_CLICKED(kIdLocal, OnLocalManagement)
    ON_BN_CLICKED(kIdRemote, OnRemoteManagement)
    ON_BN_CLICKED(kIdMinimize, OnMinimizeButton)
    ON_BN_CLICKED(kIdClose, OnCloseButton)
    ON_BN_CLICKED(kIdClear, OnClear)
    ON_BN_CLICKED(kIdLogin, OnLogin)
    ON_BN_CLICKED(kIdBack, OnBack)
    ON_MESSAGE(WM_CHECK_CHANGED, OnCheckChanged)
    ON_WM_DESTROY()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CLogin::AutoLoginPlan::~AutoLoginPlan() { Wipe(password); }

// The tooltip is owned here and deleted in OnDestroy; the event is auto-reset and starts
// unsignalled.
CLogin::CLogin() : CDialog(IDD_LOGIN) {
    m_pToolTip = new CToolTipCtrl;
    m_hTimerExit = ::CreateEventW(nullptr, FALSE, FALSE, L"TimerExit");
}

CLogin::~CLogin() {
    if (m_hLoginThread) ::CloseHandle(m_hLoginThread);
    Wipe(m_strLoginPassword);
}

BOOL CLogin::OnInitDialog() {
    CDialog::OnInitDialog();
    // Keeps the view's handle for the login thread, which sends WM_CLOSE to it and owns message
    // boxes by it.
    m_hWndView = m_hWnd;

    HMODULE module = ::GetModuleHandleW(nullptr);
    // The pictures must be loaded before the SetLook calls below take them.
    for (const LoginPicture& p : kPictures) LoadPngResource(module, p.number, p.image);

    // Back, Remember, Clear and Login are created without WS_VISIBLE; ShowRemoteForm shows them
    // together with the form.
    m_btnBack.SetLook(g_pImgBack, g_pImgBackHover, 18, kWhite);
    RECT back = PictureRect(440, 120, g_pImgBack, 50, 37);
    m_btnBack.Create(L"", 0, back, this, kIdBack, 0, back.bottom - 40, 0);

    m_btnLocal.SetLook(g_pImgLocal, g_pImgLocalHover, 18, kWhite);
    RECT local = PictureRect(40, 120, g_pImgLocal, 209, 214);
    m_btnLocal.Create(L"Local Management", WS_VISIBLE, local, this, kIdLocal, 0, local.bottom - 40, 0);

    m_btnRemote.SetLook(g_pImgRemote, g_pImgRemoteHover, 18, kWhite);
    RECT remote = PictureRect(320, 120, g_pImgRemote, 209, 214);
    m_btnRemote.Create(L"Remote Management", WS_VISIBLE, remote, this, kIdRemote, 0,
                       remote.bottom - 40, 0);

    m_btnMin.SetLook(g_pImgMinimize, g_pImgMinimizeHover, 0, 0);
    m_btnMin.Create(L"", WS_VISIBLE, PictureRect(480, 8, g_pImgMinimize, 21, 19), this, kIdMinimize,
                    0, 0, 0);

    m_btnClose.SetLook(g_pImgClose, g_pImgCloseHover, 0, 0);
    m_btnClose.Create(L"", WS_VISIBLE, PictureRect(510, 8, g_pImgClose, 23, 19), this, kIdClose, 0,
                      0, 0);

    m_chkRemember.UseSharedPictures();
    RECT remember = PictureRect(80, 326, g_pImgUnchecked, 24, 24);
    remember.right = 190;
    m_chkRemember.Create(L"Remember", 0, remember, this, kIdRemember, 1);

    m_btnClear.SetLook(g_pImgLoginButton, g_pImgLoginButtonHover, 20, kBlack);
    RECT clear = PictureRect(210, 326, g_pImgLoginButton, 97, 27);
    m_btnClear.Create(L"Clear", 0, clear, this, kIdClear, 0, clear.bottom - 25, 0);

    m_btnLogin.SetLook(g_pImgLoginButton, g_pImgLoginButtonHover, 20, kBlack);
    RECT login = PictureRect(360, 326, g_pImgLoginButtonHover, 97, 27);
    m_btnLogin.Create(L"Login", 0, login, this, kIdLogin, 0, login.bottom - 25, 0);

    SetEditLook(m_editIP, 20);
    m_editIP.Create(kEditIPAddress, RECT{197, 179, 479, 216}, this, kIdIP, 0);
    SetEditLook(m_editUser, 20);
    m_editUser.Create(0, RECT{197, 227, 479, 264}, this, kIdLogin, 0);
    SetEditLook(m_editPassword, 30);
    m_editPassword.Create(ES_PASSWORD, RECT{197, 268, 479, 305}, this, kIdLogin, 0);

    // When allocation or Create fails, the view runs without tooltips; PreTranslateMessage checks
    // for null.
    if (m_pToolTip && m_pToolTip->Create(this, 0)) {
        m_pToolTip->AddTool(&m_btnLocal, L"Local Access Management");
        m_pToolTip->AddTool(&m_btnRemote, L"Remote Access Management");
        m_pToolTip->AddTool(&m_editIP, L"Only enter numbers and points");
        m_pToolTip->AddTool(&m_chkRemember, L"Remember The IP And User Name");
        m_pToolTip->AddTool(&m_btnBack, L"Back to previous page");
        m_pToolTip->Activate(TRUE);
    }
    return TRUE;
}

BOOL CLogin::PreTranslateMessage(MSG* msg) {
    // No key closes the view or starts a login (Break is a cancel key too).
    if (msg->message == WM_KEYDOWN &&
        (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN || msg->wParam == VK_CANCEL))
        return TRUE;
    // A tooltip control sees the mouse only through the messages relayed to it here.
    if (m_pToolTip) m_pToolTip->RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
}

// Draws into the shared g_pGraphics frame, and draws nothing while that frame or the background is
// missing.
void CLogin::DrawView() {
    Gdiplus::Graphics* g = g_pGraphics;
    if (!g || !g_pImgLoginBackground) return;
    g->DrawImage(g_pImgLoginBackground, 0, 0, static_cast<INT>(g_pImgLoginBackground->GetWidth()),
                 static_cast<INT>(g_pImgLoginBackground->GetHeight()));
    if (!WMIACCESS::g_WmiMethod.IsRemote()) return;   // the two choice buttons draw themselves

    if (g_pImgRemotePanel) {
        g->DrawImage(g_pImgRemotePanel, 67, 98, static_cast<INT>(g_pImgRemotePanel->GetWidth()),
                     static_cast<INT>(g_pImgRemotePanel->GetHeight()));
    }
    g->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    Gdiplus::SolidBrush brush(Gdiplus::Color(0xFF1288A1));
    Gdiplus::FontFamily family(L"Arial");
    Gdiplus::Font label(&family, 16, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::Font heading(&family, 20, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    // A zero-size layout rectangle means no bounds, so the text is drawn from that point without
    // wrapping.
    g->DrawString(L"IP Address", -1, &label, Gdiplus::RectF(84, 188, 0, 0), nullptr, &brush);
    g->DrawString(L"User Name", -1, &label, Gdiplus::RectF(84, 232, 0, 0), nullptr, &brush);
    g->DrawString(L"Password", -1, &label, Gdiplus::RectF(84, 278, 0, 0), nullptr, &brush);
    g->DrawString(L"Remote Access Login", -1, &heading, Gdiplus::RectF(224, 138, 0, 0), nullptr,
                  &brush);
}

// The view is drawn first and its children after, so the children land on top of the background.
LRESULT CLogin::OnLayerPaint(WPARAM, LPARAM) {
    DrawView();
    PaintChildren(m_hWnd);
    return 0;
}

// BeginPaint and EndPaint validate the region; without them WM_PAINT would keep coming back.
void CLogin::OnPaint() {
    PAINTSTRUCT ps;
    ::BeginPaint(m_hWnd, &ps);   // the view is drawn only into the composed frame
    ::EndPaint(m_hWnd, &ps);
}

void CLogin::OnLButtonDown(UINT flags, CPoint point) {
    // A press on a free point of the view drags the whole window.
    POINT screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    // WM_NCLBUTTONDOWN expects screen coordinates, and HTCAPTION makes the main window's default
    // handling run its move loop; the send returns when the drag ends.
    if (HWND main = MainWindow())
        ::SendMessageW(main, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    CDialog::OnLButtonDown(flags, point);
}

LRESULT CLogin::OnCheckChanged(WPARAM id, LPARAM state) {
    // Only the Remember box updates m_bRemember; every check change repaints the frame.
    if (id == kIdRemember) m_bRemember = state ? TRUE : FALSE;
    RequestLayerPaint();
    return 0;
}

void CLogin::OnMinimizeButton() {
    if (HWND main = MainWindow()) ::ShowWindow(main, SW_SHOWMINIMIZED);
}

void CLogin::OnCloseButton() {
    // The flag is set first, so a login thread that finishes meanwhile takes its closing path. The
    // view's OnClose then waits for that thread before the main window is closed.
    g_bClosing = 1;
    HWND main = MainWindow();
    if (main) ::ShowWindow(main, SW_HIDE);
    SendMessage(WM_CLOSE);
    if (main) ::SendMessageW(main, WM_CLOSE, 0, 0);
}

// Also called on the login thread, so the box runs there with the view as its owner;
// WaitForLoginThread keeps serving messages for that reason.
void CLogin::ShowLoginMessage(WmiResult result) {
    if (const wchar_t* text = LoginMessageText(result))
        ::MessageBoxW(m_hWndView, text, L"Qorv", MB_OK);
}

// The form and the two choice buttons are always shown opposite to each other.
void CLogin::ShowRemoteForm(BOOL show) {
    const int form = show ? SW_SHOWNORMAL : SW_HIDE;
    const int choice = show ? SW_HIDE : SW_SHOWNORMAL;
    m_btnLocal.ShowWindow(choice);
    m_btnRemote.ShowWindow(choice);
    m_btnClear.ShowWindow(form);
    m_btnLogin.ShowWindow(form);
    m_editIP.ShowWindow(form);
    m_editUser.ShowWindow(form);
    m_editPassword.ShowWindow(form);
    m_chkRemember.ShowWindow(form);
    m_btnBack.ShowWindow(form);
}

void CLogin::OnLocalManagement() {
    // One login at a time: not while a local login is handed over (timer 200), a remote login
    // runs or is pending (timers 101 and 102), or the remote form is chosen; Back ends those.
    if (m_bLocalDone || m_bConnecting || m_bAutoRemotePending || WMIACCESS::g_WmiMethod.IsRemote())
        return;
    // Connects on the UI thread, with empty credentials for the local server.
    WMIACCESS::g_WmiMethod.SetRemote(false);
    WmiResult r = WMIACCESS::g_WmiMethod.Connect(kLocalServer, L"", L"");
    if (r == WMI_OK) {
        m_bLocalDone = TRUE;
        SetTimer(kTimerLocalDone, kTimerPeriod);
    } else {
        ShowLoginMessage(r);
    }
}

void CLogin::OnRemoteManagement() {
    // Not while a local login is handed over (a click queued during its connection) or a
    // remote login runs.
    if (m_bLocalDone || m_bConnecting) return;
    // From here on DrawView draws the remote panel and labels.
    WMIACCESS::g_WmiMethod.SetRemote(true);
    ShowRemoteForm(TRUE);

    CSettingsFile settings(g_szIniPath);
    // A stored Remember value of 0 unchecks the box and leaves the fields as they are; when it is
    // set and the stored connect info does not split, the fields are left as they are too.
    const int remember =
        CSettingsFile::LeadingNumber(settings.Read(CSettingsFile::kSetup, CSettingsFile::kConnectInfo3));
    m_chkRemember.SetCheck(remember);
    m_bRemember = remember ? TRUE : FALSE;
    if (remember) {
        std::wstring server, user;
        if (CSettingsFile::SplitConnectInfo(
                settings.Read(CSettingsFile::kSetup, CSettingsFile::kConnectInfo1), server, user)) {
            g_strServerIP.Set(server.c_str());
            m_editIP.SetText(server);
            m_editUser.SetText(user);
        }
    }
    RequestLayerPaint();
}

void CLogin::OnLogin() {
    BOOL idle = FALSE;
    // Only a caller that finds the flag FALSE goes on, so a click and the automatic-login timer
    // cannot both start a thread. The flag stays TRUE until the thread clears it, so the members
    // below are not rewritten while the thread reads them.
    if (!m_bConnecting.compare_exchange_strong(idle, TRUE)) return;   // one login at a time
    m_btnLogin.SetCaption(L"Logining");
    RequestLayerPaint();

    m_strLoginIP = m_editIP.GetShownText().str();
    m_strLoginUser = m_editUser.GetShownText().str();
    // The old password is zeroed before the new one replaces it.
    Wipe(m_strLoginPassword);
    m_strLoginPassword = m_editPassword.GetText().str();

    // Only the newest thread handle is kept; WaitForLoginThread and the destructor use it.
    if (m_hLoginThread) ::CloseHandle(m_hLoginThread);
    m_hLoginThread = ::CreateThread(nullptr, 0, LoginThreadProc, this, 0, nullptr);
    // Thread creation failed: the password is wiped, the caption is restored and the flag is
    // cleared, so a new attempt can start.
    if (!m_hLoginThread) {
        Wipe(m_strLoginPassword);
        m_btnLogin.SetCaption(L"Login");
        m_bConnecting = FALSE;
        RequestLayerPaint();
    }
}

DWORD WINAPI LoginThreadProc(LPVOID param) {
    CLogin* view = static_cast<CLogin*>(param);
    const std::wstring ip = view->m_strLoginIP;
    const std::wstring user = view->m_strLoginUser;
    std::wstring password;
    // The swap leaves the member empty, so the password remains only in this local copy, which is
    // wiped after connecting.
    password.swap(view->m_strLoginPassword);

    g_strServerIP.Set(ip.c_str());
    // An empty server would make the connection reconnect to the stored one with the stored
    // credentials: it is no address.
    WmiResult r = ip.empty() ? WMI_BAD_ADDRESS : WMIACCESS::g_WmiMethod.Connect(ip, user, password);
    Wipe(password);

    // The event is signalled before the connecting flag clears: once the flag reads clear, the
    // thread no longer uses the event, so the view may close it.
    if (g_bClosing) {
        ::SetEvent(view->m_hTimerExit);
        view->m_bConnecting = FALSE;
        return 0;
    }
    // The message box blocks this thread until it is dismissed, so m_bConnecting stays TRUE and no
    // second login starts in the meantime.
    if (r != WMI_OK) {
        view->ShowLoginMessage(r);
        view->m_btnLogin.SetCaption(L"Login");
        ::SetEvent(view->m_hTimerExit);
        view->m_bConnecting = FALSE;
        g_szStatus.Clear();
        return 0;
    }

    CSettingsFile settings(g_szIniPath);
    // The Remember state is always stored. The server and user are stored only for a manual login,
    // because an automatic login reads them from that same entry.
    settings.WriteInt(CSettingsFile::kSetup, CSettingsFile::kConnectInfo3, view->m_bRemember ? 1 : 0);
    if (!view->m_bAutoLogin)
        settings.Write(CSettingsFile::kSetup, CSettingsFile::kConnectInfo1,
                       CSettingsFile::JoinConnectInfo(ip, user));
    if (HWND main = MainWindow())
        ::PostMessageW(main, WM_LOGIN_DONE, static_cast<WPARAM>(view->m_bAutoLogin), 0);
    ::SetEvent(view->m_hTimerExit);
    view->m_bConnecting = FALSE;
    g_szStatus.Clear();
    // The flag is cleared before this send. OnClose therefore does not wait for this thread, which
    // is itself blocked until that WM_CLOSE returns.
    if (HWND self = view->m_hWndView) ::SendMessageW(self, WM_CLOSE, 0, 0);
    return 0;
}

void CLogin::AutoLogin() {
    // The plan's destructor wipes its password when AutoLogin returns.
    AutoLoginPlan plan = PlanAutoLogin(CSettingsFile(g_szIniPath), g_szExeDir);
    if (plan.action == AutoLoginPlan::kWait) return;
    m_bAutoLogin = TRUE;
    g_bLogEnabled = plan.logging;
    // A local plan connects at once. A remote plan without a usable server only records the
    // automatic and logging settings.
    if (plan.action == AutoLoginPlan::kLocal) {
        OnLocalManagement();
        return;
    }
    if (plan.action == AutoLoginPlan::kRemoteNoServer) return;

    m_bAutoRemotePending = TRUE;
    // The fields are filled before the timer can fire, because timers are served by the message
    // loop after this returns. Timer 101 opens the form and arms 102, which starts the login.
    SetTimer(kTimerAutoRemote, kTimerPeriod);
    g_strServerIP.Set(plan.server.c_str());
    m_editIP.SetText(plan.server);
    m_editUser.SetText(plan.user);
    m_editPassword.SetText(plan.password);
}

// Tests the bits of the number stored in kValue. For example, kAutoLogin and kLogging without
// kRemote give kLocal with logging on; with kRemote set as well, the stored connect info must
// split into server and user to give kRemote.
CLogin::AutoLoginPlan CLogin::PlanAutoLogin(const CSettingsFile& settings, const std::wstring& keyDir) {
    AutoLoginPlan plan;
    const std::wstring text = settings.Read(CSettingsFile::kSetup, CSettingsFile::kValue);
    // With no stored value, the plan is returned as constructed.
    if (text.empty()) return plan;
    const int value = CSettingsFile::LeadingNumber(text);
    if (!(value & CSettingsFile::kAutoLogin)) return plan;
    plan.logging = value & CSettingsFile::kLogging;
    if (!(value & CSettingsFile::kRemote)) {
        plan.action = AutoLoginPlan::kLocal;
        return plan;
    }
    if (!CSettingsFile::SplitConnectInfo(
            settings.Read(CSettingsFile::kSetup, CSettingsFile::kConnectInfo1), plan.server, plan.user)) {
        plan.action = AutoLoginPlan::kRemoteNoServer;
        return plan;
    }
    plan.action = AutoLoginPlan::kRemote;
    settings.LoadStoredPassword(keyDir, plan.password);   // none readable: empty
    return plan;
}

void CLogin::OnBack() {
    if (m_bConnecting) return;
    // An automatic login still to start is given up with the form.
    if (m_bAutoRemotePending) {
        // Both timers are killed, since the automatic login can be waiting at either stage.
        KillTimer(kTimerAutoRemote);
        KillTimer(kTimerAutoLogin);
        m_bAutoRemotePending = FALSE;
    }
    // Clearing the remote mode takes the panel out of DrawView and unblocks OnLocalManagement.
    WMIACCESS::g_WmiMethod.SetRemote(false);
    ShowRemoteForm(FALSE);
}

void CLogin::OnClear() {
    m_editIP.SetText(L"");
    m_editUser.SetText(L"");
    m_editPassword.SetText(L"");
    // The cleared fields appear only after the composed frame is repainted.
    RequestLayerPaint();
}

void CLogin::OnTimer(UINT_PTR id) {
    switch (id) {
    // Every timer kills itself on its first tick, so each runs once. The sends return only after
    // the main window has taken the login and repainted, and then the view closes.
    case kTimerLocalDone:
        ShowWindow(SW_HIDE);
        KillTimer(kTimerLocalDone);
        if (HWND main = MainWindow()) {
            ::SendMessageW(main, WM_LOGIN_DONE, static_cast<WPARAM>(m_bAutoLogin), 0);
            ::SendMessageW(main, WM_LAYER_PAINT, 0, 0);
        }
        SendMessage(WM_CLOSE);
        break;
    case kTimerAutoRemote:
        // The next timer is armed before OnRemoteManagement runs, so the form is filled before the
        // login starts.
        SetTimer(kTimerAutoLogin, kTimerPeriod);
        KillTimer(kTimerAutoRemote);
        OnRemoteManagement();
        break;
    case kTimerAutoLogin:
        KillTimer(kTimerAutoLogin);
        m_bAutoRemotePending = FALSE;   // the login thread's flag takes over
        OnLogin();
        break;
    default:
        break;
    }
    // The default handler runs for every timer, ours included.
    CDialog::OnTimer(id);
}

// Waits for the running login thread itself (an earlier thread's signal cannot end the wait),
// serving this thread's messages meanwhile: the login thread may be sending to the view or
// showing a message box owned by it.
void CLogin::WaitForLoginThread() {
    HANDLE thread = m_hLoginThread;
    if (!thread) return;
    for (;;) {
        // WAIT_OBJECT_0 means the thread ended; WAIT_OBJECT_0 + 1 means input arrived.
        DWORD woke = ::MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
        if (woke != WAIT_OBJECT_0 + 1) break;   // ended, or the wait failed
        MSG msg;
        // The queue is drained fully, because the next wait wakes only on input that arrives after
        // this check.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is posted again so the outer loop still sees it; the wait then ends without
            // the thread having finished.
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

void CLogin::OnClose() {
    // The event is closed only when no login thread is running or after the running one has been
    // waited for.
    if (m_bConnecting) WaitForLoginThread();
    if (m_hTimerExit) {
        ::CloseHandle(m_hTimerExit);
        m_hTimerExit = nullptr;
    }
    CDialog::OnClose();
}

void CLogin::OnDestroy() {
    CDialog::OnDestroy();
    // The pictures are freed through the same table they were loaded from; nulling them makes any
    // later DrawView skip them.
    for (const LoginPicture& p : kPictures) {
        delete *p.image;
        *p.image = nullptr;
    }
    delete m_pToolTip;
    m_pToolTip = nullptr;
}
