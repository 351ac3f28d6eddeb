// Trellan's application object: start-up runs the SDK test dialog modally, and the program
// ends when it closes.
#pragma once

#include "ClassLib.h"

class CTrellanApp : public CWinApp {
public:
    CTrellanApp();
    BOOL InitInstance() override;
};

extern CTrellanApp theApp;
