// A small stand-in for the main window, for tests of windows that draw into the composed
// frame: it is the application's main window, records what its children tell it, and composes
// a frame into a bitmap that the test can read pixel by pixel.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClassLib.h"
#include "MessagePump.h"

struct CRecordedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::wstring status;   // the status text when the message arrived
    RECT part;             // a WM_LAYER_PAINT's part of the frame; empty: the whole
};

class CTestMainWnd : public CWnd {
public:
    static const int kWidth = 567;
    static const int kHeight = 500;

    // Creates the window, visible at (40,40), and makes it the application's main window.
    BOOL Create();

    // One pass: every visible child draws into a new bitmap of the window's size.
    std::unique_ptr<Gdiplus::Bitmap> Compose();

    std::vector<CRecordedMessage> Received(UINT message) const;
    void ClearReceived() { m_received.clear(); }
    int LayerPaints() const { return m_nLayerPaints; }

    // Runs on WM_CONNECTION_LOST, on this window's thread.
    std::function<void()> m_onConnectionLost;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::vector<CRecordedMessage> m_received;
    std::atomic<int> m_nLayerPaints{0};
};

// The test program's application object (so that controls find the main window).
CWinApp& TestApp();

// One main window for the whole test program (taking a top-level window down costs Wine
// seconds without a window manager). Its record is cleared here; tests destroy what they
// put on it.
CTestMainWnd& SharedMainWindow();

// A solid picture of one colour; owned by the caller.
std::unique_ptr<Gdiplus::Bitmap> MakeSolidPicture(int width, int height, Gdiplus::ARGB colour);

// Pixels of exactly `colour` inside [left, right) x [top, bottom).
int CountPixels(Gdiplus::Bitmap& frame, int left, int top, int right, int bottom, Gdiplus::ARGB colour);
Gdiplus::ARGB PixelAt(Gdiplus::Bitmap& frame, int x, int y);

