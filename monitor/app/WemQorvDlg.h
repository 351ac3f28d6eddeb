// The main window: one borderless layered window whose every pixel the program composes.
#pragma once

#include "ClassLib.h"
#include "CMyButton.h"
#include "LayeredFrame.h"
#include "PageTable.h"
#include "RenderState.h"

#include <objidl.h>
#include <gdiplus.h>

#include <string>
#include <vector>

class CWemQorvDlg : public CDialog {
public:
    CWemQorvDlg();
    ~CWemQorvDlg() override;

    BOOL PreTranslateMessage(MSG* msg) override;

    // One compose pass: the background, every visible child, the title texts, pushed as the
    // window's layered frame. Returns 0. The background is drawn once and copied; only what
    // changed since the last frame is pushed.
    LRESULT RenderLayeredWindow();

    CString m_strServer;    // drawn in the title area; empty until a login succeeds
    CString m_strVersion;   // drawn at the bottom once pages exist
    int m_nPageMask = 0;    // bit i: page i is present

    // The page set (WemQorvDlgPages.cpp).
    CMyButton* m_pPageButtons[kPageCount];   // bar buttons of the present pages, else null
    CMyButton m_btnMin;                      // title buttons, created with the bar
    CMyButton m_btnClose;
    Cpage* m_pPages[kPageCount];             // the ten pages in their fixed order
    void CreatePages();
    // The login log entry "User %s Login" under the time text, in g_szExeDir's "Login.log".
    static void WriteLoginLog(const CTime& when, const wchar_t* user);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnNcPaint();
    void OnClose();
    LRESULT OnLayerPaint(WPARAM wParam, LPARAM);
    LRESULT OnSizeOrShow(WPARAM, LPARAM);
    LRESULT OnLoginDone(WPARAM automatic, LPARAM);
    void OnPageButton(UINT id);
    LRESULT OnSaveSettings(WPARAM, LPARAM);
    LRESULT OnLoadSettings(WPARAM, LPARAM);
    LRESULT OnConnectionLost(WPARAM, LPARAM);
    void OnTimer(UINT_PTR id);
    LRESULT OnReconnectSucceeded(WPARAM, LPARAM);
    LRESULT OnReconnectEnded(WPARAM, LPARAM);
    LRESULT OnReconnected(WPARAM, LPARAM);
    void OnCloseButton();
    void OnMinimizeButton();
    LRESULT OnEndSession(WPARAM ending, LPARAM);

    DECLARE_MESSAGE_MAP()

private:
    // A pass over the whole frame, or over `part` of the kept one (NULL: the whole).
    LRESULT ComposeFrame(const RECT* part);
    // The frame without its carets: the background, the children, the title texts; only in
    // `dirty` of the kept content when it is given.
    void ComposeContent(int width, int height, const RECT* dirty);
    // The title texts stand in this band at the top (and the version text near the bottom).
    static const int kTitleBandHeight = 30;
    void DrawTitleTexts(Gdiplus::Graphics& graphics, int height);
    std::wstring TitleTexts() const;
    // The noted carets, drawn through a surface on `dc`.
    void DrawCarets(HDC dc);
    // After a pass over `dirty` of the kept content: that part (and the carets' places,
    // `before` the pass and now) brought into the frame on screen and pushed, if it changed.
    void PushPart(const RECT& dirty, const std::vector<CaretNote>& before);
    // A caret blink over the frame on screen; FALSE when a whole pass is needed for it.
    BOOL BlinkCarets();
    // The window is not where the last frame was pushed.
    BOOL Moved() const;
    // Pushes `frameDc`'s picture as the window's frame: `part` of it where that can be done,
    // else the whole. FALSE when the platform refused it.
    BOOL PushFrame(HDC frameDc, const RECT& part);
    void ConstructPages();
    void CreateLoginView();
    // Stops and deletes the pages, their bar buttons and pictures; closing also takes the
    // firmware lock for good.
    void ClosePages(BOOL lockFirmware);
    // Every way out of the window runs this first, once: a running login or reconnection
    // attempt and the page workers end before the connection can be closed.
    void CloseInOrder();
    // A handler of a page (or of a window on it, or of a page-bar button) is on the stack: a
    // dialog or a message box runs its own loop inside it.
    BOOL PageHandlerRunning() const;
    // TRUE when a close must wait until no page handler is on the stack (it is then made
    // again once they have returned).
    BOOL DeferClose();

    HICON m_hIcon;
    HMODULE m_hUser32 = nullptr;
    BOOL m_bReconnectTimer = FALSE;
    BOOL m_bReconnecting = FALSE;
    HANDLE m_hReconnectThread = nullptr;   // the running (or last) reconnect thread
    BOOL m_bClosed = FALSE;                // CloseInOrder has run
    BOOL m_bClosePending = FALSE;          // a close waits for page handlers to return
    BOOL m_bPagesCreated = FALSE;
    BOOL m_bFirmwareLocked = FALSE;
    BLENDFUNCTION m_blend = {};

    CLayeredFrame m_frame;
    std::vector<CaretNote> m_caretNotes;   // the carets owed over the kept content
    std::wstring m_drawnTitles;            // the title texts in the kept content
    POINT m_pushedAt = {0, 0};             // where the last frame was pushed
};

// UpdateLayeredWindow looked up in user32.dll by the main window.
typedef BOOL(WINAPI* UpdateLayeredWindowFn)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF,
                                            BLENDFUNCTION*, DWORD);
extern UpdateLayeredWindowFn g_pfnUpdateLayeredWindow;
extern BOOL g_bUpdateLayeredWindowFound;
