// Drawing state shared by every window that draws into the composed frame.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <atomic>
#include <vector>

// The surface of the compose pass in progress; NULL outside a pass. UI thread only.
extern Gdiplus::Graphics* g_pGraphics;

// The main window draws the carets over the finished frame and keeps the frame without them,
// so that a caret blink composes nothing new. While it composes, this collects the edits that
// owe a caret, each with the rectangle its caret may cover (it is then sent WM_LAYER_CARET);
// NULL when nobody collects (a stand-in main window): the edit draws its caret with its text.
// UI thread only.
struct CaretNote {
    HWND window;
    RECT place;
};
extern std::vector<CaretNote>* g_pCaretNotes;

// Set by the close buttons, never cleared: from then on nothing is composed.
extern std::atomic<int> g_bClosing;

// The version shown in the window text and at the bottom of the frame.
extern const wchar_t kVersionText[];   // "V1.33"

// Asks the main window for a new frame (no effect without a main window).
void RequestLayerPaint();
