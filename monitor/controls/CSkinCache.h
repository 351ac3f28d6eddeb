// Fonts, solid brushes and string formats for the drawing of every pass, made on first use by
// their look and kept until Release, so that a pass creates none of them. The objects are
// shared: never change or delete one. Fonts are in pixels. UI thread only.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstddef>

class CSkinCache {
public:
    // The font of `family` (as GDI+ finds it; a missing family gives a font that draws
    // nothing, as a font made for one drawing would) at `size` pixels in `style`.
    static const Gdiplus::Font* Font(const wchar_t* family, float size, INT style);
    static const Gdiplus::SolidBrush* Brush(Gdiplus::ARGB colour);
    static const Gdiplus::StringFormat* Format(Gdiplus::StringAlignment alignment,
                                               Gdiplus::StringAlignment lineAlignment, INT flags);
    // Deletes everything; called before GDI+ shuts down. Later calls make new objects.
    static void Release();
    // Objects held (fonts, brushes and formats together).
    static size_t Count();
};
