// Message maps: each window class lists the messages it handles; a class's map chains to its
// base class's map, and the most derived entry wins. Entries are tried in order.
//
//   class CMyDlg : public CDialog { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_WM_PAINT()
//       ON_MESSAGE(WM_APP + 1, OnSomething)      // LRESULT OnSomething(WPARAM, LPARAM)
//       ON_BN_CLICKED(1003, OnCloseButton)       // void OnCloseButton()
//       ON_CONTROL_REFLECT(BN_CLICKED, OnClicked) // in a control's own map: consumes it
//   END_MESSAGE_MAP()
#pragma once

#include <winsock2.h>
#include <windows.h>


class CWnd;

enum class CMsgKind : unsigned {
    End,
    Message,         // any window message
    Command,         // WM_COMMAND with a notification code and a control id range
    Notify,          // WM_NOTIFY with a code and a control id range
    ReflectCommand,  // a control's own WM_COMMAND notification, sent back to it by its parent
    ReflectNotify,   // a control's own WM_NOTIFY, sent back to it by its parent
};

typedef LRESULT (*CMsgThunk)(CWnd* wnd, WPARAM wParam, LPARAM lParam);

struct CMsgMapEntry {
    UINT message;
    UINT code;
    UINT idFirst;
    UINT idLast;
    CMsgKind kind;
    CMsgThunk thunk;
};

struct CMsgMap {
    const CMsgMap* (*pfnGetBaseMap)();
    const CMsgMapEntry* entries;
};

#define DECLARE_MESSAGE_MAP()                                                       \
public:                                                                             \
    static const CMsgMap* GetThisMessageMap();                                      \
    virtual const CMsgMap* GetMessageMap() const { return GetThisMessageMap(); }   \
private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
    const CMsgMap* theClass::GetThisMessageMap() {                                  \
        typedef theClass ThisClass;                                                 \
        typedef baseClass TheBaseClass;                                             \
        static const CMsgMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                           \
            {0, 0, 0, 0, CMsgKind::End, nullptr}};                                  \
        static const CMsgMap map = {&TheBaseClass::GetThisMessageMap, entries};     \
        return &map;                                                                \
    }

#define CL_THIS(w) static_cast<ThisClass*>(w)

// Generic messages: LRESULT fn(WPARAM, LPARAM)
#define ON_MESSAGE(msg, fn)                                                         \
    {(msg), 0, 0, 0, CMsgKind::Message,                                             \
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT { return CL_THIS(w)->fn(wp, lp); }},

// Commands and control notifications to the parent: void fn()
#define ON_CONTROL(code, id, fn)                                                    \
    {WM_COMMAND, (code), (id), (id), CMsgKind::Command,                             \
     [](CWnd* w, WPARAM, LPARAM) -> LRESULT { CL_THIS(w)->fn(); return 0; }},
#define ON_COMMAND(id, fn) ON_CONTROL(0, id, fn)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
// void fn(UINT id)
#define ON_COMMAND_RANGE(idFirst, idLast, fn)                                       \
    {WM_COMMAND, 0, (idFirst), (idLast), CMsgKind::Command,                         \
     [](CWnd* w, WPARAM wp, LPARAM) -> LRESULT {                                    \
         CL_THIS(w)->fn(LOWORD(wp)); return 0; }},
// void fn(NMHDR*, LRESULT*)
#define ON_NOTIFY(code, id, fn)                                                     \
    {WM_NOTIFY, static_cast<UINT>(code), (id), (id), CMsgKind::Notify,              \
     [](CWnd* w, WPARAM, LPARAM lp) -> LRESULT {                                    \
         LRESULT r = 0; CL_THIS(w)->fn(reinterpret_cast<NMHDR*>(lp), &r); return r; }},

// In a control's own map: its notification comes back to it and does not reach the parent.
#define ON_CONTROL_REFLECT(code, fn)                                                \
    {WM_COMMAND, (code), 0, 0, CMsgKind::ReflectCommand,                            \
     [](CWnd* w, WPARAM, LPARAM) -> LRESULT { CL_THIS(w)->fn(); return 0; }},
#define ON_BN_CLICKED_REFLECT(fn) ON_CONTROL_REFLECT(BN_CLICKED, fn)
#define ON_NOTIFY_REFLECT(code, fn)                                                 \
    {WM_NOTIFY, static_cast<UINT>(code), 0, 0, CMsgKind::ReflectNotify,             \
     [](CWnd* w, WPARAM, LPARAM lp) -> LRESULT {                                    \
         LRESULT r = 0; CL_THIS(w)->fn(reinterpret_cast<NMHDR*>(lp), &r); return r; }},

// Window messages with their arguments unpacked; handlers named as below.
#define CL_ON_WM(msg, call)                                                         \
    {(msg), 0, 0, 0, CMsgKind::Message,                                             \
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT { (void)wp; (void)lp; call; }},

#define ON_WM_PAINT() CL_ON_WM(WM_PAINT, CL_THIS(w)->OnPaint(); return 0)
#define ON_WM_NCPAINT() CL_ON_WM(WM_NCPAINT, CL_THIS(w)->OnNcPaint(); return 0)
#define ON_WM_CLOSE() CL_ON_WM(WM_CLOSE, CL_THIS(w)->OnClose(); return 0)
#define ON_WM_DESTROY() CL_ON_WM(WM_DESTROY, CL_THIS(w)->OnDestroy(); return 0)
#define ON_WM_CREATE()                                                              \
    CL_ON_WM(WM_CREATE, return CL_THIS(w)->OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lp)))
#define ON_WM_TIMER() CL_ON_WM(WM_TIMER, CL_THIS(w)->OnTimer(static_cast<UINT_PTR>(wp)); return 0)
#define ON_WM_SYSCOMMAND()                                                          \
    CL_ON_WM(WM_SYSCOMMAND, CL_THIS(w)->OnSysCommand(static_cast<UINT>(wp), lp); return 0)
#define ON_WM_QUERYDRAGICON()                                                       \
    CL_ON_WM(WM_QUERYDRAGICON, return reinterpret_cast<LRESULT>(CL_THIS(w)->OnQueryDragIcon()))
#define CL_ON_MOUSE(msg, fn)                                                        \
    CL_ON_WM(msg, CL_THIS(w)->fn(static_cast<UINT>(wp),                             \
                                 CPoint(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)))); return 0)
#define ON_WM_LBUTTONDOWN() CL_ON_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() CL_ON_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_MOUSEMOVE() CL_ON_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_MOUSELEAVE() CL_ON_WM(WM_MOUSELEAVE, CL_THIS(w)->OnMouseLeave(); return 0)
#define ON_WM_CHAR()                                                                \
    CL_ON_WM(WM_CHAR, CL_THIS(w)->OnChar(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp)); return 0)
#define ON_WM_SETFOCUS()                                                            \
    CL_ON_WM(WM_SETFOCUS, CL_THIS(w)->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wp))); return 0)
#define ON_WM_KILLFOCUS()                                                           \
    CL_ON_WM(WM_KILLFOCUS, CL_THIS(w)->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wp))); return 0)
#define ON_WM_ERASEBKGND()                                                          \
    CL_ON_WM(WM_ERASEBKGND, return CL_THIS(w)->OnEraseBkgnd(reinterpret_cast<HDC>(wp)))
#define ON_WM_SETCURSOR()                                                           \
    CL_ON_WM(WM_SETCURSOR, return CL_THIS(w)->OnSetCursor(reinterpret_cast<HWND>(wp), LOWORD(lp), HIWORD(lp)))
// void OnSize(UINT type, int cx, int cy)
#define ON_WM_SIZE()                                                                \
    CL_ON_WM(WM_SIZE, CL_THIS(w)->OnSize(static_cast<UINT>(wp),                     \
                                         static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))); return 0)
// LRESULT OnNcHitTest(CPoint screenPoint)
#define ON_WM_NCHITTEST()                                                           \
    CL_ON_WM(WM_NCHITTEST, return CL_THIS(w)->OnNcHitTest(                          \
                               CPoint(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)))))
// HBRUSH OnCtlColor(HDC dc, HWND control, UINT ctlColorMessage)
#define CL_ON_CTLCOLOR(msg)                                                         \
    CL_ON_WM(msg, return reinterpret_cast<LRESULT>(CL_THIS(w)->OnCtlColor(          \
                         reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), msg)))
#define ON_WM_CTLCOLOR()                                                            \
    CL_ON_CTLCOLOR(WM_CTLCOLORDLG) CL_ON_CTLCOLOR(WM_CTLCOLORSTATIC)                \
    CL_ON_CTLCOLOR(WM_CTLCOLOREDIT) CL_ON_CTLCOLOR(WM_CTLCOLORBTN)
