#include "LoadPngResource.h"

namespace {

// The picture as drawn: 32-bit premultiplied ARGB, the form GDI+ blends from, so that no pass
// converts it again. NULL when the copy could not be made.
Gdiplus::Image* Premultiplied(Gdiplus::Image* decoded) {
    if (decoded->GetLastStatus() != Gdiplus::Ok || decoded->GetType() != Gdiplus::ImageTypeBitmap)
        return nullptr;
    Gdiplus::Bitmap* bitmap = static_cast<Gdiplus::Bitmap*>(decoded);
    const Gdiplus::Rect all(0, 0, static_cast<INT>(decoded->GetWidth()), static_cast<INT>(decoded->GetHeight()));
    Gdiplus::Bitmap* copy = bitmap->Clone(all, PixelFormat32bppPARGB);
    if (copy && copy->GetLastStatus() != Gdiplus::Ok) {
        delete copy;
        copy = nullptr;
    }
    return copy;
}

}  // namespace

BOOL LoadPngResource(HMODULE module, UINT number, Gdiplus::Image** image) {
    HRSRC res = ::FindResourceW(module, MAKEINTRESOURCEW(number), L"PNG");
    if (!res) return FALSE;
    DWORD size = ::SizeofResource(module, res);
    HGLOBAL data = ::LoadResource(module, res);
    if (!data || size == 0) return FALSE;
    const void* bytes = ::LockResource(data);
    if (!bytes) return FALSE;

    // GDI+ decodes from the stream when the picture is first used, so the copy stays as long
    // as the decoded image. The stream owns the block and frees it with the image.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return FALSE;
    void* target = ::GlobalLock(block);
    if (!target) {
        ::GlobalFree(block);
        return FALSE;
    }
    memcpy(target, bytes, size);
    ::GlobalUnlock(block);

    IStream* stream = nullptr;
    if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
        ::GlobalFree(block);
        return FALSE;
    }
    Gdiplus::Image* decoded = new Gdiplus::Image(stream);   // GDI+ allocation: NULL when out of memory
    stream->Release();   // the image keeps its own reference
    // Converted once here; the converted copy holds its own pixels, so the decoded image and
    // the stream go. Where the copy cannot be made the decoded image serves as it is.
    Gdiplus::Image* converted = decoded ? Premultiplied(decoded) : nullptr;
    if (converted) {
        delete decoded;
        decoded = converted;
    }
    *image = decoded;
    return TRUE;
}
