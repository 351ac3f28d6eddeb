/*
 * Binds CWnd objects to window handles in a process-wide, mutex-guarded map and routes each bound
 * window's messages through ClassLibWndProc, which records the current message and a per-thread
 * stack of handler frames before calling WindowProc. CreateEx and dialogs bind during creation
 * through a thread-local CBT hook, so the first messages already reach the object; other windows
 * join through SubclassWindow or Attach. Dispatch searches message-map tables from the class up
 * through its bases, offering WM_COMMAND and WM_NOTIFY to the sending child first. FromHandle
 * wraps unbound handles in temporary objects kept until DeleteTempMap, and WM_NCDESTROY unbinds
 * the object.
 */
#include "CWnd.h"

#include "CWinApp.h"

#include <mutex>
#include <unordered_map>

namespace {

// The handle map outlives every static object (it is never destroyed), so windows built
// and torn down by static construction and destruction may still use it.
struct HandleMap {
    std::mutex lock;
    std::unordered_map<HWND, CWnd*> map;
};
HandleMap& Handles() {
    static HandleMap* map = new HandleMap;
    return *map;
}

// Allocated on this thread's first FromHandle of an unbound handle.
thread_local std::unordered_map<HWND, CWnd*>* t_tempMap = nullptr;
// The message being handled on this thread, read by Default.
thread_local MSG t_msgCur = {};
// The object waiting for the next window created on this thread.
thread_local CWnd* t_pWndInit = nullptr;
thread_local HHOOK t_hook = nullptr;
// Nested creations, such as a child made during its parent's WM_CREATE, share one hook. It is
// installed at depth 0 and removed when the depth returns to 0.
thread_local int t_hookDepth = 0;
// The window whose control notifications are currently answered without dispatch.
thread_local HWND t_lockoutNotify = nullptr;

// The windows whose messages are being handled on this thread, innermost first.
struct HandlerFrame {
    const CWnd* wnd;
    HWND hwnd;
    const HandlerFrame* outer;
};
thread_local const HandlerFrame* t_handlers = nullptr;

LRESULT CALLBACK CreateHookProc(int code, WPARAM wParam, LPARAM lParam) {
    // t_pWndInit is taken once, so only the first window created after BeginCreateHook is bound to
    // it.
    if (code == HCBT_CREATEWND && t_pWndInit) {
        CWnd* wnd = t_pWndInit;
        t_pWndInit = nullptr;
        wnd->SubclassWindow(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(t_hook, code, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK ClassLibWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (!wnd) return DefWindowProcW(hwnd, message, wParam, lParam);
    // The main window's handle is published on its first message after m_pMainWnd names the
    // object.
    if (CWinApp* app = CWinApp::GetApp()) {
        if (app->m_pMainWnd == wnd && CWinApp::s_hMainWnd.load() != hwnd) CWinApp::s_hMainWnd = hwnd;
    }
    // Saved and restored so that a message sent from inside a handler leaves Default of the outer
    // handler working on the outer message.
    MSG saved = t_msgCur;
    t_msgCur.hwnd = hwnd;
    t_msgCur.message = message;
    t_msgCur.wParam = wParam;
    t_msgCur.lParam = lParam;
    const HandlerFrame frame = {wnd, hwnd, t_handlers};
    t_handlers = &frame;
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    // Called after WindowProc so that WM_NCDESTROY handlers still find the object bound.
    if (message == WM_NCDESTROY) wnd->OnFinalDestroy();
    t_handlers = frame.outer;
    t_msgCur = saved;
    return result;
}

BOOL CWnd::IsHandlingMessage(BOOL orDescendant) const {
    for (const HandlerFrame* f = t_handlers; f; f = f->outer) {
        if (f->wnd == this) return TRUE;
        // With orDescendant, a frame for any child window of this one also counts.
        if (orDescendant && m_hWnd && ::IsChild(m_hWnd, f->hwnd)) return TRUE;
    }
    return FALSE;
}

CWnd::CWnd() {
    Handles();   // built before any static window object, so destroyed after none
}

CWnd::~CWnd() {
    if (!m_hWnd) return;
    // Only the bound object destroys the window, and only from the window's own thread, since
    // DestroyWindow cannot destroy another thread's window.
    if (FromHandlePermanent(m_hWnd) == this) {
        if (::IsWindow(m_hWnd) &&
            ::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId()) {
            ::DestroyWindow(m_hWnd);   // WM_NCDESTROY unbinds the object
        }
        // Still set when WM_NCDESTROY did not unbind the object, for example when the window
        // belongs to another thread. In that case the original procedure is put back and the
        // binding is removed.
        if (m_hWnd) {
            if (m_pfnSuper && ::IsWindow(m_hWnd))
                ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
            Detach();
        }
    }
    m_hWnd = nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (!hwnd) return nullptr;
    HandleMap& h = Handles();
    std::lock_guard<std::mutex> guard(h.lock);
    auto it = h.map.find(hwnd);
    return it == h.map.end() ? nullptr : it->second;
}

// The same handle gives the same temporary object until DeleteTempMap deletes it, so these
// pointers must not be kept past that point.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    if (CWnd* wnd = FromHandlePermanent(hwnd)) return wnd;
    if (!t_tempMap) t_tempMap = new std::unordered_map<HWND, CWnd*>;
    CWnd*& temp = (*t_tempMap)[hwnd];
    if (!temp) {
        temp = new CWnd;
        temp->m_hWnd = hwnd;
    }
    return temp;
}

void CWnd::DeleteTempMap() {
    if (!t_tempMap) return;
    for (auto& entry : *t_tempMap) {
        entry.second->m_hWnd = nullptr;   // a temporary object never owns its window
        delete entry.second;
    }
    t_tempMap->clear();
}

void CWnd::BindHandle(HWND hwnd) {
    m_hWnd = hwnd;
    HandleMap& h = Handles();
    std::lock_guard<std::mutex> guard(h.lock);
    // Any earlier object bound to this handle is replaced.
    h.map[hwnd] = this;
}

BOOL CWnd::Attach(HWND hwnd) {
    if (!hwnd || m_hWnd) return FALSE;
    BindHandle(hwnd);
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd) {
        HandleMap& h = Handles();
        std::lock_guard<std::mutex> guard(h.lock);
        auto it = h.map.find(hwnd);
        // Erased only when the entry is this object, so a stale object cannot unbind a newer one.
        if (it != h.map.end() && it->second == this) h.map.erase(it);
    }
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!hwnd || (m_hWnd && m_hWnd != hwnd)) return FALSE;
    BindHandle(hwnd);
    WNDPROC old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ClassLibWndProc)));
    // A window already using ClassLibWndProc keeps its earlier saved procedure, so DefWindowProc
    // never calls ClassLibWndProc again.
    if (old != &ClassLibWndProc) m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (!parent) return FALSE;
    return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

void CWnd::OnFinalDestroy() {
    HWND gone = m_hWnd;
    // Clears the published main handle only when it is this window's handle.
    CWinApp::s_hMainWnd.compare_exchange_strong(gone, nullptr);
    Detach();
    PostNcDestroy();
}

void CWnd::BeginCreateHook(CWnd* wnd) {
    t_pWndInit = wnd;
    if (t_hookDepth++ == 0)
        t_hook = ::SetWindowsHookExW(WH_CBT, CreateHookProc, nullptr, ::GetCurrentThreadId());
}

void CWnd::EndCreateHook() {
    t_pWndInit = nullptr;
    if (--t_hookDepth == 0 && t_hook) {
        ::UnhookWindowsHookEx(t_hook);
        t_hook = nullptr;
    }
}

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName,
                    DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (m_hWnd) return FALSE;
    BeginCreateHook(this);
    HWND hwnd = ::CreateWindowExW(exStyle, className, windowName, style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top,
                                  parent ? parent->m_hWnd : nullptr,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                  ::GetModuleHandleW(nullptr), nullptr);
    EndCreateHook();
    if (!hwnd) return FALSE;
    // When the hook did not bind the window, it is subclassed now, after its creation messages
    // have already gone by.
    if (m_hWnd != hwnd) SubclassWindow(hwnd);
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    HWND hwnd = m_hWnd;
    if (!hwnd) return FALSE;
    BOOL ok = ::DestroyWindow(hwnd);
    // A subclassed window was already detached by WM_NCDESTROY, so m_hWnd no longer equals hwnd in
    // that case.
    if (m_hWnd == hwnd && !::IsWindow(hwnd)) Detach();   // attached without subclassing
    return ok;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    // Only meaningful inside a handler called from ClassLibWndProc, since t_msgCur holds that
    // call's message.
    return DefWindowProc(t_msgCur.message, t_msgCur.wParam, t_msgCur.lParam);
}

const CMsgMap* CWnd::GetThisMessageMap() {
    // The root table: only the End marker and no base map.
    static const CMsgMapEntry entries[] = {{0, 0, 0, 0, CMsgKind::End, nullptr}};
    static const CMsgMap map = {nullptr, entries};
    return &map;
}

namespace {
template <class Match>
const CMsgMapEntry* FindEntry(const CMsgMap* map, Match match) {
    // The derived table is searched before its bases, and the first match wins, so a derived entry
    // overrides a base entry.
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const CMsgMapEntry* e = map->entries; e->kind != CMsgKind::End; ++e) {
            if (match(*e)) return e;
        }
    }
    return nullptr;
}
}  // namespace

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) return DispatchCommand(wParam, lParam, result);
    if (message == WM_NOTIFY) return DispatchNotify(wParam, lParam, result);
    const CMsgMapEntry* e = FindEntry(GetMessageMap(), [message](const CMsgMapEntry& x) {
        return x.kind == CMsgKind::Message && x.message == message;
    });
    // FALSE makes WindowProc fall back to DefWindowProc.
    if (!e) return FALSE;
    *result = e->thunk(this, wParam, lParam);
    return TRUE;
}

HWND CWnd::LockOutNotifications(HWND hwnd) {
    HWND before = t_lockoutNotify;
    t_lockoutNotify = hwnd;
    return before;
}

BOOL CWnd::DispatchCommand(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    HWND control = reinterpret_cast<HWND>(lParam);
    // Only control notifications (non-null lParam) are locked out; menu and accelerator commands
    // still pass.
    if (control && m_hWnd == t_lockoutNotify) {
        *result = 0;
        return TRUE;
    }
    if (control) {
        CWnd* child = FromHandlePermanent(control);
        // The child's own map gets the first chance through its ReflectCommand and ReflectNotify
        // entries.
        if (child && child != this && child->OnChildNotify(WM_COMMAND, wParam, lParam, result))
            return TRUE;
    }
    UINT code = HIWORD(wParam);
    UINT id = LOWORD(wParam);
    const CMsgMapEntry* e = FindEntry(GetMessageMap(), [code, id](const CMsgMapEntry& x) {
        // The entry covers a range of ids; for example, idFirst 100 and idLast 105 match id 103.
        return x.kind == CMsgKind::Command && x.code == code && id >= x.idFirst && id <= x.idLast;
    });
    if (!e) return FALSE;
    *result = e->thunk(this, wParam, lParam);
    return TRUE;
}

BOOL CWnd::DispatchNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header) return FALSE;
    if (m_hWnd == t_lockoutNotify) {
        *result = 0;
        return TRUE;
    }
    if (header->hwndFrom) {
        CWnd* child = FromHandlePermanent(header->hwndFrom);
        if (child && child != this && child->OnChildNotify(WM_NOTIFY, wParam, lParam, result))
            return TRUE;
    }
    UINT code = header->code;
    UINT_PTR id = header->idFrom;
    const CMsgMapEntry* e = FindEntry(GetMessageMap(), [code, id](const CMsgMapEntry& x) {
        return x.kind == CMsgKind::Notify && x.code == code && id >= x.idFirst && id <= x.idLast;
    });
    if (!e) return FALSE;
    *result = e->thunk(this, wParam, lParam);
    return TRUE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Reflected entries match on the notification code alone, not on the id.
    UINT code = message == WM_COMMAND ? HIWORD(wParam)
                                      : reinterpret_cast<NMHDR*>(lParam)->code;
    CMsgKind kind = message == WM_COMMAND ? CMsgKind::ReflectCommand : CMsgKind::ReflectNotify;
    const CMsgMapEntry* e = FindEntry(GetMessageMap(), [code, kind](const CMsgMapEntry& x) {
        return x.kind == kind && x.code == code;
    });
    if (!e) return FALSE;
    *result = e->thunk(this, wParam, lParam);
    return TRUE;
}

CString CWnd::GetWindowText() const {
    int n = ::GetWindowTextLengthW(m_hWnd);
    if (n <= 0) return CString();
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    // The count returned by GetWindowTextW can be smaller than the length reported before, so the
    // buffer is cut to what was actually copied.
    n = ::GetWindowTextW(m_hWnd, &text[0], n + 1);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return CString(text);
}

namespace {
BOOL ModifyLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
    DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, index));
    DWORD next = (style & ~remove) | add;
    // Returns FALSE and writes nothing when no bits change. A nonzero flags value adds a
    // SetWindowPos call that keeps position, size and z-order.
    if (next == style) return FALSE;
    ::SetWindowLongPtrW(hwnd, index, static_cast<LONG_PTR>(next));
    if (flags)
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}
}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    return ModifyLong(m_hWnd, GWL_STYLE, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    return ModifyLong(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}
