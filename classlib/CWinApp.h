// The application object: one static instance per program. The program's entry point runs
// its InitInstance; when that returns FALSE, ExitInstance follows and the process ends.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>

class CWnd;

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop, for programs whose InitInstance returns TRUE.
    virtual int Run();

    static CWinApp* GetApp();
    // The main window's handle while its window exists, else null: safe from any thread
    // (unlike m_pMainWnd, whose object may go away).
    static HWND GetMainHwnd();

    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;

private:
    friend class CWnd;
    friend LRESULT CALLBACK ClassLibWndProc(HWND, UINT, WPARAM, LPARAM);
    static std::atomic<HWND> s_hMainWnd;
};

// Windows Sockets 1.1 for the program; FALSE on failure. Ended when the program ends.
BOOL SocketsStartup();
void SocketsCleanup();
