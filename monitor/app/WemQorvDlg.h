// The main window: one borderless layered window whose every pixel the program composes.
#pragma once

#include "ClassLib.h"

#include <objidl.h>
#include <gdiplus.h>

class CWemQorvDlg : public CDialog {
public:
    CWemQorvDlg();
    ~CWemQorvDlg() override;

    BOOL PreTranslateMessage(MSG* msg) override;

    // One compose pass: the background, every visible child, the title texts, pushed as the
    // window's layered frame. Returns 0.
    LRESULT RenderLayeredWindow();

    CString m_strServer;    // drawn in the title area; empty until a login succeeds
    CString m_strVersion;   // drawn at the bottom once pages exist
    int m_nPageMask = 0;    // bit i: page i is present

protected:
    BOOL OnInitDialog() override;
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnNcPaint();
    void OnClose();
    LRESULT OnLayerPaint(WPARAM, LPARAM);

    DECLARE_MESSAGE_MAP()

private:
    void DrawTitleTexts(Gdiplus::Graphics& graphics, int height);
    BOOL PushFrame(HDC windowDc, HDC frameDc, POINT topLeft, SIZE size);

    HICON m_hIcon;
    HMODULE m_hUser32 = nullptr;
    BOOL m_bReconnectTimer = FALSE;
    BOOL m_bReconnecting = FALSE;
    BLENDFUNCTION m_blend = {};
};

// UpdateLayeredWindow looked up in user32.dll by the main window.
typedef BOOL(WINAPI* UpdateLayeredWindowFn)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF,
                                            BLENDFUNCTION*, DWORD);
extern UpdateLayeredWindowFn g_pfnUpdateLayeredWindow;
extern BOOL g_bUpdateLayeredWindowFound;
