#include "RenderState.h"

#include <map>

#include "CWinApp.h"
#include "WindowMessages.h"

Gdiplus::Graphics* g_pGraphics = nullptr;
std::vector<CaretNote>* g_pCaretNotes = nullptr;
const RECT* g_pDirtyRect = nullptr;
POINT g_ptFrameOrigin = {0, 0};
std::atomic<int> g_bClosing{0};
const wchar_t kVersionText[] = L"V1.33";

BOOL InDirtyRect(const RECT& rect) {
    RECT common;
    return !g_pDirtyRect || ::IntersectRect(&common, &rect, g_pDirtyRect);
}

BOOL InDirtyRect(int left, int top, int right, int bottom) { return InDirtyRect(RECT{left, top, right, bottom}); }

BOOL WindowInDirtyRect(HWND wnd) {
    if (!g_pDirtyRect) return TRUE;
    RECT rect;
    if (!::GetWindowRect(wnd, &rect)) return TRUE;
    ::OffsetRect(&rect, -g_ptFrameOrigin.x, -g_ptFrameOrigin.y);
    return InDirtyRect(rect);
}

namespace {

// The children of each parent in the platform's order, taken again once a window of this
// thread was made or destroyed (a hook counts them). Walking the list window by window costs
// the platform a server call each; the tree itself changes only when windows come and go
// (children show and hide without changing their order).
struct ChildList {
    unsigned generation;
    std::vector<HWND> children;
};
thread_local HHOOK t_treeHook = nullptr;
thread_local unsigned t_treeGeneration = 1;
thread_local std::map<HWND, ChildList>* t_childLists = nullptr;

LRESULT CALLBACK TreeHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND || code == HCBT_DESTROYWND) ++t_treeGeneration;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

const std::vector<HWND>& Children(HWND parent) {
    if (!t_treeHook) t_treeHook = ::SetWindowsHookExW(WH_CBT, TreeHook, nullptr, ::GetCurrentThreadId());
    if (!t_childLists) t_childLists = new std::map<HWND, ChildList>;   // lives as long as the thread
    ChildList& list = (*t_childLists)[parent];
    // Without the hook nothing tells a change: the list is taken every time.
    if (list.generation != t_treeGeneration || !t_treeHook) {
        list.children.clear();
        for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            list.children.push_back(child);
        list.generation = t_treeGeneration;
    }
    return list.children;
}

}  // namespace

void PaintChildren(HWND parent) {
    // A copy: a child may make or destroy windows while it draws.
    const std::vector<HWND> children = Children(parent);
    for (HWND child : children) {
        if (::IsWindowVisible(child) && ::GetAncestor(child, GA_PARENT) == parent && WindowInDirtyRect(child))
            ::SendMessageW(child, WM_LAYER_PAINT, 0, 0);
    }
}

void RequestLayerPaint(const RECT* part) {
    HWND main = CWinApp::GetMainHwnd();
    if (main) ::SendMessageW(main, WM_LAYER_PAINT, 0, reinterpret_cast<LPARAM>(part));
}
