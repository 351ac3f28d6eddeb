#include "CToolTipCtrl.h"

namespace {

// A tool for the whole of `tool`'s window, kept by its parent.
TTTOOLINFOW WindowTool(HWND tool) {
    TTTOOLINFOW info = {};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    HWND parent = ::GetParent(tool);
    info.hwnd = parent ? parent : tool;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.uFlags = TTF_IDISHWND;
    return info;
}

}  // namespace

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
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
    TTTOOLINFOW info = WindowTool(tool->m_hWnd);
    if (rect) {
        info.hwnd = tool->m_hWnd;
        info.uId = toolId;
        info.uFlags = 0;
        info.rect = *rect;
    }
    info.lpszText = const_cast<wchar_t*>(text ? text : L"");
    return SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}

std::wstring CToolTipCtrl::GetText(CWnd* tool) const {
    if (!m_hWnd || !tool || !tool->m_hWnd) return std::wstring();
    wchar_t text[INFOTIPSIZE] = L"";
    TTTOOLINFOW info = WindowTool(tool->m_hWnd);
    info.lpszText = text;
    SendMessage(TTM_GETTEXTW, INFOTIPSIZE, reinterpret_cast<LPARAM>(&info));
    return text;
}
