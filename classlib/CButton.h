// A child window of the platform's button class.
#pragma once

#include "CWnd.h"

class CButton : public CWnd {
public:
    virtual BOOL Create(const wchar_t* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Returns the button's BM_GETCHECK answer unchanged. SetCheck passes its value as
    // BM_SETCHECK's wParam, and GetState returns BM_GETSTATE's answer.
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
};
