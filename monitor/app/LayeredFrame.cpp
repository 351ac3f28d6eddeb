/*
 * Keeps four 32-bit top-down DIB sections, each selected into its own memory DC, and moves pixels
 * between them by row copies. A pass fills the layer, copies it into the content, copies the
 * content into the frame being made, then compares that frame with the one pushed last to find
 * what to push; Pushed swaps the two frames' roles. Each copy and compare first flushes queued GDI
 * drawing so the memory it reads is final.
 */
#include "LayeredFrame.h"

#include <cstring>

CLayeredFrame::~CLayeredFrame() { FreeAll(); }

BOOL CLayeredFrame::Make(Dib& dib) const {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_width;
    // A negative height makes row 0 the top row, so pixel (x, y) sits at bits[y * width + x], as
    // the copies assume.
    info.bmiHeader.biHeight = -m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib.dc = ::CreateCompatibleDC(nullptr);
    if (!dib.dc) return FALSE;
    dib.bitmap = ::CreateDIBSection(dib.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // A failure leaves the handles made so far in dib; Prepare's FreeAll releases them.
    if (!dib.bitmap || !bits) return FALSE;
    dib.bits = static_cast<DWORD*>(bits);
    dib.previous = ::SelectObject(dib.dc, dib.bitmap);
    return TRUE;
}

void CLayeredFrame::Free(Dib& dib) {
    // The DIB is put back out of the DC first, since a bitmap still selected into a DC cannot be
    // deleted.
    if (dib.dc && dib.previous) ::SelectObject(dib.dc, dib.previous);
    if (dib.bitmap) ::DeleteObject(dib.bitmap);
    if (dib.dc) ::DeleteDC(dib.dc);
    dib = Dib();
}

void CLayeredFrame::FreeAll() {
    for (Dib& dib : m_dibs) Free(dib);
    m_width = m_height = 0;
    m_bLayerKept = m_bContentKept = m_bRemembers = FALSE;
}

BOOL CLayeredFrame::Prepare(int width, int height) {
    // The same size with surfaces present keeps them, and with them the kept layer and content.
    if (width == m_width && height == m_height && m_dibs[0].dc) return TRUE;
    FreeAll();
    if (width <= 0 || height <= 0) return FALSE;
    m_width = width;
    m_height = height;
    for (Dib& dib : m_dibs) {
        if (!Make(dib)) {
            FreeAll();
            return FALSE;
        }
    }
    m_next = 2;
    return TRUE;
}

HDC CLayeredFrame::Dc(Surface surface) const {
    return m_dibs[surface == kFrame ? m_next : surface].dc;
}

const DWORD* CLayeredFrame::Bits(Surface surface) const {
    return m_dibs[surface == kFrame ? m_next : surface].bits;
}

void CLayeredFrame::ClearLayer() {
    if (!m_dibs[kLayer].bits) return;
    ::GdiFlush();
    // All zero is transparent black in premultiplied alpha.
    memset(m_dibs[kLayer].bits, 0, static_cast<size_t>(m_width) * m_height * sizeof(DWORD));
}

void CLayeredFrame::CopyLayerToContent() {
    if (!m_dibs[kLayer].bits) return;
    ::GdiFlush();   // drawing through a DC may still be queued
    memcpy(m_dibs[kContent].bits, m_dibs[kLayer].bits, static_cast<size_t>(m_width) * m_height * sizeof(DWORD));
}

void CLayeredFrame::CopyLayerToContent(const RECT& part) { CopyPart(m_dibs[kContent].bits, m_dibs[kLayer].bits, part); }

void CLayeredFrame::CopyPart(DWORD* to, const DWORD* from, const RECT& part) const {
    if (!to || !from) return;
    RECT all = {0, 0, m_width, m_height}, r;
    if (!::IntersectRect(&r, &part, &all)) return;
    ::GdiFlush();
    // Rows are copied one by one because the clipped width can be narrower than the stride; e.g.
    // part {10, 5, 20, 8} copies rows 5 to 7, 40 bytes each, from offset y * width + 10.
    const size_t row = static_cast<size_t>(r.right - r.left) * sizeof(DWORD);
    for (int y = r.top; y < r.bottom; ++y) {
        const size_t at = static_cast<size_t>(y) * m_width + r.left;
        memcpy(to + at, from + at, row);
    }
}

void CLayeredFrame::CopyContentToFrame() {
    if (!m_dibs[kContent].bits) return;
    ::GdiFlush();
    memcpy(m_dibs[m_next].bits, m_dibs[kContent].bits, static_cast<size_t>(m_width) * m_height * sizeof(DWORD));
}

void CLayeredFrame::CopyContentToFrame(const RECT& part) { CopyPart(m_dibs[m_next].bits, m_dibs[kContent].bits, part); }

RECT CLayeredFrame::ChangedRect() const {
    const RECT whole = {0, 0, m_width, m_height};
    // Before anything was pushed the whole frame counts as changed; without surfaces the overload
    // below returns an empty rectangle.
    if (m_dibs[kLayer].bits && !m_bRemembers) return whole;
    return ChangedRect(whole);
}

RECT CLayeredFrame::ChangedRect(const RECT& part) const {
    RECT none = {0, 0, 0, 0};
    RECT all = {0, 0, m_width, m_height}, in;
    if (!m_dibs[kLayer].bits || !::IntersectRect(&in, &part, &all)) return none;
    if (!m_bRemembers) return in;
    ::GdiFlush();
    const DWORD* made = m_dibs[m_next].bits;
    const DWORD* pushed = m_dibs[Shown()].bits;
    const size_t row = static_cast<size_t>(in.right - in.left) * sizeof(DWORD);
    auto at = [&](const DWORD* bits, int y) { return bits + static_cast<size_t>(y) * m_width + in.left; };
    auto same = [&](int y) { return memcmp(at(made, y), at(pushed, y), row) == 0; };
    int top = in.top;
    while (top < in.bottom && same(top)) ++top;
    if (top == in.bottom) return none;
    // The first and last differing rows bound the result; the upward scan stops because row top is
    // known to differ.
    int bottom = in.bottom;
    while (same(bottom - 1)) --bottom;
    // left and right start crossed, and each row only widens them, scanning just the columns not
    // yet covered. Example: only pixel (7, 3) differs within {0, 0, 20, 10}, giving {7, 3, 8, 4}.
    int left = in.right, right = in.left;
    for (int y = top; y < bottom; ++y) {
        const DWORD* a = made + static_cast<size_t>(y) * m_width;
        const DWORD* b = pushed + static_cast<size_t>(y) * m_width;
        for (int x = in.left; x < left; ++x) {
            if (a[x] != b[x]) {
                left = x;
                break;
            }
        }
        for (int x = in.right - 1; x >= right; --x) {
            if (a[x] != b[x]) {
                right = x + 1;
                break;
            }
        }
    }
    return RECT{left, top, right, bottom};
}

void CLayeredFrame::TakeIntoShown(const RECT& part) { CopyPart(m_dibs[Shown()].bits, m_dibs[m_next].bits, part); }

void CLayeredFrame::Pushed() {
    // The frame being made now holds the frame pushed before this one, so it must be filled again
    // before the next compare.
    m_next = Shown();
    m_bRemembers = TRUE;
}

void CLayeredFrame::RestoreShown(const RECT& part) { CopyPart(m_dibs[Shown()].bits, m_dibs[kContent].bits, part); }
