/*
 * Loads the program's shared pictures and the page bar's twenty pictures through LoadPngResource
 * from the running executable's module into global pointers, and deletes them again. Each table
 * entry pairs a picture number with the pointer it fills.
 */
#include "SharedPictures.h"

#include "LoadPngResource.h"

Gdiplus::Image* g_pImgBackground = nullptr;
Gdiplus::Image* g_pImgClose = nullptr;
Gdiplus::Image* g_pImgCloseHover = nullptr;
Gdiplus::Image* g_pImgMinimize = nullptr;
Gdiplus::Image* g_pImgMinimizeHover = nullptr;
Gdiplus::Image* g_pImgEditBox = nullptr;
Gdiplus::Image* g_pImgUnchecked = nullptr;
Gdiplus::Image* g_pImgChecked = nullptr;
Gdiplus::Image* g_pImgUncheckedHover = nullptr;
Gdiplus::Image* g_pImgCheckedHover = nullptr;
Gdiplus::Image* g_pImgSeparator = nullptr;
Gdiplus::Image* g_pImgPageButtons[kPageButtonPictures] = {};

namespace {

struct SharedPicture {
    UINT number;
    Gdiplus::Image** image;
};

// Load order.
const SharedPicture kShared[] = {
    {129, &g_pImgBackground},     {135, &g_pImgClose},         {136, &g_pImgCloseHover},
    {137, &g_pImgMinimize},       {138, &g_pImgMinimizeHover}, {165, &g_pImgEditBox},
    {162, &g_pImgUnchecked},      {163, &g_pImgChecked},       {191, &g_pImgUncheckedHover},
    {190, &g_pImgCheckedHover},   {160, &g_pImgSeparator},
};

// Delete order.
Gdiplus::Image** const kDeleteOrder[] = {
    &g_pImgBackground, &g_pImgMinimizeHover, &g_pImgMinimize, &g_pImgCloseHover, &g_pImgClose,
    &g_pImgEditBox, &g_pImgUnchecked, &g_pImgChecked, &g_pImgUncheckedHover,
    &g_pImgCheckedHover, &g_pImgSeparator,
};

void Release(Gdiplus::Image** image) {
    // The pointer is set to NULL, so a second delete pass deletes nothing.
    delete *image;
    *image = nullptr;
}

}  // namespace

void LoadSharedPictures() {
    HMODULE module = ::GetModuleHandleW(nullptr);
    for (const SharedPicture& p : kShared) LoadPngResource(module, p.number, p.image);
}

void DeleteSharedPictures() {
    // kDeleteOrder names the same eleven pictures as kShared, in another order.
    for (Gdiplus::Image** image : kDeleteOrder) Release(image);
}

UINT PageButtonPictureNumber(int slot) {
    // 143 + 2i and 144 + 2i for the first eight pages, then the power and processor pages.
    static const UINT kLast[] = {199, 200, 204, 205};
    // Slots 0 to 15 count up from 143, so slot 3 gives 146; slots 16 to 19 take the table, slot 17
    // giving 200.
    return slot < 16 ? static_cast<UINT>(143 + slot) : kLast[slot - 16];
}

void LoadPageButtonPictures() {
    HMODULE module = ::GetModuleHandleW(nullptr);
    for (int i = 0; i < kPageButtonPictures; ++i)
        LoadPngResource(module, PageButtonPictureNumber(i), &g_pImgPageButtons[i]);
}

void DeletePageButtonPictures() {
    // The reference lets Release clear each array element itself.
    for (Gdiplus::Image*& image : g_pImgPageButtons) Release(&image);
}
