/*
 * Builds dialogs from a template resource through CreateDialogIndirectParamW, with the creation
 * hook binding the object as its window is made and ClassLibDlgProc covering the case the hook
 * missed. DoModal disables the owner, runs its own GetMessage loop until EndDialog clears
 * m_bContinueModal, then enables the owner again and destroys the window; Create leaves the dialog
 * modeless. Keyboard messages pass up the window tree through PreTranslateTree, ending in
 * IsDialogMessageW. UpdateData runs DoDataExchange with control notifications locked out for the
 * dialog, while DDX_Text and DDV_MaxChars move text between controls and CString members.
 */
#include "CDialog.h"

#include "CWinApp.h"

namespace {
// Counts the nested DoModal loops on this thread. Only the outermost loop clears the temporary
// window objects after each message.
thread_local int t_modalDepth = 0;
}

INT_PTR CALLBACK ClassLibDlgProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    // Every other message returns FALSE and is left to the window procedure installed by
    // SubclassWindow.
    if (message != WM_INITDIALOG) return FALSE;
    CDialog* dlg = reinterpret_cast<CDialog*>(lParam);
    if (!dlg) return TRUE;
    if (!dlg->m_hWnd) dlg->SubclassWindow(hwnd);   // the creation hook missed it
    // OnInitDialog's return value becomes the WM_INITDIALOG answer; TRUE lets the system set the
    // focus.
    return dlg->OnInitDialog();
}

// IsDialogMessageW turns Enter and Esc into IDOK and IDCANCEL commands, so these entries make the
// keys end the dialog.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nTemplateId(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

HWND CDialog::CreateFromTemplate(UINT templateId, HWND parent) {
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    HRSRC res = ::FindResourceW(module, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(5));
    if (!res) return nullptr;
    HGLOBAL data = ::LoadResource(module, res);
    if (!data) return nullptr;
    auto* tmpl = static_cast<LPCDLGTEMPLATEW>(::LockResource(data));
    if (!tmpl) return nullptr;
    // The hook binds this object to the dialog window during creation, before WM_INITDIALOG
    // carries `this` to ClassLibDlgProc.
    BeginCreateHook(this);
    HWND hwnd = ::CreateDialogIndirectParamW(module, tmpl, parent, ClassLibDlgProc,
                                             reinterpret_cast<LPARAM>(this));
    EndCreateHook();
    return hwnd;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    if (m_hWnd) return FALSE;
    m_nTemplateId = templateId;
    // A null parent keeps the one given to the constructor.
    if (parent) m_pParentWnd = parent;
    m_bModal = false;
    return CreateFromTemplate(templateId, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr) != nullptr;
}

INT_PTR CDialog::DoModal() {
    if (m_hWnd) return -1;
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    // With no parent window, the application's main window becomes the owner when it still exists.
    if (!owner) {
        HWND main = CWinApp::GetMainHwnd();
        if (main && main != m_hWnd && ::IsWindow(main)) owner = main;
    }
    bool ownerDisabled = false;
    // The owner is disabled only when it is enabled now, and only what was disabled here is
    // enabled again, so an owner already disabled by an outer dialog stays disabled.
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        ownerDisabled = true;
    }

    // These are set before creation because OnInitDialog may already call EndDialog; the window is
    // then never shown and the loop never runs.
    m_bModal = true;
    m_bContinueModal = true;
    m_nModalResult = -1;
    HWND hwnd = CreateFromTemplate(m_nTemplateId, owner);
    if (hwnd) {
        ++t_modalDepth;
        if (m_bContinueModal) ::ShowWindow(hwnd, SW_SHOWNORMAL);
        while (m_bContinueModal) {
            MSG msg;
            BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0) {                       // WM_QUIT: let the outer loop see it too
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            // A GetMessageW error ends the loop and leaves the result at -1.
            if (got == -1) break;
            // The window tree gets the message first, and a message it takes is neither translated
            // nor dispatched.
            if (!PreTranslateTree(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            if (t_modalDepth == 1) DeleteTempMap();
        }
        --t_modalDepth;
    }
    // The owner is enabled before the dialog goes away so that it can take activation back below.
    if (ownerDisabled) ::EnableWindow(owner, TRUE);
    // A handler may already have destroyed the window, hence the IsWindow check.
    if (hwnd && ::IsWindow(hwnd)) {
        if (owner && ::GetActiveWindow() == hwnd) ::SetActiveWindow(owner);
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::DestroyWindow(hwnd);
    }
    m_bModal = false;
    return m_nModalResult;
}

// The target window and each of its parents up to this dialog may take the message first.
BOOL CDialog::PreTranslateTree(MSG* msg) {
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        CWnd* wnd = FromHandlePermanent(h);
        if (wnd && wnd->PreTranslateMessage(msg)) return TRUE;
        if (h == m_hWnd) return FALSE;
        if (!(::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
    }
    // A message for another top-level window of this thread (a message box, a tooltip).
    return FALSE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Child dialogs leave the keyboard interface to the top-level dialog.
    if (!m_hWnd || (GetStyle() & WS_CHILD)) return FALSE;
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
    return ::IsDialogMessageW(m_hWnd, msg);
}

void CDialog::EndDialog(int result) {
    // GetMessageW blocks until a message arrives, so the posted WM_NULL makes the modal loop test
    // the cleared flag at once.
    if (m_bModal) {
        m_nModalResult = result;
        m_bContinueModal = false;
        if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);   // wake the loop
    } else if (m_hWnd) {
        ::EndDialog(m_hWnd, result);
    }
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // When validation sets m_bFailed, the dialog stays open.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (!m_hWnd) return FALSE;
    CDataExchange dx(this, saveAndValidate);
    // While the dialog is locked out, command notifications from its controls (such as those
    // SetWindowTextW raises when filling) are answered with 0 and never reach handlers. The
    // previous lock is restored so that nested calls keep the outer lock.
    HWND before = LockOutNotifications(m_hWnd);
    DoDataExchange(&dx);
    LockOutNotifications(before);
    return dx.m_bFailed ? FALSE : TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND control = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
    // When the control is missing, the value is left unchanged.
    if (!control) return;
    if (dx->m_bSaveAndValidate) {
        value = CWnd::FromHandle(control)->GetWindowText();
    } else {
        ::SetWindowTextW(control, value);
    }
}

void DDV_MaxChars(CDataExchange* dx, int id, CString& value, int maxChars) {
    HWND control = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
    if (dx->m_bSaveAndValidate) {
        // Used after DDX_Text for the same id, this cuts the text just read; for example "abcdef"
        // with maxChars 4 becomes "abcd".
        if (value.GetLength() > maxChars) value = value.Left(maxChars);
    } else if (control) {
        ::SendMessageW(control, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
    }
}
