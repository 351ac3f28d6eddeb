/*
 * Holds the program's single connection state in g_WmiMethod and runs every firmware and
 * operating-system call against it. The current CWmiConnection is published as a shared_ptr under
 * m_stateLock, and each call takes a Snapshot so that a Close or reconnect cannot free the
 * connection under it. Firmware calls execute under the named "ThreadMutex" through CMutexGate,
 * and only while m_bConnected holds. Connect and the operating-system calls are counted as
 * unlocked calls so that WaitUnlockedCalls can wait for them. m_nCloses lets a Close that races an
 * open connection win.
 */
#include "WmiMethod.h"

#include <chrono>

#include "ComString.h"
#include "StatusText.h"

namespace WMIACCESS {

CWmiMethod g_WmiMethod;

namespace {

// The monitoring program's execution step: under "ThreadMutex", and only while still connected.
class CMutexGate : public CExecGate {
public:
    explicit CMutexGate(CWmiMethod& owner) : m_owner(owner) {}
    bool Enter() override
    {
        // The connected flag is tested only after the mutex is held, so a disconnect between the
        // caller's check and this point still stops the call.
        WaitForSingleObject(m_owner.m_hMutex, INFINITE);
        if (!m_owner.m_bConnected.load()) {
            ReleaseMutex(m_owner.m_hMutex);
            return false;
        }
        // Recorded so that RunFirmwareCall can report the firmware method may have run even when
        // the call then failed.
        m_bEntered = true;
        return true;
    }
    void Leave() override { ReleaseMutex(m_owner.m_hMutex); }
    // The firmware method was called: a failure after it may have taken effect.
    bool Entered() const { return m_bEntered; }

private:
    CWmiMethod& m_owner;
    bool m_bEntered = false;
};

}  // namespace

CWmiMethod::CWmiMethod() : m_bRemote(false), m_bConnected(false)
{
    // A named mutex, not owned at creation; any holder of the same name shares it.
    m_hMutex = CreateMutexW(nullptr, FALSE, L"ThreadMutex");
}

CWmiMethod::~CWmiMethod()
{
    Close();
}

std::shared_ptr<CWmiConnection> CWmiMethod::Snapshot() const
{
    std::lock_guard<std::mutex> hold(m_stateLock);
    // The copy keeps the connection alive for the caller even if Publish replaces it in the
    // meantime.
    return m_connection;
}

void CWmiMethod::Publish(std::shared_ptr<CWmiConnection> connection)
{
    // The old connection goes when its last user lets go of its snapshot.
    std::shared_ptr<CWmiConnection> old;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        // old is destroyed when the function returns, after the lock is released, so a slow final
        // release never holds m_stateLock.
        old = std::move(m_connection);
        m_connection = std::move(connection);
    }
}

std::wstring CWmiMethod::Server() const
{
    std::lock_guard<std::mutex> hold(m_stateLock);
    return m_strServer;
}

std::wstring CWmiMethod::User() const
{
    std::lock_guard<std::mutex> hold(m_stateLock);
    return m_strUser;
}

std::wstring CWmiMethod::Password() const
{
    std::lock_guard<std::mutex> hold(m_stateLock);
    return m_strPassword;
}

CWmiMethod::CUnlockedCall::CUnlockedCall(CWmiMethod& owner) : m_owner(owner)
{
    std::lock_guard<std::mutex> hold(m_owner.m_callsLock);
    ++m_owner.m_nUnlockedCalls;
}

CWmiMethod::CUnlockedCall::~CUnlockedCall()
{
    std::lock_guard<std::mutex> hold(m_owner.m_callsLock);
    // The last call to end wakes WaitUnlockedCalls.
    if (--m_owner.m_nUnlockedCalls == 0)
        m_owner.m_callsEnded.notify_all();
}

bool CWmiMethod::WaitUnlockedCalls(DWORD ms)
{
    std::unique_lock<std::mutex> hold(m_callsLock);
    // Returns false when calls are still running after ms milliseconds.
    return m_callsEnded.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_nUnlockedCalls == 0; });
}

WmiResult CWmiMethod::Connect(std::wstring server, std::wstring user, std::wstring password)
{
    CUnlockedCall unlocked(*this);
    const bool remote = m_bRemote.load();
    ConnectRequest request;
    uint64_t closes = 0;
    // The lost connection, dropped after the lock: its last release may wait on the network.
    std::shared_ptr<CWmiConnection> lost;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        // An empty server when one is already stored means reconnect: the stored server, user and
        // password are reused and nothing is overwritten. The user and password are stored only
        // for a remote connection.
        const bool reconnect = !m_strServer.empty() && server.empty();
        if (!reconnect) {
            m_strServer = server;
            if (remote) {
                m_strUser = user;
                m_strPassword = password;
            }
        }
        // The close count taken here lets PublishOpened refuse the new connection if Close ran
        // during the open.
        closes = m_nCloses;
        request.remote = remote;
        request.machine = m_strServer;
        request.user = m_strUser;
        request.password = m_strPassword;
        // The address is checked only when a new remote server is given, before anything is
        // opened.
        if (remote && !reconnect && !IsCanonicalIPv4(m_strServer))
            return WMI_BAD_ADDRESS;
        // On reconnect the old connection is taken out at once, so no new call can snapshot it
        // while the new one opens.
        if (reconnect)
            lost = std::move(m_connection);   // no longer offered to anyone
    }
    lost.reset();
    // password is this function's own copy, wiped once request holds what the open needs.
    SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
    // The program's identity holds at most 513 and 256 characters: a longer user name or
    // password is refused like a wrong one, before any call.
    if (remote && (request.user.size() >= kUserChars || request.password.size() >= kPasswordChars)) {
        SecureZeroMemory(&request.password[0], request.password.size() * sizeof(wchar_t));
        return WMI_ACCESS_DENIED_WMI;
    }

    std::unique_ptr<CWmiConnection> opened;
    bool pastNamespaces = false;
    WmiResult result = OpenConnection(request, opened, &pastNamespaces);
    SecureZeroMemory(&request.password[0], request.password.size() * sizeof(wchar_t));
    // Once the namespaces were reached, the status text is cleared whatever the later result.
    if (pastNamespaces)
        g_szStatus.Clear();
    if (result == WMI_OK) {
        // A Close during the open makes PublishOpened refuse; the shared_ptr then releases the new
        // connection and the caller gets WMI_NOT_CONNECTED.
        if (!PublishOpened(std::shared_ptr<CWmiConnection>(opened.release()), closes))
            result = WMI_NOT_CONNECTED;
    } else if (pastNamespaces && !m_bConnected.load()) {
        // A failure after the namespaces, with no live connection, drops whatever is still
        // published.
        Publish(nullptr);
    }
    return result;
}

bool CWmiMethod::PublishOpened(std::shared_ptr<CWmiConnection> connection, uint64_t closes)
{
    std::shared_ptr<CWmiConnection> old;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        // Closed while it was being opened: it is released here, never offered to anyone.
        if (m_nCloses != closes)
            return false;
        old = std::move(m_connection);
        m_connection = std::move(connection);
        // The flag is set under the same lock as the pointer, so both change together.
        m_bConnected = true;
    }
    return true;
}

void CWmiMethod::Close()
{
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        // Counted before the pointer is dropped, so a Connect that already took its close count
        // can no longer publish.
        ++m_nCloses;
    }
    Publish(nullptr);
}

WmiResult CWmiMethod::Heartbeat()
{
    if (!m_bConnected.load())
        return WMI_NOT_CONNECTED;
    CUnlockedCall unlocked(*this);
    std::shared_ptr<CWmiConnection> connection = Snapshot();
    if (!connection)
        return WMI_NOT_CONNECTED;
    // A local connection has no root\cimv2 pointer, so this gives WMI_NOT_CONNECTED there. The
    // result is returned as it stands, without touching m_bConnected.
    return QueryOperatingSystem(connection->m_pCimv2Services);
}

template <class Call>
WmiResult CWmiMethod::RunFirmwareCall(Call call, bool* executed)
{
    // executed starts false so that every early return reports that nothing ran.
    if (executed)
        *executed = false;
    if (!m_bConnected.load())
        return WMI_NOT_CONNECTED;
    std::shared_ptr<CWmiConnection> connection = Snapshot();
    // Without an ACPI instance path there is no target for ExecMethod.
    if (!connection || !connection->AcpiPath())
        return WMI_NOT_CONNECTED;
    CMutexGate gate(*this);
    WmiResult result = call(connection->Target(), gate);
    if (executed)
        *executed = gate.Entered();
    // Only a lost connection clears the flag; later firmware calls then stop at the check above or
    // in CMutexGate.
    if (result == WMI_CONNECTION_LOST)
        m_bConnected = false;
    return result;
}

WmiResult CWmiMethod::GetObjectID(uint32_t kind, ObjectIdList* list)
{
    return RunFirmwareCall([&](const FirmwareTarget& t, CExecGate& g) { return FirmwareGetObjectID(t, g, kind, list); });
}

WmiResult CWmiMethod::GetObjectIDInfo(uint32_t id, ObjectIdInfo* info)
{
    return RunFirmwareCall([&](const FirmwareTarget& t, CExecGate& g) { return FirmwareGetObjectIDInfo(t, g, id, info); });
}

WmiResult CWmiMethod::GetValue(uint32_t id, ObjectValue* value, bool* statusGiven)
{
    // Cleared here as well, because RunFirmwareCall may return before FirmwareGetValue runs.
    if (statusGiven)
        *statusGiven = false;
    return RunFirmwareCall(
        [&](const FirmwareTarget& t, CExecGate& g) { return FirmwareGetValue(t, g, id, value, statusGiven); });
}

WmiResult CWmiMethod::SetValue(ObjectValue* value)
{
    return RunFirmwareCall([&](const FirmwareTarget& t, CExecGate& g) { return FirmwareSetValue(t, g, value); });
}

WmiResult CWmiMethod::SetWDT(ObjectValue* value, bool* executed, bool* statusGiven)
{
    if (statusGiven)
        *statusGiven = false;
    return RunFirmwareCall(
        [&](const FirmwareTarget& t, CExecGate& g) { return FirmwareSetWDT(t, g, value, statusGiven); }, executed);
}

WmiResult CWmiMethod::SetDIO(uint32_t data, ObjectValue* value)
{
    return RunFirmwareCall([&](const FirmwareTarget& t, CExecGate& g) { return FirmwareSetDIO(t, g, data, value); });
}

WmiResult CWmiMethod::BiosBeep()
{
    if (!m_bConnected.load())
        return WMI_NOT_CONNECTED;
    std::shared_ptr<CWmiConnection> connection = Snapshot();
    if (!connection || !connection->AcpiPath())
        return WMI_NOT_CONNECTED;
    // The same checks as RunFirmwareCall, but with no executed report, and the result goes back
    // unchanged.
    CMutexGate gate(*this);
    return FirmwareBiosBeep(connection->Target(), gate);
}

HRESULT CWmiMethod::ExecOsMethod(const wchar_t* method)
{
    CUnlockedCall unlocked(*this);
    std::shared_ptr<CWmiConnection> connection = Snapshot();
    // A local connection has no root\cimv2 pointer or OS path, so this gives E_POINTER there.
    if (!connection || !connection->m_pCimv2Services || !connection->OsPath() || !method)
        return E_POINTER;
    CBstr name(method);
    CComRef<IWbemClassObject> out;
    // The raw HRESULT is returned, and the out-parameters are released unread when out leaves
    // scope. This call runs outside ThreadMutex.
    return connection->m_pCimv2Services->ExecMethod(connection->OsPath(), name, 0, nullptr, nullptr, &out, nullptr);
}

}  // namespace WMIACCESS
