// The surfaces on which a layered window's frames are composed, kept from pass to pass and
// made again only when the size changes: the fixed layer (what does not change), the content
// (the layer and everything drawn over it but the carets), and two frames: the one being
// made and the one pushed last, so that a push can be limited to what changed.
// All are 32-bit top-down DIB sections with a memory DC each (premultiplied alpha): unlike a
// bitmap compatible with a 24-bit screen they keep the alpha channel, so the window shows.
#pragma once

#include <winsock2.h>
#include <windows.h>

class CLayeredFrame {
public:
    enum Surface { kLayer, kContent, kFrame };

    CLayeredFrame() = default;
    ~CLayeredFrame();
    CLayeredFrame(const CLayeredFrame&) = delete;
    CLayeredFrame& operator=(const CLayeredFrame&) = delete;

    // Makes the surfaces for width x height unless they already have that size. FALSE when
    // they could not be made (none are kept then).
    BOOL Prepare(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The memory DC of a surface (of the frame being made for kFrame); NULL before Prepare.
    HDC Dc(Surface surface) const;
    const DWORD* Bits(Surface surface) const;

    // The layer and the content stay valid until the surfaces are made again.
    BOOL LayerKept() const { return m_bLayerKept; }
    BOOL ContentKept() const { return m_bContentKept; }
    // Empties the layer (all transparent) for a new composition.
    void ClearLayer();
    void LayerComposed() { m_bLayerKept = TRUE; }
    void CopyLayerToContent();
    // Only `part` of it, for a pass that composes that part again.
    void CopyLayerToContent(const RECT& part);
    void ContentComposed() { m_bContentKept = TRUE; }
    void CopyContentToFrame();
    // Only `part` of it: the rest of the frame being made is left stale, for a pass that
    // compares and pushes only there (TakeIntoShown).
    void CopyContentToFrame(const RECT& part);

    // The part of the frame being made that differs from the frame pushed last: the whole
    // frame when none is remembered; empty when the two are equal.
    RECT ChangedRect() const;
    // The same, looked for only within `part`.
    RECT ChangedRect(const RECT& part) const;
    // `part` of the frame being made is copied into the frame shown, which stays the shown
    // one: pushing it then shows that part.
    void TakeIntoShown(const RECT& part);
    BOOL Remembers() const { return m_bRemembers; }
    // The frame being made was pushed: it becomes the one shown.
    void Pushed();
    // The frame shown (pushed last), for a change made on it in place: `part` of it taken
    // back from the content first.
    HDC ShownDc() const { return m_dibs[Shown()].dc; }
    void RestoreShown(const RECT& part);
    // Nothing pushed is remembered: the next push takes the whole frame.
    void Forget() { m_bRemembers = FALSE; }

private:
    struct Dib {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ previous = nullptr;
        DWORD* bits = nullptr;
    };
    int Shown() const { return m_next == 2 ? 3 : 2; }
    BOOL Make(Dib& dib) const;
    static void Free(Dib& dib);
    void CopyPart(DWORD* to, const DWORD* from, const RECT& part) const;
    void FreeAll();

    Dib m_dibs[4];         // layer, content, frame 0, frame 1
    int m_next = 2;        // the frame being made; the other one was pushed last
    int m_width = 0;
    int m_height = 0;
    BOOL m_bLayerKept = FALSE;
    BOOL m_bContentKept = FALSE;
    BOOL m_bRemembers = FALSE;
};
