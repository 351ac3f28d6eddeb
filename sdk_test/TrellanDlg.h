// The SDK test dialog: each button calls the library on this machine's board and shows the
// result, or a fixed failure text, in a message box.
#pragma once

#include "ClassLib.h"
#include "QorvPlusSDK.h"

class CTrellanDlg : public CDialog {
public:
    explicit CTrellanDlg(CWnd* parent = nullptr);

    // Every message box of the dialog goes through here (tests record the texts).
    typedef int(WINAPI* MessageBoxFn)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
    static MessageBoxFn s_pfnMessageBox;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnClose();
    void OnTimer(UINT_PTR id);

    void OnBnClickedGetFirstTemp();
    void OnBnClickedGetFirstSmartFan();
    void OnBnClickedBeep();
    void OnBnClickedGetFirstFan();
    void OnBnClickedGetDio();
    void OnBnClickedWdtReboot();
    void OnBnClickedRemotePowerOff();
    void OnBnClickedRemoteReboot();
    void OnBnClickedRemotePowerOn();

    HICON m_hIcon;
    ObjectIdList m_idList;
    ObjectIdInfo m_info;
    ObjectValue m_value;
    int m_nWdtSeconds;

private:
    void Message(const wchar_t* text, const wchar_t* caption = nullptr);
    BOOL ListFirstObject(uint32_t kind);
    BOOL ReadFirstObject(uint32_t kind);
    CString FirstName() const;
    CString FirstObjectText() const;
    BOOL WriteDioAndShow(uint32_t data, const wchar_t* caption);
    static CString DioText(const ObjectValue& value);

    DECLARE_MESSAGE_MAP()
};
