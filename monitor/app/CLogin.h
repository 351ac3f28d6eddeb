// The login view: covers the main window until a connection exists. Local management
// connects on the UI thread; remote management on one login thread at a time. A success hands
// over to the main window with WM_LOGIN_DONE and closes the view.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <atomic>
#include <string>

#include "CMyButton.h"
#include "CMyCheckBox.h"
#include "CMyEDIT.h"
#include "ClassLib.h"
#include "StatusText.h"
#include "WmiResult.h"

class CSettingsFile;

// The login view's own pictures, loaded by its OnInitDialog, deleted by its OnDestroy.
extern Gdiplus::Image* g_pImgLoginBackground;    // 130
extern Gdiplus::Image* g_pImgLocal;              // 131
extern Gdiplus::Image* g_pImgRemote;             // 132
extern Gdiplus::Image* g_pImgLocalHover;         // 133
extern Gdiplus::Image* g_pImgRemoteHover;        // 134
extern Gdiplus::Image* g_pImgRemotePanel;        // 139
extern Gdiplus::Image* g_pImgLoginButton;        // 140
extern Gdiplus::Image* g_pImgLoginButtonHover;   // 141
extern Gdiplus::Image* g_pImgBack;               // 197
extern Gdiplus::Image* g_pImgBackHover;          // 198

// The IP text of the last remote login (or the remembered one); read by the Wake-on-LAN
// dialog. Replaced and read as a whole text: the login thread writes it.
extern CStatusText g_strServerIP;

// The message a failed connection shows (caption "Qorv"), or null for codes that show none.
const wchar_t* LoginMessageText(WmiResult result);

class CLogin : public CDialog {
public:
    // Control ids.
    static constexpr UINT kIdLocal = 1000;
    static constexpr UINT kIdRemote = 1001;
    static constexpr UINT kIdMinimize = 1002;
    static constexpr UINT kIdClose = 1003;
    static constexpr UINT kIdClear = 1004;
    static constexpr UINT kIdLogin = 1005;   // also the user and password edits
    static constexpr UINT kIdIP = 1006;
    static constexpr UINT kIdBack = 1025;
    static constexpr UINT kIdRemember = 1500;

    // One-shot timers (500 ms each).
    static constexpr UINT_PTR kTimerLocalDone = 200;
    static constexpr UINT_PTR kTimerAutoRemote = 101;
    static constexpr UINT_PTR kTimerAutoLogin = 102;
    static constexpr UINT kTimerPeriod = 500;

    static constexpr wchar_t kLocalServer[] = L"Local(127.0.0.1)";

    CLogin();
    ~CLogin() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // What "Set.ini" asks for at start-up.
    struct AutoLoginPlan {
        enum Action {
            kWait,             // no automatic login
            kLocal,            // local automatic login
            kRemote,           // remote automatic login with server, user and password
            kRemoteNoServer,   // remote asked for, but no server remembered: wait
        };
        Action action = kWait;
        int logging = 0;       // the logging switch to set (4 or 0) when not kWait
        std::wstring server;
        std::wstring user;
        std::wstring password;
        ~AutoLoginPlan();
    };
    // Reads "SETUP" of `settings`; the stored password is decrypted under the key file in
    // keyDir (none readable: an empty password).
    static AutoLoginPlan PlanAutoLogin(const CSettingsFile& settings, const std::wstring& keyDir);

    // Called once by the main window right after it created the view.
    void AutoLogin();
    void DrawView();

    // The handlers, public for the main window and the tests.
    void OnLocalManagement();
    void OnRemoteManagement();
    void OnLogin();
    void OnBack();
    void OnClear();

    BOOL IsConnecting() const { return m_bConnecting; }
    BOOL IsAutoLogin() const { return m_bAutoLogin; }

    CMyEDIT m_editIP;
    CMyEDIT m_editUser;
    CMyEDIT m_editPassword;
    std::atomic<BOOL> m_bConnecting{FALSE};
    BOOL m_bAutoLogin = FALSE;   // never cleared once set
    CMyButton m_btnLogin;
    CMyCheckBox m_chkRemember;
    CToolTipCtrl* m_pToolTip;
    CMyButton m_btnLocal;
    CMyButton m_btnRemote;
    CMyButton m_btnClose;
    CMyButton m_btnMin;
    CMyButton m_btnClear;
    CMyButton m_btnBack;
    HANDLE m_hTimerExit;   // "TimerExit": signalled by every login thread as it ends

protected:
    void OnPaint();
    void OnClose();
    void OnDestroy();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);
    LRESULT OnLayerPaint(WPARAM, LPARAM);
    LRESULT OnCheckChanged(WPARAM id, LPARAM state);
    void OnMinimizeButton();
    void OnCloseButton();

    DECLARE_MESSAGE_MAP()

private:
    friend DWORD WINAPI LoginThreadProc(LPVOID view);

    void ShowRemoteForm(BOOL show);
    void WaitForLoginThread();
    void ShowLoginMessage(WmiResult result);

    std::atomic<HWND> m_hWndView{nullptr};   // the view's window, for the login thread
    HANDLE m_hLoginThread = nullptr;      // the running (or last) login thread
    BOOL m_bLocalDone = FALSE;            // a local login succeeded; timer 200 hands over
    BOOL m_bAutoRemotePending = FALSE;    // the automatic remote login's timers 101/102 run
    std::atomic<BOOL> m_bRemember{FALSE}; // the Remember box, for the login thread
    // The texts one login thread uses; written before it starts, read only by it.
    std::wstring m_strLoginIP;
    std::wstring m_strLoginUser;
    std::wstring m_strLoginPassword;
};

// The login thread: one remote connection attempt with the texts of the view's form.
DWORD WINAPI LoginThreadProc(LPVOID view);

extern CLogin g_Login;
