#include "SkinControl.h"

#include <algorithm>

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

namespace {

// A region as GDI+ writes it out when it is one rectangle: its size and checksum, the format's
// version and count of child nodes, then the node, its type and the rectangle.
struct RectangleRegionData {
    UINT32 size;
    UINT32 checksum;
    UINT32 version;
    UINT32 children;
    UINT32 type;
    Gdiplus::RectF rect;
};
const UINT32 kRectangleNode = 0x10000000;

bool OneRectangle(const Gdiplus::Region& region, Gdiplus::RectF* rect) {
    RectangleRegionData data;
    UINT filled = 0;
    if (region.GetDataSize() != sizeof(data) ||
        region.GetData(reinterpret_cast<BYTE*>(&data), sizeof(data), &filled) != Gdiplus::Ok ||
        filled != sizeof(data) || data.type != kRectangleNode)
        return false;
    *rect = data.rect;
    return true;
}

}  // namespace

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
    // Wine's GDI+ turns each rectangle of a clip into a GDI region at every drawing: the box
    // intersected with the clip would cost the text one more. Where the clip is one rectangle
    // (a pass's is), the rectangle both have in common takes its place.
    Gdiplus::Region before;
    g->GetClip(&before);
    Gdiplus::RectF clip;
    if (OneRectangle(before, &clip)) {
        const Gdiplus::REAL left = std::max(clip.X, box.X), top = std::max(clip.Y, box.Y);
        const Gdiplus::REAL right = std::min(clip.GetRight(), box.GetRight());
        const Gdiplus::REAL bottom = std::min(clip.GetBottom(), box.GetBottom());
        if (right <= left || bottom <= top) return;   // nothing of the box shows
        g->SetClip(Gdiplus::RectF(left, top, right - left, bottom - top), Gdiplus::CombineModeReplace);
    } else {
        g->SetClip(box, Gdiplus::CombineModeIntersect);
    }
    g->DrawString(text, -1, font, box, format, brush);
    g->SetClip(&before, Gdiplus::CombineModeReplace);
}
