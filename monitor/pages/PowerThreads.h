// The power page's one-shot threads: a power request ("shutdown" or "Reboot" of the remote
// operating system) under the power request lock, and the liveness check. Both use the
// connection only through g_WmiMethod's operations and report only by sending
// WM_CONNECTION_LOST to the main window.
#pragma once

#include <winsock2.h>
#include <windows.h>

enum PowerAction {
    kPowerOff = 0,   // "shutdown"
    kReboot = 1,     // "Reboot"
};

// Starts PowerThreadProc for `action` under `lock` (the page's auto-reset event; signalled
// means free). The thread gets its own handle of the lock, so it never reaches back into the
// page. FALSE when nothing was started.
BOOL StartPowerRequest(HANDLE lock, int action);

// Argument: the request StartPowerRequest made (the thread owns it). Takes the lock, then
// either executes the action or, while the connected flag is clear, sends WM_CONNECTION_LOST;
// the outcome of the call is not looked at.
DWORD WINAPI PowerThreadProc(LPVOID request);

// No argument used. A liveness query that does not answer 0 sends WM_CONNECTION_LOST.
DWORD WINAPI HeartbeatThreadProc(LPVOID);
