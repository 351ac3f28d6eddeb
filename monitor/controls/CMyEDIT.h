// The single-line text field of the skinned window. The platform edit supplies focus and
// keys; the text shown and read is the control's own, filled through its character filter
// and drawn with a background picture and a blinking caret into the composed frame.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <functional>
#include <mutex>

#include "ClassLib.h"

// Private style flag given to Create: digits and '.' only. Never reaches the platform.
const DWORD kEditIPAddress = 0x40000;

class CMyEDIT : public CEdit {
public:
    CMyEDIT();

    // ES_NUMBER: digits only; kEditIPAddress: an IP address; ES_PASSWORD: shown as '*'.
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, int pageHosted);
    // The real text of a password edit, else the shown text. Safe from any thread.
    CString GetText() const;
    // Replaces the text without filter, notification or repaint. Safe from any thread.
    void SetText(CString text);
    // The text as drawn.
    CString GetShownText() const;

    BOOL m_bHover = FALSE;
    BOOL m_bFocused = FALSE;
    BOOL m_bCaretOn = TRUE;
    BOOL m_bBlinkTick = FALSE;
    Gdiplus::Image* m_pImgBackground = nullptr;   // not owned
    CString m_strRealText;    // guarded by m_textLock once the edit exists
    CString m_strShownText;
    CString m_strFontName;
    float m_fFontSize = 0;
    DWORD m_crText = 0;       // kept for the owners; the text is always drawn black
    RECT m_rect;
    BOOL m_bPageHosted = FALSE;
    BOOL m_bIPMode = FALSE;
    BOOL m_bDigitsOnly = FALSE;

    // How many of the last characters of a text of `length` characters fit, as `tailFits`
    // says for a tail of a given length: `length` when the whole text fits.
    static int FittingTail(int length, const std::function<bool(int)>& tailFits);

    static constexpr UINT_PTR kCaretTimer = 100;
    static constexpr UINT kCaretPeriod = 500;

protected:
    LRESULT OnLayerPaint(WPARAM, LPARAM);
    LRESULT OnLayerCaret(WPARAM, LPARAM);
    int OnCreate(LPCREATESTRUCTW create);
    void OnTimer(UINT_PTR id);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnKillFocus(CWnd* newFocus);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    LRESULT OnPaste(WPARAM, LPARAM);
    LRESULT OnKeyDownMessage(WPARAM, LPARAM);
    void OnSetFocusNotify();
    void OnChange();

    DECLARE_MESSAGE_MAP()

private:
    bool IsPassword() const { return (GetStyle() & ES_PASSWORD) != 0; }
    void StartBlinking();
    // The caret step of a frame: a pending tick is used up, the caret drawn when it is on.
    void DrawCaret(Gdiplus::Graphics* g);

    // Where the last drawing put the caret, and whether blinking waits for the edit to show.
    float m_fCaretX = 0;
    float m_fCaretTop = 0;
    float m_fCaretBottom = 0;
    BOOL m_bBlinkPaused = FALSE;

    mutable std::mutex m_textLock;   // the watchdog page's threads read the text
};
