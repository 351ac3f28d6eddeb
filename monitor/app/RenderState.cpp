#include "RenderState.h"

#include "CWinApp.h"
#include "WindowMessages.h"

Gdiplus::Graphics* g_pGraphics = nullptr;
std::vector<CaretNote>* g_pCaretNotes = nullptr;
std::atomic<int> g_bClosing{0};
const wchar_t kVersionText[] = L"V1.33";

void RequestLayerPaint() {
    HWND main = CWinApp::GetMainHwnd();
    if (main) ::SendMessageW(main, WM_LAYER_PAINT, 0, 0);
}
