/*
 * Creates the button as a child window of the platform's BUTTON class; WS_CHILD is always added to
 * the style.
 */
#include "CButton.h"

BOOL CButton::Create(const wchar_t* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, L"BUTTON", caption, style | WS_CHILD, rect, parent, id);
}
