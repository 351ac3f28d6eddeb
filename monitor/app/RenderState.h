// Drawing state shared by every window that draws into the composed frame.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <atomic>

// The surface of the compose pass in progress; NULL outside a pass. UI thread only.
extern Gdiplus::Graphics* g_pGraphics;

// Set by the close buttons, never cleared: from then on nothing is composed.
extern std::atomic<int> g_bClosing;

// The version shown in the window text and at the bottom of the frame.
extern const wchar_t kVersionText[];   // "V1.33"

// Asks the main window for a new frame (no effect without a main window).
void RequestLayerPaint();
