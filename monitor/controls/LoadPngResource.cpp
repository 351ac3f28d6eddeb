#include "LoadPngResource.h"



BOOL LoadPngResource(HMODULE module, UINT number, Gdiplus::Image** image) {
    HRSRC res = ::FindResourceW(module, MAKEINTRESOURCEW(number), L"PNG");
    if (!res) return FALSE;
    DWORD size = ::SizeofResource(module, res);
    HGLOBAL data = ::LoadResource(module, res);
    if (!data || size == 0) return FALSE;
    const void* bytes = ::LockResource(data);
    if (!bytes) return FALSE;

    // GDI+ decodes from the stream when the picture is first drawn, so the copy stays for the
    // life of the image. The stream owns the block and frees it with the image.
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
    *image = new Gdiplus::Image(stream);   // GDI+ allocation: NULL when out of memory
    stream->Release();   // the image keeps its own reference
    return TRUE;
}
