// The DIO page: the board's digital input lines as read-only toggles and its output lines as
// toggles the user clicks, each with a lamp; read every 50 ms, the outputs kept in "Set.ini".
// Present when a read of the lines succeeds with status 0; that read stays in record 0.
#pragma once

#include <memory>

#include "CMyCheckBox.h"
#include "Cpage.h"
#include "DioPins.h"

class CDioPage : public Cpage {
public:
    CDioPage();
    ~CDioPage() override;

    BOOL OnInitDialog() override;
    void DrawPage() override;
    LRESULT OnCheckChanged(WPARAM nID, LPARAM nState) override;
    void SaveSettings() override;
    void LoadSettings() override;
    int Detect(int nIndex) override;
    void StartPolling() override;

    // Lays out the pin boxes from the read that Detect left.
    void CreatePins();
    // One read (the worker's, and once at start-up).
    void Poll();
    // The worker after a read: the lines changed since its last repaint request (0: none).
    uint32_t TakeShownChange();
    // The part of the frame that shows the lines of `changed` (main-window coordinates).
    RECT ShownPart(uint32_t changed) const { return m_pLines->ChangedPart(changed, m_toggleSize, m_lampSize); }

    const CDioPins& Pins() const { return *m_pLines; }

    CMyCheckBox* m_pPins[CDioPins::kMaxPins] = {};

    // Where the page's pictures are in m_pImages (slot 0, the page icon, stays empty).
    enum PictureSlot { kInputTitle = 1, kOutputTitle, kPanel, kLampOff, kLampOn, kToggleOff, kToggleOn };

    static const UINT kPollPeriod = 50;

protected:
    void OnTimer(UINT_PTR id) { Cpage::OnTimer(id); }

    DECLARE_MESSAGE_MAP()

private:
    class Host;
    std::unique_ptr<Host> m_pHost;
    std::unique_ptr<CDioPins> m_pLines;
    // Picture sizes for the worker's repaint part, read once on the page's thread (a picture
    // is not used by two threads at once).
    SIZE m_toggleSize = {22, 22};
    SIZE m_lampSize = {22, 22};
};

// The DIO page's worker: a read on each tick of timer 100; a frame only when the pin word
// changed and the page is shown.
DWORD WINAPI DioThreadProc(LPVOID page);
