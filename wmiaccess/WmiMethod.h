// The monitoring program's one connection to the board firmware over WMI.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <wbemidl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "WmiConnection.h"
#include "WmiRecords.h"
#include "WmiResult.h"

namespace WMIACCESS {

class CWmiMethod {
public:
    static const size_t kUserChars = 514;       // 513 characters and the terminator
    static const size_t kPasswordChars = 257;   // 256 characters and the terminator

    CWmiMethod();
    virtual ~CWmiMethod();

    // server "Local(127.0.0.1)" with m_bRemote clear, an IPv4 text with m_bRemote set, or
    // three empty texts to reconnect with what is stored. An attempt that Close() overtakes
    // publishes nothing and returns 8.
    WmiResult Connect(std::wstring server, std::wstring user, std::wstring password);
    void Close();
    // Waits up to `ms` for the calls made without "ThreadMutex" (connection attempts, the
    // remote operating system's methods and liveness queries) to end and to have let go of
    // their connection; true when none runs. After Close() no new one makes a WMI call.
    bool WaitUnlockedCalls(DWORD ms);
    WmiResult Heartbeat();

    WmiResult GetObjectID(uint32_t kind, ObjectIdList* list);
    WmiResult GetObjectIDInfo(uint32_t id, ObjectIdInfo* info);
    // `statusGiven`, when given, tells whether the answer carried a status (one without reads
    // as 0 in the record).
    WmiResult GetValue(uint32_t id, ObjectValue* value, bool* statusGiven = nullptr);
    WmiResult SetValue(ObjectValue* value);
    // `executed`, when given, tells whether the firmware method itself was called: a call
    // that failed then (6, or 17) may have taken effect on the board. `statusGiven` as for
    // GetValue.
    WmiResult SetWDT(ObjectValue* value, bool* executed = nullptr, bool* statusGiven = nullptr);
    WmiResult SetDIO(uint32_t data, ObjectValue* value);
    // The beeper's "BIOSBEEP": never changes the connected flag.
    WmiResult BiosBeep();
    // "shutdown" or "Reboot" of the remote operating system; no "ThreadMutex".
    // Returns S_OK, or the failing HRESULT (E_POINTER when there is no remote connection).
    HRESULT ExecOsMethod(const wchar_t* method);

    // A counted snapshot of the current connection (null when there is none). Callers that use
    // the WMI pointers themselves hold it for the duration of their call.
    std::shared_ptr<CWmiConnection> Snapshot() const;

    bool IsConnected() const { return m_bConnected.load(); }
    bool IsRemote() const { return m_bRemote.load(); }
    void SetRemote(bool remote) { m_bRemote = remote; }
    std::wstring Server() const;
    std::wstring User() const;
    std::wstring Password() const;   // for storing it when the user asks to be remembered

    std::atomic<bool> m_bRemote;
    std::atomic<bool> m_bConnected;
    HANDLE m_hMutex;

private:
    // Counts a call made without "ThreadMutex" for its lifetime: made before the call takes
    // its snapshot, so that it ends after the snapshot's last release.
    class CUnlockedCall {
    public:
        explicit CUnlockedCall(CWmiMethod& owner);
        ~CUnlockedCall();
        CUnlockedCall(const CUnlockedCall&) = delete;
        CUnlockedCall& operator=(const CUnlockedCall&) = delete;

    private:
        CWmiMethod& m_owner;
    };

    template <class Call> WmiResult RunFirmwareCall(Call call, bool* executed = nullptr);
    void Publish(std::shared_ptr<CWmiConnection> connection);
    bool PublishOpened(std::shared_ptr<CWmiConnection> connection, uint64_t closes);

    mutable std::mutex m_stateLock;             // the texts and the published connection
    std::wstring m_strServer;
    std::wstring m_strUser;
    std::wstring m_strPassword;
    std::shared_ptr<CWmiConnection> m_connection;
    uint64_t m_nCloses = 0;                     // Close() calls so far
    std::mutex m_callsLock;                     // the count below
    std::condition_variable m_callsEnded;
    int m_nUnlockedCalls = 0;                   // calls without "ThreadMutex" running
};

extern CWmiMethod g_WmiMethod;

}  // namespace WMIACCESS
