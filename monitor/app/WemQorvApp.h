// The monitoring program's application object: start-up runs the main window modally, and
// the program ends when it closes.
#pragma once

#include "ClassLib.h"

class CWemQorvApp : public CWinApp {
public:
    CWemQorvApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    ULONG_PTR m_gdiplusToken = 0;
    bool m_bComStarted = false;
};

extern CWemQorvApp theApp;
