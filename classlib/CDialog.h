// A dialog built from a template of the resource script: modal through DoModal (with a
// message loop of its own) or modeless, usually as a child, through Create.
#pragma once

#include "CWnd.h"

class CDataExchange;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally. Returns the value given to EndDialog, or -1 when the dialog
    // could not be created. Messages sent from other threads are served while it runs.
    virtual INT_PTR DoModal();
    // Creates the dialog modeless; a WS_CHILD template makes a child of `parent`.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* msg) override;

    // Data exchange between members and controls: FALSE fills the controls.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx);

protected:
    UINT m_nTemplateId;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    friend INT_PTR CALLBACK ClassLibDlgProc(HWND, UINT, WPARAM, LPARAM);
    HWND CreateFromTemplate(UINT templateId, HWND parent);
    BOOL PreTranslateTree(MSG* msg);

    bool m_bModal = false;
    bool m_bContinueModal = false;
    INT_PTR m_nModalResult = -1;
};

INT_PTR CALLBACK ClassLibDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class CDataExchange {
public:
    CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    bool m_bFailed = false;
};

// Text of control `id` to and from `value`.
void DDX_Text(CDataExchange* dx, int id, CString& value);
// At most `maxChars` characters: limits the control when filling it, cuts when saving.
void DDV_MaxChars(CDataExchange* dx, int id, CString& value, int maxChars);
