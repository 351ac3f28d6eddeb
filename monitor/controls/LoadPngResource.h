// Loads a picture resource of type "PNG" into a new GDI+ image owned by the caller.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

// FALSE, with *image untouched, when the resource is missing or cannot be loaded; TRUE
// otherwise (*image is then the new image, or NULL when no memory was left for it).
BOOL LoadPngResource(HMODULE module, UINT number, Gdiplus::Image** image);
