// The board's watchdog as the watchdog page drives it: the query, start and stop on a one-shot
// thread, the reloads of the page's worker, the unit pair and the reload switch, the state and
// failure texts, and the page's "WDT" settings value. Window-free: the page supplies its
// controls, timer and window through CWatchdogHost.
//
// One command at a time: a start, a stop and a reload each fill the command record and send
// it under one lock, so every command goes out with exactly the fields its sender filled in.
// Start and stop requests run one after the other on one thread at a time; a click while a
// start or stop is still under way is dropped, a load or a restart waits for its turn.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "CString.h"
#include "CTime.h"
#include "StatusText.h"
#include "WatchdogHost.h"
#include "WmiMethod.h"
#include "WmiRecords.h"

class CWatchdog {
public:
    static const UINT kReloadId = 1015;
    static const UINT kBySecondId = 1016;
    static const UINT kByMinuteId = 1017;
    static const int kDefaultMaxTimeout = 255;

    // The process-wide state the watchdog uses. The page passes the program's own; tests pass
    // their own.
    struct Environment {
        WMIACCESS::CWmiMethod* wmi;
        CStatusText* status;      // the title-bar status text
        CStatusText* startText;   // "WTD Start Work AT %s", shown by the event list
        const wchar_t* iniPath;   // "Set.ini"
        CTime (*now)();           // the local time
    };

    // The page's own fields, guarded by its record lock.
    struct Records {
        ObjectValue* command;   // the command record
        BOOL* running;          // started by the page and not stopped since
        BOOL* failed;           // show *message in place of the running state
        CString* message;       // the last failure text
        int* maxTimeout;        // largest timeout accepted
    };

    CWatchdog(const Environment& env, const Records& records, CWatchdogHost& host);
    // Waits for a start or stop still under way.
    ~CWatchdog();

    // The query: 0 present, -1 absent. A positive answer is the largest timeout.
    int Detect();
    // The page's controls exist: "By Second" checked, "Reload Timer" off.
    void Init();

    // UI thread.
    LRESULT OnCheckChanged(WPARAM nID, LPARAM nState);
    // A click of Start/Stop: stops a running watchdog, else starts it. FALSE when the click is
    // dropped because a start or stop is still under way.
    BOOL OnStartClicked();
    void SaveSettings();
    void LoadSettings();
    // After a reconnection: a running watchdog is started anew with the field's timeout and
    // unit, and its failure text cleared; one whose stop had no good answer is stopped again.
    void StartPolling();

    // The reload worker's tick: one reload of a running watchdog.
    void Reload();
    // Waits at most `timeoutMs` until no start or stop runs; TRUE when none runs. Used when the
    // page closes, after it stopped taking requests.
    BOOL WaitForCommands(DWORD timeoutMs = INFINITE);

    // For the page's own thread (CWatchdogHost::SyncControls).
    bool InputsEnabled() const;
    UINT ReloadTimerPeriod() const;   // ms; 0 = off

    // What a drawing pass shows, copied under the record lock.
    struct View {
        std::wstring range;   // "WDT(0~255)"
        std::wstring state;   // the failure text, "WDT is Running" or "WDT is Stopped"
    };
    View GetView() const;

    // The reload period for a start: the typed number in tenths of a second, never longer than
    // half of the timeout really sent (seconds, or minutes with unit 1).
    static UINT ReloadPeriod(int32_t typed, uint32_t sent, uint32_t unit);

    static const wchar_t kStartFail[];    // "Start WTD Fail."
    static const wchar_t kStopFail[];     // "Stop WTD Fail."
    static const wchar_t kReloadFail[];   // "Reload WTD Fail."
    static const wchar_t kStartNoAnswer[];   // "Start No Answer."
    static const wchar_t kStartNotConfirmed[];   // "Start Not Confirmed."

private:
    // What a start/stop thread is asked to do, in the order of strength when merged.
    enum Request { kClick, kRestart, kLoad };
    // kDone: the board answered with a status of 0; kNotConfirmed: it answered with another
    // status or none; kNotExecuted: failed before the firmware method ran; kUnknown: it may
    // have run; kOffline: the connection was lost before it ran; kUnknownOffline: lost in the
    // call.
    enum Outcome { kDone, kNotConfirmed, kNotExecuted, kUnknown, kOffline, kUnknownOffline };
    static bool IsOffline(Outcome outcome) { return outcome == kOffline || outcome == kUnknownOffline; }

    static DWORD WINAPI StartStopThreadProc(LPVOID watchdog);
    BOOL Post(Request request);
    void RunRequests();
    void Run(Request request);
    void Start(bool restart);
    void Stop();
    // A stop's outcome: only a status of 0 shows it stopped.
    void JudgeStop(Outcome outcome);
    void ShowStopped();
    // Fills and sends one command; the record keeps what went out and the status.
    Outcome Send(uint32_t id, uint32_t value1, uint32_t value2);
    void SetFailure(const wchar_t* text);
    // A start or stop that lost the connection: the main window, the status text, a repaint.
    void ReportOffline();
    bool Running() const;

    Environment m_env;
    Records m_records;
    CWatchdogHost& m_host;

    std::atomic<bool> m_bByMinute{false};
    std::atomic<bool> m_bReload{false};

    // Held by a start, a stop or a reload from filling the record to the end of its handling.
    // The UI thread never takes it, so its holder may send messages to that thread.
    std::mutex m_commandLock;

    // Under the record lock: what the last successful start sent and its reload period (0 once
    // stopped), whether reloads are halted until the next start (the connection was lost),
    // whether the last stop had no good answer (the next click or restart sends it again), and
    // the failure text that a failed reload covered (shown again once a reload is taken).
    uint32_t m_nSentTimeout = 0;
    uint32_t m_nSentUnit = 0;
    UINT m_nReloadPeriod = 0;
    bool m_bReloadHalted = false;
    bool m_bStopPending = false;
    bool m_bCoveredFailed = false;
    CString m_strCoveredMessage;

    // The start/stop thread and its queue.
    std::mutex m_requestLock;
    std::vector<Request> m_queue;
    bool m_bThreadActive = false;
    HANDLE m_hThread = nullptr;
};
