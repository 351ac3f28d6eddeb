// The main window's page set: the ten pages, the page bar and the title buttons, the login
// hand-over, page switching, the settings broadcasts, reconnection and closing.
#include "WemQorvDlg.h"

#include <string>

#include "CBeepPage.h"
#include "CCpuPage.h"
#include "CDioPage.h"
#include "CFanPage.h"
#include "CLogPage.h"
#include "CLogin.h"
#include "CMyButton.h"
#include "CPowerPage.h"
#include "CSmartFanPage.h"
#include "CTempPage.h"
#include "CVoltagePage.h"
#include "CWdtPage.h"
#include "Cpage.h"
#include "ExitDeadline.h"
#include "PageTable.h"
#include "ProgramPaths.h"
#include "Reconnect.h"
#include "RenderState.h"
#include "SharedPictures.h"
#include "WindowMessages.h"
#include "WmiMethod.h"
#include "resource.h"

namespace {

const DWORD kBarCaptionNormal = 0xFFFFFFFF;
const DWORD kBarCaptionHover = 0xFF9F8923;   // ARGB 0xFF23899F in the stored colour form
const int kPageLeft = 14;
const int kPageTop = 86;
const int kPageWidth = 543;
const int kPageHeight = 359;
// How long closing waits at most for the page workers to end before it leaves a page undeleted
// (within the exit's bound).
const DWORD kWorkerStopWait = 3000;
// A close that came inside a page's handler looks this often whether the handler returned.
const UINT_PTR kDeferredCloseTimer = 104;
const UINT kDeferredClosePeriod = 100;

void ShowSelected(CMyButton* button, BOOL selected) {
    button->m_pImgCurrent = selected ? button->m_pImgHover : button->m_pImgNormal;
    button->m_crCurrent = selected ? button->m_crHover : button->m_crNormal;
    button->m_bSelected = selected;
}

void CreateTitleButton(CMyButton& button, CWnd* parent, Gdiplus::Image* normal,
                       Gdiplus::Image* hover, int left, int top, UINT id) {
    button.m_pImgNormal = normal;
    button.m_pImgCurrent = normal;
    button.m_pImgHover = hover;
    RECT r = {left, top, left, top};
    if (normal) {
        r.right += static_cast<LONG>(normal->GetWidth());
        r.bottom += static_cast<LONG>(normal->GetHeight());
    }
    button.Create(L"", 0, r, parent, id, 0, 0, 0);
}

}  // namespace

void CWemQorvDlg::ConstructPages() {
    for (int i = 0; i < kPageCount; ++i) {
        m_pPages[i] = nullptr;
        m_pPageButtons[i] = nullptr;
    }
    // Construction order: each page takes its event numbers in this order.
    m_pPages[kPageWdt] = new CWdtPage;
    m_pPages[kPageTemp] = new CTempPage;
    m_pPages[kPageFan] = new CFanPage;
    m_pPages[kPageVoltage] = new CVoltagePage;
    m_pPages[kPagePower] = new CPowerPage;
    m_pPages[kPageDio] = new CDioPage;
    m_pPages[kPageSmartFan] = new CSmartFanPage;
    m_pPages[kPageSetup] = new CBeepPage;
    m_pPages[kPageLog] = new CLogPage;
    m_pPages[kPageCpu] = new CCpuPage;
}

void CWemQorvDlg::CreateLoginView() {
    g_Login.Create(IDD_LOGIN, this);
    int width = 567, height = 500;
    if (g_pImgBackground) {
        width = static_cast<int>(g_pImgBackground->GetWidth());
        height = static_cast<int>(g_pImgBackground->GetHeight());
    }
    g_Login.MoveWindow(0, 0, width, height, TRUE);
    g_Login.ShowWindow(SW_SHOWNORMAL);
    g_Login.AutoLogin();
}

LRESULT CWemQorvDlg::OnLoginDone(WPARAM automatic, LPARAM) {
    if (g_bClosing) return 0;
    // One hand-over per run: a second success (a local and a remote login finishing
    // together) must not build a second bar.
    if (m_bPagesCreated) return 0;
    m_nPageMask |= DetectPages(m_pPages);
    CreatePages();

    for (CMyButton* button : m_pPageButtons) {
        if (button) button->ShowWindow(SW_SHOWNORMAL);
    }
    m_btnMin.ShowWindow(SW_SHOWNORMAL);
    m_btnClose.ShowWindow(SW_SHOWNORMAL);

    for (int i = 0; i < kPageCount; ++i) {
        if (!(m_nPageMask & (1 << i))) continue;
        if (m_pPages[i] && m_pPages[i]->m_hWnd) m_pPages[i]->ShowWindow(SW_SHOWNORMAL);
        if (m_pPageButtons[i]) ShowSelected(m_pPageButtons[i], TRUE);
        break;
    }

    if (automatic) {
        for (Cpage* page : m_pPages) {
            if (page && page->m_hWnd) page->LoadSettings();
        }
    }

    WriteLoginLog(CTime::GetCurrentTime(), WMIACCESS::g_WmiMethod.User().c_str());
    m_strServer = WMIACCESS::g_WmiMethod.Server();
    m_strVersion = kVersionText;
    if (!g_bClosing) RenderLayeredWindow();
    return 0;
}

void CWemQorvDlg::WriteLoginLog(const CTime& when, const wchar_t* user) {
    std::wstring path = std::wstring(g_szExeDir) + L"Login.log";
    if (path.size() >= kPathChars) return;   // never cut into another file's name
    CString key = when.Format(L"%H:%M:%S %a,%b %d,%Y");
    CString value;
    value.Format(L"User %s Login", user);
    ::WritePrivateProfileStringW(L"Event", key, value, path.c_str());
}

void CWemQorvDlg::CreatePages() {
    m_bPagesCreated = TRUE;
    RECT rects[kPageCount];
    LayoutPageBar(m_nPageMask, rects);
    for (int i = kPageCount - 1; i >= 0; --i) {
        if (!(m_nPageMask & (1 << i)) || !m_pPages[i]) continue;
        CMyButton* button = new CMyButton;
        button->m_strFontName = L"Arial";
        button->m_fFontSize = 12;
        button->m_crNormal = kBarCaptionNormal;
        button->m_crHover = kBarCaptionHover;
        button->m_crCurrent = kBarCaptionNormal;
        button->m_pImgNormal = g_pImgPageButtons[2 * i];
        button->m_pImgHover = g_pImgPageButtons[2 * i + 1];
        button->m_pImgCurrent = button->m_pImgNormal;
        m_pPageButtons[i] = button;
        // Created hidden; OnLoginDone shows the bar once every button exists.
        button->Create(g_PageTable[i].caption, 0, rects[i], this, g_PageTable[i].command, 0,
                       kPageBarTextY, 0);

        Cpage* page = m_pPages[i];
        page->m_strTitle = g_PageTable[i].title;
        page->Create(IDD_PAGE, this);
        page->MoveWindow(kPageLeft, kPageTop, kPageWidth, kPageHeight, FALSE);
    }
    CreateTitleButton(m_btnMin, this, g_pImgMinimize, g_pImgMinimizeHover, 480, 5, 1002);
    CreateTitleButton(m_btnClose, this, g_pImgClose, g_pImgCloseHover, 510, 5, 1003);
}

void CWemQorvDlg::OnPageButton(UINT id) {
    const int k = PageIndexFromCommand(id);
    for (int i = 0; i < kPageCount; ++i) {
        if (!m_pPageButtons[i]) continue;
        const BOOL selected = i == k;
        ShowSelected(m_pPageButtons[i], selected);
        if ((m_nPageMask & (1 << i)) && m_pPages[i] && m_pPages[i]->m_hWnd)
            m_pPages[i]->ShowWindow(selected ? SW_SHOWNORMAL : SW_HIDE);
    }
    // Showing a page repaints nothing by itself: a window pushed with UpdateLayeredWindow
    // gets no WM_PAINT. Compose the switched page at once.
    if (!g_bClosing) RenderLayeredWindow();
}

LRESULT CWemQorvDlg::OnSaveSettings(WPARAM, LPARAM) {
    for (Cpage* page : m_pPages) {
        if (page && page->m_hWnd) page->SaveSettings();
    }
    return 0;
}

LRESULT CWemQorvDlg::OnLoadSettings(WPARAM, LPARAM) {
    for (Cpage* page : m_pPages) {
        if (page && page->m_hWnd) page->LoadSettings();
    }
    return 0;
}

LRESULT CWemQorvDlg::OnConnectionLost(WPARAM, LPARAM) {
    if (WMIACCESS::g_WmiMethod.IsConnected() || m_bReconnectTimer) return 0;
    m_bReconnectTimer = TRUE;
    SetTimer(kReconnectTimer, kReconnectPeriod);
    return 0;
}

void CWemQorvDlg::OnTimer(UINT_PTR id) {
    if (id == kDeferredCloseTimer && !PageHandlerRunning()) {
        KillTimer(kDeferredCloseTimer);
        m_bClosePending = FALSE;
        SendMessage(WM_CLOSE);
        return;
    }
    if (id == kReconnectTimer && !m_bReconnecting && !m_bClosed) {
        m_bReconnecting = TRUE;
        // The last attempt has reported its end; closing waits only for the running one.
        if (m_hReconnectThread) ::CloseHandle(m_hReconnectThread);
        m_hReconnectThread = ::CreateThread(nullptr, 0, ReconnectThreadProc, m_hWnd, 0, nullptr);
        if (!m_hReconnectThread) m_bReconnecting = FALSE;
    }
    CDialog::OnTimer(id);
}

LRESULT CWemQorvDlg::OnReconnectSucceeded(WPARAM, LPARAM) {
    KillTimer(kReconnectTimer);
    m_bReconnectTimer = FALSE;
    return 0;
}

LRESULT CWemQorvDlg::OnReconnectEnded(WPARAM, LPARAM) {
    m_bReconnecting = FALSE;
    return 0;
}

LRESULT CWemQorvDlg::OnReconnected(WPARAM, LPARAM) {
    if (m_bClosed) return 0;
    for (int i = kPageCount - 1; i >= 0; --i) {
        if ((m_nPageMask & (1 << i)) && m_pPages[i]) m_pPages[i]->StartPolling();
    }
    return 0;
}

void CWemQorvDlg::OnCloseButton() {
    g_bClosing = 1;
    SendMessage(WM_CLOSE);
}

void CWemQorvDlg::OnMinimizeButton() { ShowWindow(SW_SHOWMINIMIZED); }

BOOL CWemQorvDlg::PageHandlerRunning() const {
    for (int i = 0; i < kPageCount; ++i) {
        if (m_pPages[i] && m_pPages[i]->IsHandlingMessage(TRUE)) return TRUE;
        if (m_pPageButtons[i] && m_pPageButtons[i]->IsHandlingMessage()) return TRUE;
    }
    return FALSE;
}

BOOL CWemQorvDlg::DeferClose() {
    // Closing deletes the pages: not while a handler of one is on the stack (a close sent
    // by the platform or another program reaches this window inside the Wake-on-LAN dialog's
    // loop, for one). The close is made once they have returned.
    if (m_bClosed || !PageHandlerRunning()) return FALSE;
    if (!m_bClosePending) {
        m_bClosePending = TRUE;
        SetTimer(kDeferredCloseTimer, kDeferredClosePeriod);
    }
    return TRUE;
}

void CWemQorvDlg::CloseInOrder() {
    if (m_bClosed) return;
    m_bClosed = TRUE;
    g_exitDeadline.Start();
    // Whatever the way out: nothing is composed or handed over from here on, and a login
    // thread ends without a word.
    g_bClosing = 1;
    KillTimer(kReconnectTimer);
    // The login view waits for its login thread.
    if (g_Login.m_hWnd && g_Login.IsConnecting()) g_Login.SendMessage(WM_CLOSE);
    ClosePages(TRUE);
    // A reconnection attempt that outlives the exit's bound publishes nothing once the
    // connection is closed, and COM is left to it.
    if (m_hReconnectThread) {
        WaitServingSentMessages(&m_hReconnectThread, 1, g_exitDeadline.Left());
        ::CloseHandle(m_hReconnectThread);
        m_hReconnectThread = nullptr;
    }
    if (m_hUser32) {
        g_pfnUpdateLayeredWindow = nullptr;
        g_bUpdateLayeredWindowFound = FALSE;
        ::FreeLibrary(m_hUser32);
        m_hUser32 = nullptr;
    }
}

void CWemQorvDlg::ClosePages(BOOL lockFirmware) {
    // Stop every worker first; a worker that is between two firmware calls sees the stop and
    // makes no further call. Messages the workers send meanwhile are served.
    Cpage::StopWorkers(m_pPages, kPageCount, g_exitDeadline.Left(kWorkerStopWait));

    // Kept for good: from here on no firmware method executes in any thread.
    if (lockFirmware && !m_bFirmwareLocked && WMIACCESS::g_WmiMethod.m_hMutex) {
        ::WaitForSingleObject(WMIACCESS::g_WmiMethod.m_hMutex, INFINITE);
        m_bFirmwareLocked = TRUE;
    }

    // A page or bar button whose handler is on the stack (the end of the session came inside
    // it) keeps its window and object until the main window goes.
    BOOL busy[kPageCount];
    for (int i = 0; i < kPageCount; ++i) {
        Cpage* page = m_pPages[i];
        busy[i] = page && page->IsHandlingMessage(TRUE);
        if (page && page->m_hWnd && !busy[i]) page->SendMessage(WM_CLOSE);
        if (m_pPageButtons[i] && !m_pPageButtons[i]->IsHandlingMessage()) {
            delete m_pPageButtons[i];
            m_pPageButtons[i] = nullptr;
        }
        if (page && page->m_hWnd && !busy[i]) page->DestroyWindow();
    }
    DeletePageButtonPictures();
    // A page whose worker still runs (blocked on the firmware lock) is left alive, so the
    // worker never touches freed memory; the process ends right after.
    for (int i = 0; i < kPageCount; ++i) {
        if (!busy[i]) Cpage::DeleteIfStopped(m_pPages[i]);
    }
}
