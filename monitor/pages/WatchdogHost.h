// What the watchdog needs from the page that shows it: the timeout field, the boxes, the
// Start/Stop caption, the controls and timer that only the page's own thread may change, the
// main window, and the lock that keeps a drawing pass off half-written state.
#pragma once

#include <mutex>
#include <string>

class CWatchdogHost {
public:
    virtual ~CWatchdogHost() = default;

    // The timeout field; safe from any thread.
    virtual std::wstring GetTimeoutText() = 0;
    virtual void SetTimeoutText(const std::wstring& text) = 0;
    // The "Reload Timer" box's own checked state, and showing a state (notifies nobody); UI
    // thread only.
    virtual int GetReloadCheck() = 0;
    virtual void ShowReloadCheck(int state) = 0;
    // Shows the unit pair: "By Minute" checked and "By Second" unchecked, or the reverse.
    virtual void ShowUnit(bool byMinute) = 0;
    // The Start/Stop button's caption; safe from any thread, asks for no repaint.
    virtual void SetCaption(const wchar_t* caption) = 0;

    // On the page's own thread, from any thread: the field and the unit boxes enabled as
    // CWatchdog::InputsEnabled says, timer 100 set to CWatchdog::ReloadTimerPeriod (0: off).
    virtual void SyncControls() = 0;
    // Sends WM_CONNECTION_LOST to the main window.
    virtual void NotifyConnectionLost() = 0;
    // Ask the main window to draw the page again.
    virtual void RequestRedraw() = 0;
    // True once the page is closing: no further command is sent.
    virtual bool IsStopping() { return false; }

    // The page's record lock, held around every access to the command record and the page's
    // state that another thread may make at the same time; never across a firmware call or a
    // sent message.
    virtual std::unique_lock<std::mutex> LockRecords() = 0;
};
