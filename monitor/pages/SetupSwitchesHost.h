// What the SETUP page's switches need from the page that shows them: its three boxes, its
// timer 100, the drawing requests and the report of a lost connection.
#pragma once

#include <winsock2.h>
#include <windows.h>

class CSetupSwitchesHost {
public:
    virtual ~CSetupSwitchesHost() = default;

    // A box's checked state by its control id, and showing a new one without telling anyone;
    // UI thread only.
    virtual int GetCheck(UINT id) = 0;
    virtual void SetCheck(UINT id, int state) = 0;

    // Sets the page's own timer 100 to CSetupSwitches::BeepTimerPeriod (0: stopped). From any
    // thread: the page's thread reads the period and sets or kills the timer, and the call
    // returns once it is done.
    virtual void SyncBeepTimer() = 0;

    // The page window is to be drawn anew; any thread.
    virtual void InvalidatePage() = 0;
    // Asks the main window for a frame (sent: returns once it is composed).
    virtual void RequestRedraw() = 0;
    // Sends WM_CONNECTION_LOST to the main window.
    virtual void ReportConnectionLost() = 0;
    // True once the page is closing: a tick then makes no firmware call.
    virtual bool IsStopping() { return false; }
};
