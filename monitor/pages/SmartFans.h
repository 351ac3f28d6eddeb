// The smart fans of the smart fan page: at most five fans of object kind 5, one shown at a time
// with its automatic curve (EC or SIO layout) or its manual duty; the capability and radio
// rules, the fan list, "Set" on a thread of its own with the reading back (where the readings
// of a fan still unread run too), and the "SmartFan" section of "Set.ini". Window-free: the
// page supplies its controls through CSmartFanHost.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "SmartFanHost.h"
#include "StatusText.h"
#include "WmiMethod.h"
#include "WmiRecords.h"

class CSmartFans {
public:
    static const int kMaxFans = 5;
    static const int kEditCount = 8;         // row 1: edits 0-3, row 2: edits 4-7
    static const UINT kSetId = 1500;
    static const UINT kAutoId = 1501;
    static const UINT kManualId = 1502;
    static const UINT kEditId = 1500;        // + k
    static const UINT kFanButtonId = 1508;   // + fan

    // The page's records, owned by the page.
    struct Records {
        ObjectIdList* idList;
        ObjectValue* value;     // OBJECT_LIST_MAX entries, element i the record of fan i
    };

    struct Environment {
        WMIACCESS::CWmiMethod* wmi;
        CStatusText* status;        // the title-bar status text
        const wchar_t* iniPath;     // "Set.ini"
    };

    // A text of the page, in main-window coordinates.
    struct Label {
        const wchar_t* text;
        float x;
        float y;
    };

    CSmartFans(const Environment& env, const Records& records, CSmartFanHost& host);

    // The fans the page handles: the firmware's list, at most its first five.
    int Count() const;
    // The firmware's name of fan i as the key of its "SmartFan" entry.
    std::wstring Key(int fan) const;

    // 0 when the firmware lists smart fans, -1 for an empty list, else the call's result (a
    // failed call leaves the list as it was).
    int Detect(int nIndex);
    // Start-up: one reading of every fan handled; a fan that does not answer, or answers
    // without its status, stays unread.
    void ReadFans();
    // Start-up after the controls exist: the capability rule, then the reported mode (as a
    // selection from the list and a load do). An unread fan shows no radio, edit or label.
    void Start();

    // Bits 3-4 of the fan's status: which radios show; a single mode is forced into the record.
    void ApplyCapability(int fan);
    // The radios' logic (1501 "Auto", 1502 "Manual"; nState the box's state before the click,
    // 1 from the page itself).
    LRESULT OnCheckChanged(WPARAM nID, LPARAM nState);
    // Fills the edits from the selected fan's record.
    void UpdateFields(bool bUserMode);
    // A click on the name box: the fan list opens or closes.
    void ToggleFanList();
    // A fan selector button: selects the fan and closes the list. An unread fan shows nothing
    // until the "Set" thread has read it.
    void SelectFan(int fan);
    // "Set": packs the edits into a copy of the selected fan's record and sends it on the "Set"
    // thread. A press while the thread is under way is queued: the running thread sends it
    // next (only the latest press waits), so no two threads ever send or write a record at
    // once. An unread fan is only read there (and shown if it answers); nothing is sent for it.
    void Set();
    // The body of the "Set" thread (the page's SetThreadProc). Returns 0.
    DWORD RunSetThread();
    // The page's own thread, once the "Set" thread has read a fan that was unread.
    void OnFanRead(int fan);

    // One key per fan that has been read.
    void SaveSettings();
    // Each fan's saved curve, duty and mode choice into its record (the layout and the modes the
    // fan offers stay as the board reported them), but only in a mode the fan offers: an entry
    // in another mode is left out, as is the entry of a fan that is still unread after one more
    // reading (one that finds the connection lost reports it). Then the selected fan is shown,
    // bounded by the capability rule, and sent, unless its entry was left out or it is unread.
    void LoadSettings();

    // The mode whose labels are drawn: the radios' choice in user mode, else the fan's report.
    bool ManualShown();
    // The labels of the mode shown.
    std::vector<Label> Labels();

    // Manual duty as shown: (raw x 100) >> 8, plus 1, raw being status bits 16-23.
    static int DutyShown(int32_t status);
    // An edit's text as a number, as the pages read typed numbers (none: 0); "Set" sends its
    // low byte.
    static uint32_t EditNumber(const std::wstring& text);

    int m_nSel = 0;              // the selected fan, 0 to 4
    bool m_bUserMode = false;    // the mode shown is the radios' choice, not the fan's report
    bool m_bListOpen = false;    // the selector buttons are shown

private:
    // One piece of work of the "Set" thread: a "Set" to send, or a fan still unread to read.
    struct SetRequest {
        int fan;
        uint32_t id;            // the fan's object id, as GetValue wants it
        bool send;
        ObjectValue record;     // what is sent; Id carries the mode bit
    };

    ObjectValue RecordOf(int fan);
    // GetValue into the fan's record. Only an answer with its status is a reading (the status
    // alone tells the layout and the modes); otherwise the record stays as it was. With
    // `unreadOnly` a fan read meanwhile keeps that reading. `taken`, when given, tells whether
    // the record took this one.
    WmiResult ReadFan(int fan, uint32_t id, bool unreadOnly = false, bool* taken = nullptr);
    // The fan's record holds a reading of it (only a reading tells its layout and modes).
    bool IsRead(int fan);
    // Reads the fan unless it has been read; WMI_OK when it has been.
    WmiResult ReadIfUnread(int fan, bool* taken = nullptr);
    // The capability rule, then the fan's mode as its record has it.
    void ShowFan(int fan);
    // Hands the request to the "Set" thread, started unless it runs. `pressed`: from "Set",
    // whose caption reads "Setting" until the thread has nothing left to do.
    void Queue(const SetRequest& request, bool pressed);
    // SetValue, the offline handling or the reading back.
    void Send(const SetRequest& request);
    // The "Set" thread's reading of an unread fan: shown once read.
    void ReadForPage(int fan);
    // "Server is OFF Line" and the page's reaction when `r` is a lost connection; true then.
    bool ReportIfLost(WmiResult r);
    // Takes the next piece of work: the queued "Set" first, then the fans to read. Set lock held.
    bool TakePendingLocked(SetRequest& request);

    Environment m_env;
    Records m_records;
    CSmartFanHost& m_host;

    bool m_bRead[kMaxFans] = {};   // under the record lock; see IsRead

    std::mutex m_setLock;        // the four fields below
    bool m_bSetRunning = false;
    bool m_bSetPending = false;
    SetRequest m_setRequest{};   // the next request for the thread to send
    unsigned m_nReadsPending = 0;   // bit i: fan i waits to be read by the thread
};
