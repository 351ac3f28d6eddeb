/*
 * Creates the edit control as an empty child window of the platform's EDIT class; WS_CHILD is
 * always added.
 */
#include "CEdit.h"

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, L"EDIT", L"", style | WS_CHILD, rect, parent, id);
}
