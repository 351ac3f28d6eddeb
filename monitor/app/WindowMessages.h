// The program's own window messages, counted from WM_USER + 100 (0x465 and 0x466 unused).
#pragma once

#include <winsock2.h>
#include <windows.h>

const UINT WM_LAYER_PAINT = 0x464;       // to the main window: compose; to a child: draw now
const UINT WM_LOGIN_DONE = 0x467;        // wParam: automatic login
const UINT WM_CHECK_CHANGED = 0x468;     // wParam: control id, lParam: checked state
const UINT WM_EDIT_CHANGED = 0x469;      // wParam: control id
const UINT WM_SAVE_SETTINGS = 0x46A;
const UINT WM_LOAD_SETTINGS = 0x46B;
const UINT WM_CONNECTION_LOST = 0x46C;
const UINT WM_RECONNECTED = 0x46D;

// wParam of the WM_LAYER_PAINT that a page worker sends after a poll.
const WPARAM kPollRepaint = 1010;
// wParam of the WM_LAYER_PAINT of an edit's caret blink: nothing but the caret changed.
const WPARAM kCaretRepaint = 1011;

// To an edit that noted its caret during a pass (RenderState.h): draw the caret now.
const UINT WM_LAYER_CARET = WM_APP + 0x130;
