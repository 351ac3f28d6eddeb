/*
 * Draws a picture button with a caption into the composed frame and keeps its look in step with
 * mouse and focus. Mouse entry and focus switch to the hover picture and colour. Leaving or losing
 * focus switches back, unless m_bSelected keeps the hover look. WM_LAYER_PAINT draws the current
 * picture over m_rect, then the caption, copied under its lock, in bold, centred across the button
 * and top-aligned. A double click reaches the parent as one more BN_CLICKED.
 */
#include "CMyButton.h"

#include "CSkinCache.h"
#include "RenderState.h"
#include "SkinControl.h"
#include "WindowMessages.h"

BEGIN_MESSAGE_MAP(CMyButton, CButton)
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_MESSAGE(WM_LAYER_PAINT, OnLayerPaint)
    ON_WM_CLOSE()
    ON_CONTROL_REFLECT(BN_SETFOCUS, OnSetFocusNotify)
    ON_CONTROL_REFLECT(BN_KILLFOCUS, OnKillFocusNotify)
    ON_CONTROL_REFLECT(BN_DOUBLECLICKED, OnDoubleClicked)
END_MESSAGE_MAP()

CMyButton::CMyButton() : m_rect{0, 0, 0, 0} {
    // Loaded once here and handed to SetClassCursor on each mouse entry.
    m_hCursor = ::LoadCursorW(nullptr, IDC_HAND);
}

BOOL CMyButton::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       int textX, int textY, int pageHosted) {
    m_rect = rect;
    SetCaption(caption);
    m_bPageHosted = pageHosted;
    m_fTextX = static_cast<float>(textX);
    m_fTextY = static_cast<float>(textY);
    return CButton::Create(caption, style | WS_TABSTOP | BS_OWNERDRAW, rect, parent, id);
}

void CMyButton::SetLook(Gdiplus::Image* normal, Gdiplus::Image* hover, float fontSize, DWORD colour) {
    m_pImgNormal = normal;
    m_pImgHover = hover;
    m_pImgCurrent = normal;
    if (fontSize > 0) {
        m_strFontName = L"Arial";
        m_fFontSize = fontSize;
        m_crNormal = colour;
        m_crHover = colour;
        m_crCurrent = colour;
    }
}

void CMyButton::SetCaption(CString caption) {
    std::lock_guard<std::mutex> guard(m_captionLock);
    m_strCaption = caption;
}

CString CMyButton::GetCaption() const {
    std::lock_guard<std::mutex> guard(m_captionLock);
    return m_strCaption;
}

void CMyButton::ShowHover() {
    m_pImgCurrent = m_pImgHover;
    m_crCurrent = m_crHover;
    m_bHover = TRUE;
    RequestPaintIfShown(this);
}

// Leaves m_bHover alone; both callers clear it first, so the next mouse move enters hover again.
void CMyButton::ShowNormalUnlessSelected() {
    if (m_bSelected) return;
    m_pImgCurrent = m_pImgNormal;
    m_crCurrent = m_crNormal;
    RequestPaintIfShown(this);
}

void CMyButton::OnMouseMove(UINT flags, CPoint point) {
    // Asked on every move so that a WM_MOUSELEAVE follows; only the first move after entry, while
    // m_bHover is clear, changes the look and the cursor.
    TrackMouseLeave(m_hWnd);
    if (!m_bHover) {
        ShowHover();
        SetClassCursor(m_hWnd, m_hCursor);
    }
    CButton::OnMouseMove(flags, point);
}

void CMyButton::OnMouseLeave() {
    m_bHover = FALSE;
    ShowNormalUnlessSelected();
}

void CMyButton::OnSetFocusNotify() {
    if (!m_bHover) ShowHover();
}

void CMyButton::OnKillFocusNotify() {
    m_bHover = FALSE;
    ShowNormalUnlessSelected();
}

// An owner-drawn button reports the second click of a double click only as BN_DOUBLECLICKED:
// the parent gets it as the click it is.
void CMyButton::OnDoubleClicked() {
    ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

void CMyButton::OnClose() { CButton::OnClose(); }

LRESULT CMyButton::OnLayerPaint(WPARAM, LPARAM) {
    Gdiplus::Graphics* g = SkinSurface(this);
    if (!g) return 0;
    const int dx = m_bPageHosted ? kPageOffsetX : 0;
    const int dy = m_bPageHosted ? kPageOffsetY : 0;
    DrawImageStretched(g, m_pImgCurrent, m_rect.left + dx, m_rect.top + dy, m_rect.right + dx,
                       m_rect.bottom + dy);

    CString caption = GetCaption();
    // With no caption only the picture is drawn.
    if (caption.IsEmpty()) return 0;

    const Gdiplus::SolidBrush* brush = CSkinCache::Brush(ArgbFromStored(m_crCurrent));
    const Gdiplus::Font* font = CSkinCache::Font(m_strFontName, m_fFontSize, Gdiplus::FontStyleBold);
    const Gdiplus::StringFormat* format =
        CSkinCache::Format(Gdiplus::StringAlignmentCenter, Gdiplus::StringAlignmentNear, 0);

    Gdiplus::RectF box;
    // The box spans the full button width starting at left + textX, so textX shifts the centred
    // caption: left 100, right 180 and textX 4 centre it between 104 and 184.
    box.X = static_cast<Gdiplus::REAL>(m_rect.left + dx) + m_fTextX;
    box.Width = static_cast<Gdiplus::REAL>(m_rect.right - m_rect.left);
    if (m_bPageHosted) {
        // Page-hosted, textY counts from the button's top and the box still ends at the offset
        // bottom: top 20, bottom 50 and textY 6 give y 26 plus the offset and height 24.
        box.Y = static_cast<Gdiplus::REAL>(m_rect.top + kPageOffsetY) + m_fTextY;
        box.Height = static_cast<Gdiplus::REAL>(m_rect.bottom - m_rect.top) - m_fTextY;
    } else {
        // Otherwise textY is an absolute y and the box runs down to m_rect.bottom: textY 25 and
        // bottom 50 give height 25.
        box.Y = m_fTextY;
        box.Height = static_cast<Gdiplus::REAL>(m_rect.bottom) - m_fTextY;
    }
    DrawBoxedString(g, caption, font, box, format, brush);
    return 0;
}
