#include "WemQorvApp.h"

#include <commctrl.h>
#include <objbase.h>

#include "CSkinCache.h"
#include "ExitDeadline.h"
#include "ProgramPaths.h"
#include "SharedPictures.h"
#include "StatusText.h"
#include "WemQorvDlg.h"
#include "WmiMethod.h"

CWemQorvApp::CWemQorvApp() {}

BOOL CWemQorvApp::InitInstance() {
    if (!SocketsStartup())
        ::MessageBoxW(nullptr, L"Failed to Initialize Sockets", L"Qorv", MB_ICONERROR);

    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    CWinApp::InitInstance();

    // Lets other processes see that the program runs; a second instance starts normally.
    ::CreateMutexW(nullptr, FALSE, L"{8D35666C-21D6-4111-832F-81F1CAA1E70C}");

    Gdiplus::GdiplusStartupInput gdiplus;
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &gdiplus, nullptr);

    LoadSharedPictures();

    g_szStatus.Clear();
    g_szIniPath[0] = L'\0';
    SetProgramPaths(nullptr);

    // Every thread of the program makes its WMI calls in this apartment.
    if (FAILED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_SPEED_OVER_MEMORY)))
        return FALSE;
    m_bComStarted = true;

    {
        CWemQorvDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();
        m_pMainWnd = nullptr;
    }
    return FALSE;
}

int CWemQorvApp::ExitInstance() {
    DeleteSharedPictures();
    CSkinCache::Release();   // before GDI+ goes
    if (m_gdiplusToken) {
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
        m_gdiplusToken = 0;
    }
    WMIACCESS::g_WmiMethod.Close();
    // A power request, a liveness query or a connection attempt may still be inside a remote
    // call with its own hold on the connection: COM goes only after the last of them has let
    // go of it, waited for within what the close left of the exit's bound. One that outlives
    // it keeps COM, and the process ends right after.
    if (m_bComStarted && WMIACCESS::g_WmiMethod.WaitUnlockedCalls(g_exitDeadline.Left())) {
        ::CoUninitialize();
        m_bComStarted = false;
    }
    return CWinApp::ExitInstance();
}
