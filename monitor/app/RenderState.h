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

// The part of the frame that the pass in progress composes again, in main-window coordinates;
// NULL when it composes all of it. Outside that part the kept frame stays. UI thread only.
extern const RECT* g_pDirtyRect;
// Where the main window's client area begins on the screen, for the pass in progress.
extern POINT g_ptFrameOrigin;
// Whether a drawing over `rect` (main-window coordinates) shows in the pass in progress: what
// lies wholly outside its part is left out.
BOOL InDirtyRect(const RECT& rect);
BOOL InDirtyRect(int left, int top, int right, int bottom);
// Whether the visible window `wnd` (a child of the main window or of a page) draws in the pass.
BOOL WindowInDirtyRect(HWND wnd);
// Sends WM_LAYER_PAINT to each visible child of `parent` that draws in the pass, in the
// platform's order (the list taken once: walking it window by window costs a server call each).
void PaintChildren(HWND parent);

// Asks the main window for a new frame (no effect without a main window): the whole frame, or
// only `part` (main-window coordinates) when that alone changed.
void RequestLayerPaint(const RECT* part = nullptr);
