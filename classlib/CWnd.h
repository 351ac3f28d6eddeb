// A window object bound to one window handle. Its messages run through its message map;
// what the map does not handle goes to the window's original procedure.
// A CWnd may be constructed before any window exists (static objects) and destroyed after
// its window is gone.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "CString.h"
#include "Geometry.h"
#include "MessageMap.h"

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The object bound to a handle, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);
    // The bound object, or a temporary one that lives until the outermost message loop of
    // this thread takes its next message. Null for a null handle.
    static CWnd* FromHandle(HWND hwnd);
    static void DeleteTempMap();

    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Binds the object to an existing window and routes its messages through the map.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    BOOL CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName,
                  DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual BOOL DestroyWindow();

    // A message of this window, or with `orDescendant` of one of its child windows, is being
    // handled on this thread: its handler is on the stack (a nested loop may run inside it).
    BOOL IsHandlingMessage(BOOL orDescendant = FALSE) const;

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Runs the original procedure for the message being handled.
    LRESULT Default();

    // Plain wrappers.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return m_hWnd && ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    void MoveWindow(const RECT& r, BOOL repaint = TRUE) {
        MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
    }
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
    }
    void GetWindowRect(RECT* r) const { ::GetWindowRect(m_hWnd, r); }
    void GetClientRect(RECT* r) const { ::GetClientRect(m_hWnd, r); }
    void SetWindowText(const wchar_t* text) { ::SetWindowTextW(m_hWnd, text); }
    CString GetWindowText() const;
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
        return ::SetTimer(m_hWnd, id, elapse, proc);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    HICON SetIcon(HICON icon, BOOL big) {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                                                   reinterpret_cast<LPARAM>(icon)));
    }
    HMENU GetSystemMenu(BOOL revert) const { return ::GetSystemMenu(m_hWnd, revert); }
    HDC GetDC() { return ::GetDC(m_hWnd); }
    int ReleaseDC(HDC dc) { return ::ReleaseDC(m_hWnd, dc); }
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }

    static const CMsgMap* GetThisMessageMap();
    virtual const CMsgMap* GetMessageMap() const { return GetThisMessageMap(); }

protected:
    // Finds a handler in the map chain; TRUE when one ran.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A child's notification offered back to the child; TRUE when the child consumed it.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // After the window is gone (WM_NCDESTROY has been handled).
    virtual void PostNcDestroy() {}

    // Default handlers (they run the original procedure).
    void OnPaint() { Default(); }
    void OnNcPaint() { Default(); }
    void OnClose() { Default(); }
    void OnDestroy() { Default(); }
    int OnCreate(LPCREATESTRUCTW) { return static_cast<int>(Default()); }
    void OnTimer(UINT_PTR) { Default(); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    void OnMouseLeave() { Default(); }
    void OnChar(UINT, UINT, UINT) { Default(); }
    void OnSetFocus(CWnd*) { Default(); }
    void OnKillFocus(CWnd*) { Default(); }
    BOOL OnEraseBkgnd(HDC) { return static_cast<BOOL>(Default()); }
    BOOL OnSetCursor(HWND, UINT, UINT) { return static_cast<BOOL>(Default()); }
    HBRUSH OnCtlColor(HDC, HWND, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
    void OnSize(UINT, int, int) { Default(); }
    LRESULT OnNcHitTest(CPoint) { return Default(); }

    WNDPROC m_pfnSuper = nullptr;   // the window's original procedure

    friend class CDialog;
    friend LRESULT CALLBACK ClassLibWndProc(HWND, UINT, WPARAM, LPARAM);

    // Creation hook: the next window this thread creates is bound to `wnd` from its first
    // message on.
    static void BeginCreateHook(CWnd* wnd);
    static void EndCreateHook();

private:
    // While a dialog's data exchange runs, its controls' notifications are kept from it
    // (filling a field is no user edit). Returns the window locked out before.
    static HWND LockOutNotifications(HWND hwnd);

    BOOL DispatchCommand(WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL DispatchNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    void BindHandle(HWND hwnd);
    void OnFinalDestroy();
};

LRESULT CALLBACK ClassLibWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
