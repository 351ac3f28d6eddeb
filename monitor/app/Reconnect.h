// The reconnect thread: one attempt to restore the lost connection with the stored server
// and credentials. It talks to the main window only through its handle (never through the
// window object, which may be gone when the attempt ends).
#pragma once

#include <winsock2.h>
#include <windows.h>

// The period of the main window's reconnect timer.
const UINT_PTR kReconnectTimer = 103;
const UINT kReconnectPeriod = 500;

// Sent by the reconnect thread to the main window, which owns timer 103:
// the attempt succeeded: stop timer 103 and clear the timer flag.
const UINT kReconnectSucceeded = WM_APP + 0x120;
// the attempt has ended (after WM_RECONNECTED when it succeeded): clear the running flag.
const UINT kReconnectEnded = WM_APP + 0x121;

// The argument is the main window's handle. "Connecting to the server..." into the status
// text and a new frame (WM_LAYER_PAINT); then CWmiMethod::Connect with three empty texts. On success: the status
// cleared, kReconnectSucceeded, a new frame, WM_RECONNECTED. Always kReconnectEnded last.
DWORD WINAPI ReconnectThreadProc(LPVOID mainWindow);
