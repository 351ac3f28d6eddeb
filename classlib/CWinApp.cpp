/*
 * Keeps the program's single application object in a file-level pointer set by its constructor,
 * runs the main message loop, and starts and ends Windows Sockets at most once at a time through
 * g_bSockets.
 */
#include "CWinApp.h"

#include <winsock2.h>

#include "CWnd.h"

namespace {
CWinApp* g_pApp = nullptr;
bool g_bSockets = false;
}

std::atomic<HWND> CWinApp::s_hMainWnd{nullptr};

CWinApp::CWinApp() {
    g_pApp = this;
}

CWinApp::~CWinApp() {
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* CWinApp::GetApp() { return g_pApp; }

HWND CWinApp::GetMainHwnd() {
    return s_hMainWnd.load();
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() {
    MSG msg;
    for (;;) {
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
        CWnd::DeleteTempMap();
    }
    int code = ExitInstance();
    // A nonzero ExitInstance code wins; otherwise the code comes from the WM_QUIT message's
    // wParam.
    return code ? code : static_cast<int>(msg.wParam);
}

BOOL SocketsStartup() {
    if (g_bSockets) return TRUE;
    WSADATA data;
    if (::WSAStartup(MAKEWORD(1, 1), &data) != 0) return FALSE;
    g_bSockets = true;
    return TRUE;
}

void SocketsCleanup() {
    if (!g_bSockets) return;
    ::WSACleanup();
    g_bSockets = false;
}
