// Small value types for window coordinates.
#pragma once

#include <winsock2.h>
#include <windows.h>

class CPoint : public POINT {
public:
    CPoint() { x = 0; y = 0; }
    CPoint(int px, int py) { x = px; y = py; }
    // Not explicit, so a POINT converts implicitly wherever a CPoint is expected.
    CPoint(POINT p) { x = p.x; y = p.y; }
};

class CRect : public RECT {
public:
    CRect() { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    CRect(const RECT& r) { left = r.left; top = r.top; right = r.right; bottom = r.bottom; }
    // Both are plain differences, so a rect with right < left gives a negative width.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CPoint TopLeft() const { return CPoint(left, top); }
    // Win32 counts the left and top edges as inside and the right and bottom edges as outside.
    bool PtInRect(POINT p) const { return ::PtInRect(this, p) != FALSE; }
};
