// The test bed of the login tests: an application object, COM with the in-process board
// simulator, and a stand-in main window that records everything it is sent. (GDI+ and the
// message pumps come from the skin test bed.)
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ClassLib.h"
#include "SkinTestBed.h"   // PumpUntil, PumpPending

struct CSentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::wstring status;   // the status text when it arrived
};

class CRecordingMain : public CWnd {
public:
    BOOL Create();
    std::vector<CSentMessage> Received(UINT message) const;
    size_t Count(UINT message) const { return Received(message).size(); }
    // Every recorded message number, in arrival order.
    std::vector<UINT> Order() const;
    void Clear();

    // Runs on each message of that number (after it is recorded); returns its result.
    std::function<LRESULT(UINT, WPARAM, LPARAM)> m_onMessage;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::vector<CSentMessage> m_received;
};

// One main window for the whole program, cleared for each user.
CRecordingMain& TestMain();

// One command of the simulator; an "error" answer fails the test.
std::string Sim(const std::string& command);


// Watches for one message box captioned "Qorv" (from any thread of this process), reads its
// text and presses OK. Text() waits for it (empty after the guard time).
class CMessageBoxWatcher {
public:
    CMessageBoxWatcher();
    ~CMessageBoxWatcher();
    std::wstring Text(DWORD guardMs = 20000);
    bool Seen() const;

private:
    static DWORD WINAPI Run(LPVOID self);
    HANDLE m_hThread = nullptr;
    HANDLE m_hStop = nullptr;
    HANDLE m_hSeen = nullptr;
    std::wstring m_text;
};
