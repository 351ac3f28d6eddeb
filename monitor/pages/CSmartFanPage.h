// The smart fan page (page 5, object kind 5): the selected fan's name box with the fan list,
// the "Auto" and "Manual" radios, up to eight number edits with the labels of the mode shown
// and "Set". The logic is CSmartFans; this class wires its controls and draws.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>

#include "CMyButton.h"
#include "CMyCheckBox.h"
#include "CMyEDIT.h"
#include "Cpage.h"
#include "SmartFans.h"

class CSmartFanPage : public Cpage {
public:
    static const int kNameChars = 260;

    CSmartFanPage();
    ~CSmartFanPage() override;

    BOOL OnInitDialog() override;
    void CreateControls();
    void DrawPage() override;
    LRESULT OnCheckChanged(WPARAM nID, LPARAM nState) override;
    void UpdateFields(bool bUserMode);
    void SaveSettings() override;
    void LoadSettings() override;
    int Detect(int nIndex) override;

    // The one-shot thread of "Set" (its argument is the page).
    static DWORD WINAPI SetThreadProc(LPVOID page);
    // From the "Set" thread: it has read fan wParam, which was unread.
    static constexpr UINT kFanReadRequest = WM_APP + 0x11C;

    CSmartFans& Fans() { return *m_pFans; }

    CMyCheckBox m_chkAuto;
    CMyCheckBox m_chkManual;
    CMyEDIT* m_pEdits[CSmartFans::kEditCount] = {};
    CMyButton* m_pFanButtons[CSmartFans::kMaxFans] = {};
    wchar_t m_szFanNames[CSmartFans::kMaxFans][kNameChars] = {};
    RECT m_rcNameBox = {0, 0, 0, 0};   // page coordinates
    CMyButton m_btnSet;

protected:
    void OnBnClickedFan(UINT id);
    void OnBnClickedSet();
    void OnLButtonDown(UINT flags, CPoint point);
    LRESULT OnFanReadRequest(WPARAM fan, LPARAM);

    DECLARE_MESSAGE_MAP()

private:
    class Host;
    void LoadPicture(int slot, UINT number);

    std::unique_ptr<Host> m_pHost;
    std::unique_ptr<CSmartFans> m_pFans;
};
