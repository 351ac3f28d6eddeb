/*
 * Caches GDI+ fonts, brushes and string formats in maps keyed by their look, inside one holder
 * built on first use. Each accessor takes its map slot through operator[] and fills an empty slot
 * once. It then returns the held pointer, which stays valid until Release deletes the holder; the
 * next access builds a fresh one.
 */
#include "CSkinCache.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace {

struct Objects {
    std::map<std::wstring, std::unique_ptr<Gdiplus::FontFamily>> families;
    // Sizes compare exactly: 14 and 14.0f share a font, while 14.5 makes another.
    std::map<std::tuple<std::wstring, float, INT>, std::unique_ptr<Gdiplus::Font>> fonts;
    std::map<Gdiplus::ARGB, std::unique_ptr<Gdiplus::SolidBrush>> brushes;
    std::map<std::tuple<int, int, INT>, std::unique_ptr<Gdiplus::StringFormat>> formats;
};

// Made on first use and never destroyed by the runtime: GDI+ may already be shut down when
// static objects go, so only Release deletes what is held.
Objects*& Held() {
    static Objects* objects = nullptr;
    if (!objects) objects = new Objects;
    return objects;
}

}  // namespace

const Gdiplus::Font* CSkinCache::Font(const wchar_t* family, float size, INT style) {
    Objects& o = *Held();
    // A null family is keyed and created as the empty name.
    const std::wstring name = family ? family : L"";
    std::unique_ptr<Gdiplus::Font>& font = o.fonts[std::make_tuple(name, size, style)];
    if (!font) {
        // One family per name, shared by all its sizes and styles.
        std::unique_ptr<Gdiplus::FontFamily>& f = o.families[name];
        if (!f) f.reset(new Gdiplus::FontFamily(name.c_str()));
        font.reset(new Gdiplus::Font(f.get(), size, style, Gdiplus::UnitPixel));
    }
    return font.get();
}

const Gdiplus::SolidBrush* CSkinCache::Brush(Gdiplus::ARGB colour) {
    std::unique_ptr<Gdiplus::SolidBrush>& brush = Held()->brushes[colour];
    if (!brush) brush.reset(new Gdiplus::SolidBrush(Gdiplus::Color(colour)));
    return brush.get();
}

const Gdiplus::StringFormat* CSkinCache::Format(Gdiplus::StringAlignment alignment,
                                                Gdiplus::StringAlignment lineAlignment, INT flags) {
    std::unique_ptr<Gdiplus::StringFormat>& format =
        Held()->formats[std::make_tuple(static_cast<int>(alignment), static_cast<int>(lineAlignment), flags)];
    if (!format) {
        format.reset(new Gdiplus::StringFormat(flags));
        format->SetAlignment(alignment);
        format->SetLineAlignment(lineAlignment);
    }
    return format.get();
}

void CSkinCache::Release() {
    Objects*& objects = Held();
    delete objects;   // fonts before their families: the map of fonts is destroyed first
    // Nulled so that the next Held call builds a new holder; pointers handed out earlier must not
    // be used.
    objects = nullptr;
}

size_t CSkinCache::Count() {
    const Objects& o = *Held();
    // Family entries count too, and a call after Release builds an empty holder and returns 0.
    return o.families.size() + o.fonts.size() + o.brushes.size() + o.formats.size();
}
