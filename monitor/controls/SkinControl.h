// Helpers shared by the skinned controls: they draw into the frame being composed and ask
// the main window for a new frame whenever their look changes.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "ClassLib.h"

// Offset of a page's client area in the main window.
const int kPageOffsetX = 14;
const int kPageOffsetY = 86;

// A colour kept as 0xAABBGGRR, as GDI+ wants it (0xAARRGGBB).
inline Gdiplus::ARGB ArgbFromStored(DWORD stored) {
    return (stored & 0xFF00FF00u) | ((stored & 0xFFu) << 16) | ((stored >> 16) & 0xFFu);
}

// The surface of the pass in progress when `wnd` and all its parents are visible, else null.
Gdiplus::Graphics* SkinSurface(const CWnd* wnd);

// Asks for a frame after a change of `wnd`'s look, when it shows (a hidden control's look is
// drawn by the pass that shows it).
void RequestPaintIfShown(const CWnd* wnd);

// Asks for a WM_MOUSELEAVE when the mouse leaves `wnd`.
void TrackMouseLeave(HWND wnd);

// Shows `cursor` over every window of `wnd`'s class from now on.
void SetClassCursor(HWND wnd, HCURSOR cursor);

// A rectangle at (left, top) of the picture's size, or width x height when it is missing.
RECT PictureRect(int left, int top, Gdiplus::Image* picture, int width, int height);

// Draws `image` stretched over the rectangle (parallelogram by three corners).
void DrawImageStretched(Gdiplus::Graphics* g, Gdiplus::Image* image, int left, int top, int right,
                        int bottom);

// Draws `text` in the layout box `box` as GDI+ lays it out (wrapped at the box's width) and cut
// at the box, within the clip already set, which is the same afterwards. GDI+ cuts at the box
// by itself on Windows, but Wine's GDI+ draws the lines that do not fit below it: the cut is made
// here, so the text looks the same on both. A box of zero width or height, or a format with
// StringFormatFlagsNoClip, draws as GDI+ does (from the box's corner, nothing cut).
void DrawBoxedString(Gdiplus::Graphics* g, const wchar_t* text, const Gdiplus::Font* font,
                     const Gdiplus::RectF& box, const Gdiplus::StringFormat* format,
                     const Gdiplus::Brush* brush);
