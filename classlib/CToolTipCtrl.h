// The platform's tooltip control. The object can exist without its window (it may be built
// by static construction); Create makes the window.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include "CWnd.h"

class CToolTipCtrl : public CWnd {
public:
    // A popup owned by `parent`'s window with `style` (TTS_ALWAYSTIP, TTS_NOPREFIX, ...) and
    // nothing more.
    BOOL Create(CWnd* parent, DWORD style = 0);
    // One tool for `tool`'s whole window (no rectangle), or for `rect` of it with `toolId`.
    BOOL AddTool(CWnd* tool, const wchar_t* text, const RECT* rect = nullptr, UINT_PTR toolId = 0);
    void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, activate); }
    void RelayEvent(MSG* msg) { if (m_hWnd) SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
};
