/*
 * Draws a check box from four pictures into the composed frame, with a label to the right of the
 * picture. PictureFor picks the picture from m_bChecked and a hover flag. Each handler that
 * changes either one stores its pick in m_pImgCurrent, and OnLayerPaint draws that picture at its
 * natural size at the rect's top-left. A click toggles the state unless the style marks the box
 * read-only. Every click is sent to the parent as WM_CHECK_CHANGED with the control id and the
 * state.
 */
#include "CMyCheckBox.h"

#include "CSkinCache.h"
#include "RenderState.h"
#include "SharedPictures.h"
#include "SkinControl.h"
#include "WindowMessages.h"

BEGIN_MESSAGE_MAP(CMyCheckBox, CButton)
    ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
    // An owner-drawn button reports the second click of a double click only as this.
    ON_CONTROL_REFLECT(BN_DOUBLECLICKED, OnClicked)
    ON_CONTROL_REFLECT(BN_SETFOCUS, OnSetFocusNotify)
    ON_CONTROL_REFLECT(BN_KILLFOCUS, OnKillFocusNotify)
    ON_MESSAGE(WM_LAYER_PAINT, OnLayerPaint)
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CMyCheckBox::CMyCheckBox() : m_rect{0, 0, 0, 0} {
    // Set as the class cursor on each mouse entry.
    m_hCursor = ::LoadCursorW(nullptr, IDC_HAND);
}

BOOL CMyCheckBox::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                         int absolute) {
    m_rect = rect;
    m_strText = text;
    m_bAbsolute = absolute;
    return CButton::Create(text, style | WS_TABSTOP | BS_OWNERDRAW, rect, parent, id);
}

Gdiplus::Image* CMyCheckBox::PictureFor(BOOL hover) const {
    if (m_bChecked) return hover ? m_pImgCheckedHover : m_pImgChecked;
    return hover ? m_pImgUncheckedHover : m_pImgUnchecked;
}

void CMyCheckBox::SetCheck(int checked) {
    m_bChecked = checked;
    m_pImgCurrent = PictureFor(m_bHover);
}

void CMyCheckBox::SetPictures(Gdiplus::Image* unchecked, Gdiplus::Image* checked,
                              Gdiplus::Image* uncheckedHover, Gdiplus::Image* checkedHover) {
    m_pImgUnchecked = unchecked;
    m_pImgChecked = checked;
    m_pImgUncheckedHover = uncheckedHover ? uncheckedHover : unchecked;
    m_pImgCheckedHover = checkedHover ? checkedHover : checked;
    // Starts from the unchecked picture whatever m_bChecked holds; a SetCheck after this shows a
    // stored checked state.
    m_pImgCurrent = unchecked;
}

void CMyCheckBox::UseSharedPictures() {
    SetPictures(g_pImgUnchecked, g_pImgChecked, g_pImgUncheckedHover, g_pImgCheckedHover);
}

void CMyCheckBox::OnClicked() {
    // Read-only boxes skip the toggle but still report, with the unchanged state.
    if (!(GetStyle() & (BS_RADIOBUTTON | WS_GROUP))) {
        m_bChecked = m_bChecked ? FALSE : TRUE;
        m_pImgCurrent = PictureFor(m_bHover);
    }
    ::SendMessageW(::GetParent(m_hWnd), WM_CHECK_CHANGED, static_cast<WPARAM>(GetDlgCtrlID()),
                   static_cast<LPARAM>(m_bChecked));
}

void CMyCheckBox::OnSetFocusNotify() {
    // Focus shows the hover picture without setting m_bHover, so a later mouse entry still
    // switches the cursor.
    m_pImgCurrent = PictureFor(TRUE);
    RequestPaintIfShown(this);
}

void CMyCheckBox::OnKillFocusNotify() {
    m_pImgCurrent = PictureFor(FALSE);   // shows with the next frame
}

void CMyCheckBox::OnMouseMove(UINT flags, CPoint point) {
    TrackMouseLeave(m_hWnd);
    // Only the first move after entry changes the picture and the cursor.
    if (!m_bHover) {
        m_bHover = TRUE;
        m_pImgCurrent = PictureFor(TRUE);
        RequestPaintIfShown(this);
        SetClassCursor(m_hWnd, m_hCursor);
    }
    CButton::OnMouseMove(flags, point);
}

void CMyCheckBox::OnMouseLeave() {
    m_bHover = FALSE;
    m_pImgCurrent = PictureFor(FALSE);
    RequestPaintIfShown(this);
    CButton::OnMouseLeave();
}

LRESULT CMyCheckBox::OnLayerPaint(WPARAM, LPARAM) {
    Gdiplus::Graphics* g = SkinSurface(this);
    // Without a picture, neither the picture nor the label is drawn.
    if (!g || !m_pImgCurrent) return 0;
    const int dx = m_bAbsolute ? 0 : kPageOffsetX;
    const int dy = m_bAbsolute ? 0 : kPageOffsetY;
    // The picture is drawn at its own size, not stretched to m_rect.
    const int w = static_cast<int>(m_pImgCurrent->GetWidth());
    const int h = static_cast<int>(m_pImgCurrent->GetHeight());
    const int x = m_rect.left + dx;
    const int y = m_rect.top + dy;
    DrawImageStretched(g, m_pImgCurrent, x, y, x + w, y + h);
    if (m_strText.IsEmpty()) return 0;

    // Black for absolute controls and another fixed colour for page controls, in 14-pixel bold
    // Arial centred both ways.
    const Gdiplus::SolidBrush* brush = CSkinCache::Brush(m_bAbsolute ? 0xFF000000 : 0xFF009FB9);
    const Gdiplus::Font* font = CSkinCache::Font(L"Arial", 14, Gdiplus::FontStyleBold);
    const Gdiplus::StringFormat* format =
        CSkinCache::Format(Gdiplus::StringAlignmentCenter, Gdiplus::StringAlignmentCenter, 0);
    // The label fills the rect right of the picture at full height: a rect from 10 to 150 with a
    // 20-pixel picture gives x 30 plus dx and width 120.
    Gdiplus::RectF box(static_cast<Gdiplus::REAL>(x + w), static_cast<Gdiplus::REAL>(y),
                       static_cast<Gdiplus::REAL>(m_rect.right - m_rect.left - w),
                       static_cast<Gdiplus::REAL>(m_rect.bottom - m_rect.top));
    DrawBoxedString(g, m_strText, font, box, format, brush);
    return 0;
}
