#include "SkinControl.h"

#include "RenderState.h"

Gdiplus::Graphics* SkinSurface(const CWnd* wnd) {
    if (!g_pGraphics || !wnd->IsWindowVisible()) return nullptr;
    return g_pGraphics;
}

void RequestPaintIfShown(const CWnd* wnd) {
    if (wnd->IsWindowVisible()) RequestLayerPaint();
}

void TrackMouseLeave(HWND wnd) {
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = wnd;
    ::TrackMouseEvent(&track);
}

void SetClassCursor(HWND wnd, HCURSOR cursor) {
    ::SetClassLongPtrW(wnd, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
}

RECT PictureRect(int left, int top, Gdiplus::Image* picture, int width, int height) {
    if (picture) {
        width = static_cast<int>(picture->GetWidth());
        height = static_cast<int>(picture->GetHeight());
    }
    return RECT{left, top, left + width, top + height};
}

void DrawImageStretched(Gdiplus::Graphics* g, Gdiplus::Image* image, int left, int top, int right,
                        int bottom) {
    if (!g || !image) return;
    Gdiplus::Point corners[3] = {Gdiplus::Point(left, top), Gdiplus::Point(right, top),
                                 Gdiplus::Point(left, bottom)};
    g->DrawImage(image, corners, 3);
}

void DrawBoxedString(Gdiplus::Graphics* g, const wchar_t* text, const Gdiplus::Font* font,
                     const Gdiplus::RectF& box, const Gdiplus::StringFormat* format,
                     const Gdiplus::Brush* brush) {
    if (!g) return;
    const bool cut = box.Width > 0 && box.Height > 0 &&
                     !(format && (format->GetFormatFlags() & Gdiplus::StringFormatFlagsNoClip));
    if (!cut) {
        g->DrawString(text, -1, font, box, format, brush);
        return;
    }
    // Through a region: a clip rectangle in a GDI+ trace marks where a composition pass begins.
    const Gdiplus::Region area(box);
    const Gdiplus::GraphicsState state = g->Save();
    g->IntersectClip(&area);
    g->DrawString(text, -1, font, box, format, brush);
    g->Restore(state);
}
