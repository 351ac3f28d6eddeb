// A check box drawn with four pictures ({unchecked, checked} x {plain, under the mouse}) and
// a label right of the picture. Every click, each of a double click too, is reported to the
// parent with WM_CHECK_CHANGED.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "ClassLib.h"

class CMyCheckBox : public CButton {
public:
    CMyCheckBox();

    // absolute 0: a page control, drawn with the page offset. A style with BS_RADIOBUTTON's
    // bit or WS_GROUP makes the box read-only to clicks (it still reports them).
    virtual BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        int absolute);
    // Stores `checked` (any non-zero value shows checked) without telling anyone.
    void SetCheck(int checked);
    // The four looks (a missing hover picture is replaced by the plain one); the current
    // picture the unchecked one.
    void SetPictures(Gdiplus::Image* unchecked, Gdiplus::Image* checked, Gdiplus::Image* uncheckedHover,
                     Gdiplus::Image* checkedHover);
    // The program's shared check box pictures.
    void UseSharedPictures();

    RECT m_rect;
    Gdiplus::Image* m_pImgUnchecked = nullptr;   // not owned
    Gdiplus::Image* m_pImgChecked = nullptr;
    Gdiplus::Image* m_pImgUncheckedHover = nullptr;
    Gdiplus::Image* m_pImgCheckedHover = nullptr;
    Gdiplus::Image* m_pImgCurrent = nullptr;
    BOOL m_bChecked = FALSE;
    BOOL m_bHover = FALSE;
    BOOL m_bAbsolute = FALSE;
    CString m_strText;
    HCURSOR m_hCursor;

protected:
    void OnClicked();
    void OnSetFocusNotify();
    void OnKillFocusNotify();
    LRESULT OnLayerPaint(WPARAM, LPARAM);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();

    DECLARE_MESSAGE_MAP()

private:
    Gdiplus::Image* PictureFor(BOOL hover) const;
};
