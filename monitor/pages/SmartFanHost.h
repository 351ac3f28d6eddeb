// What the smart fan logic needs from the page that shows it: the number edits, the two
// radios, the fan list, the "Set" caption, the reactions to a lost connection and to a changed
// look, the "Set" thread, the way back to the page's own thread and the lock that keeps a
// drawing pass off half-written records.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <mutex>
#include <string>

class CSmartFanHost {
public:
    virtual ~CSmartFanHost() = default;

    // --- The page's own thread only ---------------------------------------------------------
    // Number edit k (0-7).
    virtual std::wstring GetEditText(int k) = 0;
    virtual void SetEditText(int k, const std::wstring& text) = 0;
    virtual void ShowEdit(int k, bool show) = 0;
    // The radios "Auto" (1501) and "Manual" (1502).
    virtual bool IsRadioChecked(UINT id) = 0;
    virtual void SetRadioCheck(UINT id, bool checked) = 0;   // notifies nobody
    virtual void ShowRadio(UINT id, bool show) = 0;
    // Every fan selector button that exists.
    virtual void ShowFanButtons(bool show) = 0;
    // Starts the "Set" thread, which runs CSmartFans::RunSetThread; false when it could not.
    virtual bool StartSetThread() = 0;

    // --- Any thread -------------------------------------------------------------------------
    virtual void SetSetCaption(const wchar_t* caption) = 0;
    // The page's own thread runs CSmartFans::OnFanRead(fan); returns once it has.
    virtual void ShowFanRead(int fan) = 0;
    // Called after "Server is OFF Line" is in the status text: tell the main window.
    virtual void OnConnectionLost() = 0;
    // Ask the main window to draw the page again.
    virtual void RequestRedraw() = 0;
    // True once the page is closing: the "Set" thread then makes no further firmware call.
    virtual bool IsStopping() { return false; }
    // The page's record lock; never held across a firmware call or a sent message.
    virtual std::unique_lock<std::mutex> LockRecords() = 0;
};
