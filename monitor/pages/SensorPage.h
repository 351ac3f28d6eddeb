// What the temperature and fan pages share: five rows of a high-limit edit, a low-limit edit
// and an Alert box over CSensorRows, the handlers the main window and the controls call, the
// start-up and the drawing of the rows. Each page adds its pictures and its own drawing order.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>

#include "CMyCheckBox.h"
#include "CMyEDIT.h"
#include "Cpage.h"
#include "SensorRows.h"

class CSensorPage : public Cpage {
public:
    CSensorPage(const SensorKind& kind, CStatusText& alarmText);
    ~CSensorPage() override;

    LRESULT OnCheckChanged(WPARAM nID, LPARAM nState) override;
    LRESULT OnEditChanged(WPARAM nID, LPARAM lParam) override;
    void SaveSettings() override;
    void LoadSettings() override;
    int Detect(int nIndex) override;
    void StartPolling() override;

    // Creates the controls of every row; returns 0.
    int CreateItemControls();
    // One polling step (the worker's, and the fan page's start-up).
    void Poll();
    void WriteLog();
    // The worker of either page (its argument is the page): a poll on each tick of timer 100.
    static DWORD WorkerLoop(LPVOID page);

    const CSensorRows& Rows() const { return *m_pRows; }

    CMyCheckBox* m_pAlertChecks[CSensorRows::kMaxRows] = {};
    CMyEDIT* m_pHighEdits[CSensorRows::kMaxRows] = {};
    CMyEDIT* m_pLowEdits[CSensorRows::kMaxRows] = {};

    static const UINT kPollPeriod = 5000;

protected:
    // The page's start-up after its pictures: the list, the controls, an optional first poll,
    // the limits and first readings, polling and the worker `proc`.
    BOOL StartUp(bool pollFirst, LPTHREAD_START_ROUTINE proc);
    void LoadPicture(int slot, UINT number);

    // Drawing, in main-window coordinates, only inside a compose pass.
    void DrawHeaders(Gdiplus::Graphics& g);
    void DrawRows(Gdiplus::Graphics& g, float textWidth);
    virtual void DrawRowIcon(Gdiplus::Graphics& g, int row, const CSensorRows::RowView& view) = 0;

    void OnTimer(UINT_PTR id) { Cpage::OnTimer(id); }

    DECLARE_MESSAGE_MAP()

private:
    class Host;
    std::unique_ptr<Host> m_pHost;
    std::unique_ptr<CSensorRows> m_pRows;
};
