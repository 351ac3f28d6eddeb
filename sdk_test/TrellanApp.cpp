/*
 * Sets up the common controls, then runs the test dialog modally as the main window.
 */
#include "TrellanApp.h"

#include <commctrl.h>

#include "TrellanDlg.h"

CTrellanApp theApp;

CTrellanApp::CTrellanApp() {}

BOOL CTrellanApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    CWinApp::InitInstance();

    CTrellanDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // FALSE skips the message loop, so the program exits once the dialog closes.
    return FALSE;
}
