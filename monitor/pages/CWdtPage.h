// The watchdog page: present when the watchdog query finds a watchdog; the query's answer is
// the largest timeout. A timeout field, the unit pair, "Reload Timer" and the Start/Stop
// button over CWatchdog; its worker reloads the running watchdog on each tick of timer 100.
#pragma once

#include <memory>

#include "CMyButton.h"
#include "CMyCheckBox.h"
#include "CMyEDIT.h"
#include "Cpage.h"
#include "Watchdog.h"

class CWdtPage : public Cpage {
public:
    static constexpr int kDefaultMaxTimeout = CWatchdog::kDefaultMaxTimeout;
    static const UINT kTimeoutEditId = 0xFFFF;
    static const UINT kStartButtonId = 1000;

    CWdtPage();
    ~CWdtPage() override;

    BOOL OnInitDialog() override;
    void DrawPage() override;
    LRESULT OnCheckChanged(WPARAM nID, LPARAM nState) override;
    void SaveSettings() override;
    void LoadSettings() override;
    int Detect(int nIndex) override;
    void StartPolling() override;

    CWatchdog& Watchdog() { return *m_pWatchdog; }

    BOOL m_bRunning = FALSE;
    CMyEDIT m_editTimeout;
    CMyButton m_btnStart;
    CMyCheckBox m_chkReload;
    CMyCheckBox m_chkBySecond;
    CMyCheckBox m_chkByMinute;
    BOOL m_bFailed = FALSE;
    CString m_strMessage;
    int m_nMaxTimeout = kDefaultMaxTimeout;

    // Asks the page's own thread to bring the inputs and timer 100 in line with the watchdog.
    static constexpr UINT kSyncControlsRequest = WM_APP + 0x114;

protected:
    void OnBnClickedStart();
    void OnTimer(UINT_PTR id) { Cpage::OnTimer(id); }
    LRESULT OnSyncControls(WPARAM, LPARAM);

    DECLARE_MESSAGE_MAP()

private:
    class Host;
    void CreateCheckBox(CMyCheckBox& box, const wchar_t* text, DWORD style, int left, int top, int textWidth,
                        UINT id);

    std::unique_ptr<Host> m_pHost;
    std::unique_ptr<CWatchdog> m_pWatchdog;
};

// The watchdog page's worker: one reload on each tick, until the page's stop event.
DWORD WINAPI ReloadThreadProc(LPVOID page);
