#include "CMyEDIT.h"

#include <algorithm>
#include <cmath>

#include "CSkinCache.h"
#include "RenderState.h"
#include "SkinControl.h"
#include "WindowMessages.h"

BEGIN_MESSAGE_MAP(CMyEDIT, CEdit)
    ON_MESSAGE(WM_LAYER_PAINT, OnLayerPaint)
    ON_MESSAGE(WM_LAYER_CARET, OnLayerCaret)
    ON_WM_CREATE()
    ON_WM_TIMER()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_KILLFOCUS()
    ON_WM_CHAR()
    ON_MESSAGE(WM_PASTE, OnPaste)
    ON_MESSAGE(WM_KEYDOWN, OnKeyDownMessage)
    ON_CONTROL_REFLECT(EN_SETFOCUS, OnSetFocusNotify)
    ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
END_MESSAGE_MAP()

CMyEDIT::CMyEDIT() : m_rect{0, 0, 0, 0} {}

BOOL CMyEDIT::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, int pageHosted) {
    style |= WS_TABSTOP;
    if (style & ES_NUMBER) {
        m_bDigitsOnly = TRUE;
        style &= ~static_cast<DWORD>(ES_NUMBER);
    }
    if (style & kEditIPAddress) {
        m_bIPMode = TRUE;
        style &= ~kEditIPAddress;
    }
    m_rect = rect;
    m_bPageHosted = pageHosted;
    return CEdit::Create(style, rect, parent, id);
}

CString CMyEDIT::GetText() const {
    const bool password = m_hWnd && IsPassword();
    std::lock_guard<std::mutex> guard(m_textLock);
    return password ? m_strRealText : m_strShownText;
}

CString CMyEDIT::GetShownText() const {
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_strShownText;
}

void CMyEDIT::SetText(CString text) {
    const bool password = m_hWnd && IsPassword();
    std::lock_guard<std::mutex> guard(m_textLock);
    if (password) {
        m_strShownText = CString(L'*', text.GetLength());
        m_strRealText = text;
    } else {
        m_strShownText = text;
    }
}

int CMyEDIT::OnCreate(LPCREATESTRUCTW create) {
    return CEdit::OnCreate(create) == -1 ? -1 : 0;
}

void CMyEDIT::OnChar(UINT ch, UINT repeat, UINT flags) {
    const bool password = IsPassword();
    if (ch < 255) {
        const wchar_t c = static_cast<wchar_t>(ch);
        const bool digit = c >= L'0' && c <= L'9';
        std::lock_guard<std::mutex> guard(m_textLock);
        if (c == 8) {
            if (!m_strRealText.IsEmpty()) m_strRealText = m_strRealText.Left(m_strRealText.GetLength() - 1);
            if (!m_strShownText.IsEmpty()) m_strShownText = m_strShownText.Left(m_strShownText.GetLength() - 1);
        } else if (m_bIPMode) {
            if (digit || c == L'.') m_strShownText += c;
        } else if (m_bDigitsOnly) {
            if (digit) m_strShownText += c;
        } else if (password) {
            m_strShownText += L'*';
            m_strRealText += c;
        } else {
            m_strShownText += c;
        }
    }
    RequestLayerPaint();
    if (password && m_bIPMode) return;
    if (password && ch != 8) {
        // Other processes can read the platform edit's text: a password's characters stay in
        // the control's own strings, and the platform edit gets a '*' in place of each.
        DefWindowProc(WM_CHAR, L'*', MAKELPARAM(repeat, flags));
        return;
    }
    CEdit::OnChar(ch, repeat, flags);
}

// A paste would put the clipboard's text into the platform edit, where other processes can
// read it: a password edit takes none (Ctrl+V reaches the filter as a character; Shift+Insert
// and WM_PASTE stop here).
LRESULT CMyEDIT::OnPaste(WPARAM wParam, LPARAM lParam) {
    if (IsPassword()) return 0;
    return DefWindowProc(WM_PASTE, wParam, lParam);
}

LRESULT CMyEDIT::OnKeyDownMessage(WPARAM wParam, LPARAM lParam) {
    if (wParam == VK_INSERT && (::GetKeyState(VK_SHIFT) & 0x8000) && IsPassword()) return 0;
    return DefWindowProc(WM_KEYDOWN, wParam, lParam);
}

void CMyEDIT::OnChange() {
    ::SendMessageW(::GetParent(m_hWnd), WM_EDIT_CHANGED, static_cast<WPARAM>(GetDlgCtrlID()), 0);
}

void CMyEDIT::StartBlinking() {
    SetTimer(kCaretTimer, kCaretPeriod);
    m_bBlinkPaused = FALSE;
    RequestPaintIfShown(this);
}

void CMyEDIT::OnSetFocusNotify() {
    if (m_bFocused) return;
    m_bFocused = TRUE;
    StartBlinking();
}

void CMyEDIT::OnLButtonDown(UINT flags, CPoint point) {
    if (!m_bFocused) {
        m_bFocused = m_bHover;
        StartBlinking();
    }
    CEdit::OnLButtonDown(flags, point);
}

void CMyEDIT::OnKillFocus(CWnd* newFocus) {
    CEdit::OnKillFocus(newFocus);
    m_bFocused = FALSE;
    m_bBlinkPaused = FALSE;
    KillTimer(kCaretTimer);
}

void CMyEDIT::OnTimer(UINT_PTR id) {
    if (id == kCaretTimer) {
        if (!m_bFocused) {
            KillTimer(kCaretTimer);
        } else if (!IsWindowVisible()) {
            // A hidden edit blinks nothing: the blinking goes on when it is drawn again.
            KillTimer(kCaretTimer);
            m_bBlinkPaused = TRUE;
        } else {
            m_bBlinkTick = TRUE;
            if (HWND main = CWinApp::GetMainHwnd()) ::SendMessageW(main, WM_LAYER_PAINT, kCaretRepaint, 0);
        }
    }
    CEdit::OnTimer(id);
}

void CMyEDIT::OnMouseMove(UINT flags, CPoint point) {
    TrackMouseLeave(m_hWnd);
    if (!m_bHover) {
        m_bHover = TRUE;
        if (!m_bFocused) RequestPaintIfShown(this);
    }
    CEdit::OnMouseMove(flags, point);
}

void CMyEDIT::OnMouseLeave() {
    m_bHover = FALSE;
    if (!m_bFocused) RequestPaintIfShown(this);
    CEdit::OnMouseLeave();
}

int CMyEDIT::FittingTail(int length, const std::function<bool(int)>& tailFits) {
    // A tail one character longer is never narrower. Tails of 1, 2, 4, ... characters until
    // one is too wide, then halving between the last that fitted and that one: the text's
    // length never counts, only the box's.
    int fits = 0;
    int tooWide = length + 1;   // none known yet
    for (int tail = 1; tail <= length; tail = std::min(tail * 2, length)) {
        if (!tailFits(tail)) {
            tooWide = tail;
            break;
        }
        fits = tail;
        if (tail == length) break;
    }
    while (tooWide <= length && tooWide - fits > 1) {
        const int tail = fits + (tooWide - fits) / 2;
        (tailFits(tail) ? fits : tooWide) = tail;
    }
    return fits;
}

LRESULT CMyEDIT::OnLayerPaint(WPARAM, LPARAM) {
    Gdiplus::Graphics* g = SkinSurface(this);
    if (!g) return 0;
    const bool password = IsPassword();
    CString text = GetShownText();

    const Gdiplus::SolidBrush* brush = CSkinCache::Brush(0xFF000000);
    const Gdiplus::Font* font = CSkinCache::Font(m_strFontName, m_fFontSize, Gdiplus::FontStyleRegular);
    const Gdiplus::StringFormat* format = CSkinCache::Format(
        Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentCenter, Gdiplus::StringFormatFlagsLineLimit);

    float x = static_cast<float>(m_rect.left + (m_bPageHosted ? kPageOffsetX : 0));
    float y = static_cast<float>(m_rect.top + (m_bPageHosted ? kPageOffsetY : 0));
    float width = static_cast<float>(m_rect.right - m_rect.left);
    const float height = static_cast<float>(m_rect.bottom - m_rect.top);
    if (m_pImgBackground) {
        g->DrawImage(m_pImgBackground, Gdiplus::RectF(x, y, width, height));
    }
    if (password) y += 10;
    x += 10;

    auto measure = [&](const CString& s) {
        Gdiplus::RectF bounds;
        g->MeasureString(s, -1, font, Gdiplus::PointF(0, 0), &bounds);
        return bounds.Width;
    };
    const int fits = FittingTail(text.GetLength(), [&](int tail) { return measure(text.Right(tail)) <= width; });
    const bool tooWide = fits < text.GetLength();
    // Too wide: the leading characters that do not fit are left out, then one more.
    if (tooWide) text = text.Right(fits > 0 ? fits - 1 : 0);
    float m = measure(text);
    if (tooWide) width = m;
    if (m == 0) m = 4;
    DrawBoxedString(g, text, font, Gdiplus::RectF(x, y, width, height), format, brush);

    // The caret's place, for this frame and the blinks until the next: a password edit's
    // caret stands 5 rows above its text's place.
    if (password) y -= 5;
    m_fCaretX = x + m;
    m_fCaretTop = y + 3;
    m_fCaretBottom = y + height - 8;
    if (m_bBlinkPaused && m_bFocused) {
        m_bBlinkPaused = FALSE;
        SetTimer(kCaretTimer, kCaretPeriod);
    }
    if (!g_pCaretNotes) {
        DrawCaret(g);
    } else if (m_bFocused) {
        // Drawn over the finished frame: the line and a pixel around it.
        const RECT place = {static_cast<LONG>(std::floor(m_fCaretX)) - 1, static_cast<LONG>(std::floor(m_fCaretTop)) - 1,
                            static_cast<LONG>(std::ceil(m_fCaretX)) + 2, static_cast<LONG>(std::ceil(m_fCaretBottom)) + 2};
        g_pCaretNotes->push_back(CaretNote{m_hWnd, place});
    }
    return 0;
}

LRESULT CMyEDIT::OnLayerCaret(WPARAM, LPARAM) {
    if (Gdiplus::Graphics* g = SkinSurface(this)) DrawCaret(g);
    return 0;
}

void CMyEDIT::DrawCaret(Gdiplus::Graphics* g) {
    if (!m_bFocused || !m_bBlinkTick) return;
    m_bBlinkTick = FALSE;
    if (m_bCaretOn) {
        Gdiplus::Pen pen(Gdiplus::Color(0xFF000000), 1);
        g->DrawLine(&pen, m_fCaretX, m_fCaretTop, m_fCaretX, m_fCaretBottom);
    }
    m_bCaretOn = !m_bCaretOn;
}
