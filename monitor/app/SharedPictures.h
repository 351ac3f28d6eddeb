// Pictures shared by the whole program, loaded by the application's start-up and deleted by
// its shutdown; every window reads them without a lock (they never change in between).
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

extern Gdiplus::Image* g_pImgBackground;        // 129, 567 x 500: the window and frame size
extern Gdiplus::Image* g_pImgClose;             // 135
extern Gdiplus::Image* g_pImgCloseHover;        // 136
extern Gdiplus::Image* g_pImgMinimize;          // 137
extern Gdiplus::Image* g_pImgMinimizeHover;     // 138
extern Gdiplus::Image* g_pImgEditBox;           // 165
extern Gdiplus::Image* g_pImgUnchecked;         // 162
extern Gdiplus::Image* g_pImgChecked;           // 163
extern Gdiplus::Image* g_pImgUncheckedHover;    // 191
extern Gdiplus::Image* g_pImgCheckedHover;      // 190
extern Gdiplus::Image* g_pImgSeparator;         // 160

// The page bar's pictures: pair i = (normal, selected) of page i; 4 and 5 (page 2's) are
// missing and stay NULL. Loaded by the main window.
const int kPageButtonPictures = 20;
extern Gdiplus::Image* g_pImgPageButtons[kPageButtonPictures];
UINT PageButtonPictureNumber(int slot);

void LoadSharedPictures();
void DeleteSharedPictures();
void LoadPageButtonPictures();
void DeletePageButtonPictures();
