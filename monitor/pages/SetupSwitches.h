// The SETUP page's switches, window-free: the Beep Switch with its timer and the beeper's
// tick, the "Auto Setting" and "RecordInfo" boxes, and the "SETUP" section of "Set.ini"
// (the switch bits and, for a remote connection, the remembered server, user and password).
// The page supplies its boxes and timer through CSetupSwitchesHost.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "SetupSwitchesHost.h"
#include "StatusText.h"
#include "WmiMethod.h"
#include "WmiResult.h"

// The process-wide state the switches use. The page passes the program's own; tests their own.
struct SetupEnvironment {
    WMIACCESS::CWmiMethod* wmi;
    CStatusText* status;                  // the title-bar status text
    std::atomic<uint32_t>* alarmFlags;    // while not 0 the beeper sounds
    std::atomic<int>* logEnabled;         // the hourly sensor logs
    const wchar_t* iniPath;               // "Set.ini"
    const wchar_t* keyDir;                // where the credential key file lies
};

class CSetupSwitches {
public:
    static const UINT kBeepSwitchId = 1501;
    static const UINT kSaveId = 1502;
    static const UINT kLoadId = 1503;
    static const UINT kAutoSettingId = 1504;
    static const UINT kRecordInfoId = 1505;
    static const UINT kBeepTimer = 100;
    static const UINT kBeepPeriod = 1000;

    CSetupSwitches(const SetupEnvironment& env, CSetupSwitchesHost& host);

    // A box was clicked (or the Beep Switch switched on by Load): the Beep Switch starts or
    // stops the timer, "RecordInfo" switches logging; every id ends with a repaint request.
    LRESULT OnCheckChanged(WPARAM nID, LPARAM);
    // Timer 100 at 1000 ms while the Beep Switch is on.
    void StartPolling();
    // What timer 100 is to run at: 1000 ms while the Beep Switch is on, unless an offline
    // handling stopped it after the last start or the page is closing; else 0. UI thread.
    UINT BeepTimerPeriod();
    // Whether a tick of this timer is to wake the beeper: timer 100 while an alarm is raised.
    bool TickWanted(UINT_PTR timerId) const;
    // The beeper's step on a tick: "BIOSBEEP". 0 and 6 (no beeper) are silent and the next
    // tick tries again; 8 (not connected: no call is made) and 17 run the offline handling,
    // which leaves the connected flag and the switch as they are. It stops the timer only
    // where no start came after the tick began, and, where the connection still stands once
    // the main window heard of the loss (no reconnection will follow), lets it run on, so
    // that the beeper sounds again once the board answers. Returns the result.
    WmiResult Tick();

    void SaveSettings();
    void LoadSettings();

private:
    SetupEnvironment m_env;
    CSetupSwitchesHost& m_host;

    // The timer's starts, counted on the UI thread, and the count at which an offline handling
    // stopped it (0: not stopped): a stop decided before a later start leaves that start's
    // timer running.
    std::atomic<unsigned> m_nStarts{1};
    std::atomic<unsigned> m_nStoppedAt{0};
};
