// A picture button with a caption: normal and hover looks, a sticky selected look, drawn
// into the composed frame. A click reaches the parent as the ordinary BN_CLICKED command; so
// does each click of a double click.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <mutex>

#include "ClassLib.h"

class CMyButton : public CButton {
public:
    CMyButton();

    // Style gets WS_TABSTOP and BS_OWNERDRAW. textX is measured from the button's left edge;
    // textY from its top when page-hosted, else an absolute y of the parent's client area.
    virtual BOOL Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        int textX, int textY, int pageHosted);
    // Replaces the caption; the caller asks for the repaint. Safe from any thread.
    void SetCaption(CString caption);
    CString GetCaption() const;
    // Normal and hover pictures (the current one the normal); with a font size above 0 also
    // the caption's "Arial" at that size in one colour for every look.
    void SetLook(Gdiplus::Image* normal, Gdiplus::Image* hover, float fontSize, DWORD colour);

    CString m_strCaption;
    float m_fTextX = 0;
    float m_fTextY = 0;
    CString m_strFontName;
    float m_fFontSize = 0;
    DWORD m_crNormal = 0;    // colours kept as 0xAABBGGRR
    DWORD m_crHover = 0;
    DWORD m_crCurrent = 0;
    Gdiplus::Image* m_pImgNormal = nullptr;    // not owned
    Gdiplus::Image* m_pImgHover = nullptr;
    Gdiplus::Image* m_pImgCurrent = nullptr;
    RECT m_rect;
    BOOL m_bHover = FALSE;
    BOOL m_bPageHosted = FALSE;
    BOOL m_bSelected = FALSE;
    HCURSOR m_hCursor;

protected:
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    LRESULT OnLayerPaint(WPARAM, LPARAM);
    void OnClose();
    void OnSetFocusNotify();
    void OnKillFocusNotify();
    void OnDoubleClicked();

    DECLARE_MESSAGE_MAP()

private:
    void ShowHover();
    void ShowNormalUnlessSelected();

    mutable std::mutex m_captionLock;   // the caption may be changed by a worker thread
};
