// The program's entry point: the application object's start-up and shutdown.
#include <winsock2.h>
#include <windows.h>

#include "CWinApp.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    CWinApp* app = CWinApp::GetApp();
    if (!app) return -1;
    app->m_hInstance = instance;
    int code = app->InitInstance() ? app->Run() : app->ExitInstance();
    SocketsCleanup();
    return code;
}
