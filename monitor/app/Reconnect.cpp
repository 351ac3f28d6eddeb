#include "Reconnect.h"

#include "StatusText.h"
#include "WindowMessages.h"
#include "WmiMethod.h"

DWORD WINAPI ReconnectThreadProc(LPVOID mainWindow) {
    HWND main = static_cast<HWND>(mainWindow);
    g_szStatus.Set(L"Connecting to the server...");
    // A layered window pushed with UpdateLayeredWindow gets no WM_PAINT from an
    // invalidation, so the new frame is asked for directly.
    ::SendMessageW(main, WM_LAYER_PAINT, 0, 0);
    WmiResult r = WMIACCESS::g_WmiMethod.Connect(L"", L"", L"");
    if (r == WMI_OK) {
        g_szStatus.Clear();
        ::SendMessageW(main, kReconnectSucceeded, 0, 0);
        ::SendMessageW(main, WM_LAYER_PAINT, 0, 0);
        ::SendMessageW(main, WM_RECONNECTED, 0, 0);
    }
    ::SendMessageW(main, kReconnectEnded, static_cast<WPARAM>(r == WMI_OK), 0);
    return 0;
}
