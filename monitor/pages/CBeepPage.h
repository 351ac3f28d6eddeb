// The SETUP page (always present): the Beep Switch, "Save" and "Load" of every page's
// settings, "Auto Setting" and "RecordInfo", over CSetupSwitches.
#pragma once

#include <memory>

#include "CMyButton.h"
#include "CMyCheckBox.h"
#include "Cpage.h"
#include "SetupSwitches.h"

class CBeepPage : public Cpage {
public:
    CBeepPage();
    ~CBeepPage() override;

    BOOL OnInitDialog() override;
    void DrawPage() override;
    LRESULT OnCheckChanged(WPARAM nID, LPARAM nState) override;
    void SaveSettings() override;
    void LoadSettings() override;
    void StartPolling() override;

    // The five controls at their places, with their pictures and tooltips.
    void CreateControls();

    CMyButton m_btnSave;
    CMyButton m_btnLoad;
    CMyCheckBox m_chkBeepSwitch;
    CMyCheckBox m_chkAutoSetting;
    CMyCheckBox m_chkRecordInfo;

protected:
    // The timer as the switches say, on the page's own thread (asked for from any thread).
    static constexpr UINT kSyncBeepTimerRequest = WM_APP + 0x118;
    LRESULT OnSyncBeepTimer(WPARAM, LPARAM);
    void OnTimer(UINT_PTR id);
    void OnBnClickedSave();
    void OnBnClickedLoad();
    void OnClose();

    DECLARE_MESSAGE_MAP()

private:
    friend DWORD WINAPI BeepThreadProc(LPVOID page);

    class Host;
    std::unique_ptr<Host> m_pHost;
    std::unique_ptr<CSetupSwitches> m_pSwitches;
};

// The beeper's worker (its argument is the page): one "BIOSBEEP" per tick of the page.
DWORD WINAPI BeepThreadProc(LPVOID page);
