/*
 * Creates the tooltip popup and registers tools with TTM_ADDTOOLW, each tool described either by
 * its whole window or by a rectangle of it with an id.
 */
#include "CToolTipCtrl.h"

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    // The position is CW_USEDEFAULT, and because CreateEx takes width and height as right minus
    // left and bottom minus top, the size is zero.
    RECT none = {CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
    none.right = none.left;
    none.bottom = none.top;
    // Only the style asked for: without TTS_ALWAYSTIP a tip shows only while its program is
    // active.
    if (!CreateEx(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, none, parent, 0))
        return FALSE;
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* tool, const wchar_t* text, const RECT* rect, UINT_PTR toolId) {
    if (!m_hWnd || !tool || !tool->m_hWnd) return FALSE;
    TTTOOLINFOW info = {};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hinst = nullptr;
    info.lpszText = const_cast<wchar_t*>(text ? text : L"");
    // For a rectangle, the tool window itself and toolId name the tool. Otherwise TTF_IDISHWND
    // names the tool by its handle, reported to its parent, or to itself when it has none.
    if (rect) {
        info.hwnd = tool->m_hWnd;
        info.uId = toolId;
        info.rect = *rect;
    } else {
        HWND parent = ::GetParent(tool->m_hWnd);
        info.hwnd = parent ? parent : tool->m_hWnd;
        info.uId = reinterpret_cast<UINT_PTR>(tool->m_hWnd);
        info.uFlags = TTF_IDISHWND;
    }
    return SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}
