// The library's exports in-process against the board simulator: the guard rule, the
// address test, COM start-up, the remote exports and the firmware exports' rules of 17.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "PageEndBlock.h"
#include "QorvPlusSDK.h"
#include "SimApi.h"
#include "TwoThreadLoad.h"

namespace {

// These are the machine and identity that ConnectRemote uses. Simulator commands elsewhere name
// the same machine by its address.
const wchar_t kRemote[] = L"192.0.2.20";
const wchar_t kUser[] = L"operator";
const wchar_t kPassword[] = L"Qorv%42pw";

// rfind with position 0 tests for the "error:" prefix. A simulator error fails the test without
// stopping it, and the answer is still returned.
std::string Sim(const std::string& line)
{
    const std::string answer = QorvSim::Command(line);
    EXPECT_NE(answer.rfind("error:", 0), 0u) << line << " -> " << answer;
    return answer;
}

int JournalCount(const std::string& filters)
{
    // std::stoi throws on a non-numeric answer, such as an error text, which ends the test.
    return std::stoi(Sim("journal count " + filters));
}

// The twelve exports of one loaded copy of the library.
struct SdkApi {
    // decltype keeps each field's type equal to the declared export, so the table and the header
    // cannot disagree.
    decltype(&WmiInit) init;
    decltype(&WmiExit) exit;
    decltype(&GetObjectIDWMI) getObjectId;
    decltype(&GetObjectIDInfoWMI) getObjectIdInfo;
    decltype(&GetValueWMI) getValue;
    decltype(&SetWTDWMI) setWtd;
    decltype(&SetDIOWMI) setDio;
    decltype(&SetValueWMI) setValue;
    decltype(&BeepWMI) beep;
    decltype(&Remote_heart_package_SrvCimv2WMI) heartbeat;
    decltype(&Remote_PowerOff_RestartWMI) powerOff;
    decltype(&Remote_PowerOn) powerOn;
};

SdkApi ImportedApi()
{
    // This is the statically imported copy, the one that SetUp and TearDown reset with WmiExit.
    return SdkApi{WmiInit, WmiExit, GetObjectIDWMI, GetObjectIDInfoWMI, GetValueWMI, SetWTDWMI, SetDIOWMI,
                  SetValueWMI, BeepWMI, Remote_heart_package_SrvCimv2WMI, Remote_PowerOff_RestartWMI, Remote_PowerOn};
}

template <class F>
void Bind(HMODULE module, const char* name, F* f)
{
    *f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    // An ASSERT failure here only returns from Bind. Load checks HasFatalFailure once all twelve
    // lookups have run.
    ASSERT_NE(*f, nullptr) << name;
}

// A second copy of the library under another file name: a library state that no WmiInit
// has touched yet, whatever the tests before did.
class FreshLibrary {
public:
    FreshLibrary()
    {
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring dir(exe);
        dir.resize(dir.find_last_of(L"\\/") + 1);
        // A file name unique to the process makes LoadLibraryW map a separate module with its own
        // globals instead of returning the already loaded copy.
        m_copy = dir + L"QorvPlusSDK-fresh-" + std::to_wstring(GetCurrentProcessId()) + L".dll";
        CopyFileW((dir + L"QorvPlusSDK.dll").c_str(), m_copy.c_str(), FALSE);
        // If the copy failed, this load fails too and leaves m_module null, so Load returns false.
        m_module = LoadLibraryW(m_copy.c_str());
    }
    ~FreshLibrary()
    {
        // The module is freed before its file is deleted, because Windows refuses to delete a DLL
        // that is still mapped.
        if (m_module)
            FreeLibrary(m_module);
        DeleteFileW(m_copy.c_str());
    }
    bool Load(SdkApi* api)
    {
        if (!m_module)
            return false;
        Bind(m_module, "WmiInit", &api->init);
        Bind(m_module, "WmiExit", &api->exit);
        Bind(m_module, "GetObjectIDWMI", &api->getObjectId);
        Bind(m_module, "GetObjectIDInfoWMI", &api->getObjectIdInfo);
        Bind(m_module, "GetValueWMI", &api->getValue);
        Bind(m_module, "SetWTDWMI", &api->setWtd);
        Bind(m_module, "SetDIOWMI", &api->setDio);
        Bind(m_module, "SetValueWMI", &api->setValue);
        Bind(m_module, "BeepWMI", &api->beep);
        Bind(m_module, "Remote_heart_package_SrvCimv2WMI", &api->heartbeat);
        Bind(m_module, "Remote_PowerOff_RestartWMI", &api->powerOff);
        Bind(m_module, "Remote_PowerOn", &api->powerOn);
        // Load succeeds only if every one of the twelve lookups found its export.
        return !::testing::Test::HasFatalFailure();
    }

private:
    std::wstring m_copy;
    HMODULE m_module = nullptr;
};

// The caller's records, filled with a pattern that no export writes by chance.
struct Records {
    ObjectIdList list;
    ObjectIdInfo info;
    ObjectValue value;

    // The pattern covers every byte, including padding, so Untouched detects a write anywhere in
    // the three records.
    Records() { std::memset(this, 0xA5, sizeof *this); }
    bool Untouched() const
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(this);
        for (size_t k = 0; k < sizeof *this; ++k)
            if (p[k] != 0xA5)
                return false;
        return true;
    }
};

// Every export that needs the connection, with the records it may write. The power export
// tests the instance path and the root\cimv2 services, not the connected flag.
struct ConnectionExport {
    const char* name;
    std::function<WmiResult(const SdkApi&, Records&)> call;
    // When this is false, the export is skipped where only the flag is cleared.
    bool testsFlag;
};

const ConnectionExport kConnectionExports[] = {
    {"GetObjectIDWMI", [](const SdkApi& a, Records& r) { return a.getObjectId(0, &r.list); }, true},
    {"GetObjectIDInfoWMI", [](const SdkApi& a, Records& r) { return a.getObjectIdInfo(0x10, &r.info); }, true},
    {"GetValueWMI", [](const SdkApi& a, Records& r) { return a.getValue(0x10, &r.value); }, true},
    {"SetWTDWMI", [](const SdkApi& a, Records& r) { return a.setWtd(&r.value); }, true},
    {"SetDIOWMI", [](const SdkApi& a, Records& r) { return a.setDio(0, &r.value); }, true},
    {"SetValueWMI", [](const SdkApi& a, Records& r) { return a.setValue(&r.value); }, true},
    {"BeepWMI", [](const SdkApi& a, Records&) { return a.beep(); }, true},
    {"Remote_heart_package_SrvCimv2WMI", [](const SdkApi& a, Records&) { return a.heartbeat(); }, true},
    {"Remote_PowerOff_RestartWMI(0)", [](const SdkApi& a, Records&) { return a.powerOff(0); }, false},
    {"Remote_PowerOff_RestartWMI(1)", [](const SdkApi& a, Records&) { return a.powerOff(1); }, false},
    {"Remote_PowerOff_RestartWMI(2)", [](const SdkApi& a, Records&) { return a.powerOff(2); }, false},
};

// Each answers 8, writes nothing and reaches the simulator not at all. flagOnly: the
// connection is there but its flag is clear, which only the flag's readers see.
void ExpectAllNotConnected(const SdkApi& api, const char* state, bool flagOnly = false)
{
    // Clearing the journal first means a count of 0 afterwards shows that none of the calls
    // reached the simulator.
    Sim("journal clear");
    for (const ConnectionExport& e : kConnectionExports) {
        if (flagOnly && !e.testsFlag)
            continue;
        Records records;
        EXPECT_EQ(e.call(api, records), 8) << e.name << " " << state;
        EXPECT_TRUE(records.Untouched()) << e.name << " " << state;
    }
    EXPECT_EQ(JournalCount(""), 0) << state;
}

// The test program's own thread is in the multithreaded apartment with the simulator
// registered as its WMI locator.
class SdkExports : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The whole suite runs in the test thread's multithreaded apartment, with the simulator
        // registered in-process as the locator.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_HRESULT_SUCCEEDED(QorvSim::RegisterInProcess());
    }
    static void TearDownTestSuite()
    {
        // WmiExit runs before the locator is revoked and COM is shut down, so the library releases
        // its objects while COM is still up.
        WmiExit();
        QorvSim::RevokeInProcess();
        CoUninitialize();
    }
    void SetUp() override
    {
        // Dropping any connection left by an earlier test before the simulator reset keeps old
        // objects from reaching the fresh state.
        WmiExit();
        Sim("reset");
    }
    void TearDown() override { WmiExit(); }

    // Mode 1 is the remote connection. It must answer 0 for the tests that build on it.
    void ConnectRemote() { ASSERT_EQ(WmiInit(kRemote, kUser, kPassword, 1), 0); }
};

// Runs f on a thread of its own, which has not initialised COM.
void OnNewThread(const std::function<void()>& f)
{
    std::thread t(f);
    // Joining before returning keeps the references that f captured valid for the whole run.
    t.join();
}

TEST_F(SdkExports, EveryConnectionExportAnswers8BeforeWmiInit)
{
    // The separate copy has never seen WmiInit, so its state is the one before any connection.
    FreshLibrary fresh;
    SdkApi api;
    ASSERT_TRUE(fresh.Load(&api));
    ExpectAllNotConnected(api, "before WmiInit");
    api.exit();   // WmiExit with nothing open does nothing
    ExpectAllNotConnected(api, "after WmiExit without WmiInit");
}

TEST_F(SdkExports, EveryConnectionExportAnswers8AfterWmiExit)
{
    ConnectRemote();
    WmiExit();
    // WmiExit must leave every connection export at 8, and a second WmiExit must change nothing.
    ExpectAllNotConnected(ImportedApi(), "after WmiExit");
    WmiExit();
    ExpectAllNotConnected(ImportedApi(), "after a second WmiExit");
    // A count of 0 means every COM object the simulator handed out was released.
    EXPECT_EQ(Sim("live-objects"), "0");
}

TEST_F(SdkExports, EveryConnectionExportAnswers8AfterAFailedWmiInit)
{
    Sim("board class absent");
    // With the board class missing, a local WmiInit answers 15.
    EXPECT_EQ(WmiInit(nullptr, nullptr, nullptr, 0), 15);
    ExpectAllNotConnected(ImportedApi(), "after a failed WmiInit");

    // A failure after an earlier success leaves nothing of the old connection in use.
    Sim("reset");
    ConnectRemote();
    Sim("fault connect root\\wmi hr=E_ACCESSDENIED");
    // A refused connection to root\wmi answers 18. The live-object count shows the earlier
    // connection was released too.
    EXPECT_EQ(WmiInit(kRemote, kUser, L"wrong", 1), 18);
    ExpectAllNotConnected(ImportedApi(), "after a failed WmiInit that followed a success");
    EXPECT_EQ(Sim("live-objects"), "0");
}

TEST_F(SdkExports, ServerTextsThatAreNoPlainAddressGive16BeforeComIsTouched)
{
    // Each text is rejected: a zero-led octet, the broadcast address, a host name, three parts,
    // format specifiers, and leading or trailing spaces.
    const wchar_t* const texts[] = {L"192.0.2.020", L"255.255.255.255", L"host", L"1.2.3", L"192.0.2.%d",
                                    L"%s%s%s%s%n", L" 192.0.2.20", L"192.0.2.20 "};
    for (const wchar_t* text : texts) {
        HRESULT comAfter = E_FAIL;
        WmiResult result = -1;
        Sim("journal clear");
        OnNewThread([&] {
            result = WmiInit(text, kUser, kPassword, 1);
            // S_OK, not S_FALSE: nothing initialised COM on this thread before.
            comAfter = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (SUCCEEDED(comAfter))
                CoUninitialize();
        });
        const std::string shown(text, text + wcslen(text));
        EXPECT_EQ(result, 16) << shown;
        EXPECT_EQ(comAfter, S_OK) << shown;
        // A journal count of 0 shows the address test runs before any COM or simulator work.
        EXPECT_EQ(JournalCount(""), 0) << shown;
    }
}

TEST_F(SdkExports, AnEmptyServerSkipsTheAddressTest)
{
    // Remotely the steps run with no machine name; the platform's answer decides.
    EXPECT_NE(WmiInit(L"", kUser, kPassword, 1), 16);
    // The resource is root\wmi with an empty machine name, so the platform's handling of that name
    // decides the result.
    EXPECT_EQ(JournalCount("step=connect resource=\\\\\\root\\wmi"), 1);
    WmiExit();
    // Locally the texts play no part at all.
    EXPECT_EQ(WmiInit(nullptr, nullptr, nullptr, 0), 0);
    // In mode 0 even a text that is no address succeeds.
    EXPECT_EQ(WmiInit(L"not an address", L"x", L"y", 0), 0);
}

TEST_F(SdkExports, ThreadInAnotherApartmentIsAccepted)
{
    // The main thread's registration is revoked so that the new thread can register the simulator
    // in its own single-threaded apartment. It is registered again afterwards for the following
    // tests.
    QorvSim::RevokeInProcess();
    WmiResult result = -1;
    OnNewThread([&] {
        ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        ASSERT_HRESULT_SUCCEEDED(QorvSim::RegisterInProcess());
        result = WmiInit(nullptr, nullptr, nullptr, 0);
        WmiExit();
        QorvSim::RevokeInProcess();
        CoUninitialize();
    });
    ASSERT_HRESULT_SUCCEEDED(QorvSim::RegisterInProcess());
    EXPECT_EQ(result, 0);
}

TEST_F(SdkExports, LocatorFailureUndoesOnlyItsOwnComStart)
{
    // A failure to create the locator answers 12.
    Sim("fault create hr=E_FAIL");
    HRESULT comAfter = E_FAIL;
    WmiResult result = -1;
    OnNewThread([&] {
        result = WmiInit(nullptr, nullptr, nullptr, 0);
        comAfter = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(comAfter))
            CoUninitialize();
    });
    EXPECT_EQ(result, 12);
    // S_OK on this fresh thread shows the library undid the COM start it made itself.
    EXPECT_EQ(comAfter, S_OK) << "the library left COM initialised on the thread";

    // On a thread whose COM the caller started, the caller's start stays.
    OnNewThread([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        result = WmiInit(nullptr, nullptr, nullptr, 0);
        comAfter = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(comAfter))
            CoUninitialize();
        CoUninitialize();
    });
    EXPECT_EQ(result, 12);
    // S_FALSE means the caller's own initialisation is still counted, so the library left it
    // alone. Both of the caller's starts are then undone.
    EXPECT_EQ(comAfter, S_FALSE);
}

TEST_F(SdkExports, RemoteLivenessQuery)
{
    ConnectRemote();
    EXPECT_EQ(Remote_heart_package_SrvCimv2WMI(), 0);

    // A lost answer is 17, and the flag stays: the next query and firmware call go ahead.
    Sim("fault execquery Win32_OperatingSystem hr=RPC_S_CALL_FAILED times=1");
    // A transport failure (RPC) answers 17 without clearing the flag, so the next query succeeds.
    EXPECT_EQ(Remote_heart_package_SrvCimv2WMI(), 17);
    EXPECT_EQ(Remote_heart_package_SrvCimv2WMI(), 0);
    Sim("fault execquery Win32_OperatingSystem hr=WBEM_E_FAILED times=1");
    // Any other query failure answers 1.
    EXPECT_EQ(Remote_heart_package_SrvCimv2WMI(), 1);

    Sim("power 192.0.2.20 off");
    EXPECT_EQ(Remote_heart_package_SrvCimv2WMI(), 17);
    // Answering 17 twice, instead of 8 the second time, shows the flag was not cleared.
    EXPECT_EQ(Remote_heart_package_SrvCimv2WMI(), 17) << "the liveness query cleared the connected flag";
}

TEST_F(SdkExports, CallerMayFreeItsTextsRightAfterWmiInit)
{
    std::wstring* user = new std::wstring(kUser);
    std::wstring* password = new std::wstring(kPassword);
    ASSERT_EQ(WmiInit(kRemote, user->c_str(), password->c_str(), 1), 0);
    // The texts are overwritten before they are freed. A library that kept the caller's pointers
    // would then present a wrong identity, which the journal would record as a mismatch.
    user->assign(user->size(), L'#');
    password->assign(password->size(), L'#');
    delete user;
    delete password;

    ObjectValue value = {};
    EXPECT_EQ(GetValueWMI(0x10, &value), 0);
    EXPECT_EQ(Remote_heart_package_SrvCimv2WMI(), 0);
    EXPECT_EQ(JournalCount("identity-matches=no"), 0);
}

TEST_F(SdkExports, RemotePowerOffAndRestart)
{
    ConnectRemote();
    EXPECT_EQ(Remote_PowerOff_RestartWMI(1), 0);
    // Mode 1 executes Reboot and mode 0 executes shutdown, both through root\cimv2. The reset in
    // between starts the second case from a fresh machine.
    EXPECT_EQ(JournalCount("step=execmethod method=Reboot namespace=root\\cimv2"), 1);

    Sim("reset");
    ConnectRemote();
    EXPECT_EQ(Remote_PowerOff_RestartWMI(0), 0);
    EXPECT_EQ(JournalCount("step=execmethod method=shutdown namespace=root\\cimv2"), 1);
    EXPECT_NE(Sim("get machine 192.0.2.20").find("shutdowns=1"), std::string::npos);
}

TEST_F(SdkExports, RemotePowerFailures)
{
    ConnectRemote();
    struct Case {
        const char* hr;
        int mode;
        WmiResult expected;
    } cases[] = {
        {"RPC_S_SERVER_UNAVAILABLE", 0, 21},
        {"RPC_S_CALL_FAILED", 1, 21},
        {"WBEM_E_INVALID_METHOD", 0, 24},
        {"E_ACCESSDENIED", 1, 24},
    };
    // The RPC failures map to 21. An invalid method or access denied maps to 24.
    for (const Case& c : cases) {
        Sim(std::string("fault execmethod hr=") + c.hr + " times=1");
        EXPECT_EQ(Remote_PowerOff_RestartWMI(c.mode), c.expected) << c.hr;
    }
    // A power failure never clears the flag.
    ObjectValue value = {};
    EXPECT_EQ(GetValueWMI(0x10, &value), 0);

    // No such operation: nothing executed at all.
    Sim("journal clear");
    // Modes 2 and -1 answer 24, and no execmethod step is journalled.
    EXPECT_EQ(Remote_PowerOff_RestartWMI(2), 24);
    EXPECT_EQ(Remote_PowerOff_RestartWMI(-1), 24);
    EXPECT_EQ(JournalCount("step=execmethod"), 0);
}

TEST_F(SdkExports, LocalConnectionHasNoRemoteExports)
{
    ASSERT_EQ(WmiInit(nullptr, nullptr, nullptr, 0), 0);
    Sim("journal clear");
    // A local connection has no root\cimv2 services, so the remote exports answer 8 without
    // reaching the simulator, while the beeper still works.
    EXPECT_EQ(Remote_heart_package_SrvCimv2WMI(), 8);
    EXPECT_EQ(Remote_PowerOff_RestartWMI(0), 8);
    EXPECT_EQ(Remote_PowerOff_RestartWMI(1), 8);
    EXPECT_EQ(JournalCount(""), 0);
    EXPECT_EQ(BeepWMI(), 0);
}

// One entry per firmware export: the firmware method it executes.
struct FirmwareExport {
    // This is the method name as the simulator journals it; SetWTDWMI, for example, runs SetWDT.
    const char* method;
    std::function<WmiResult(Records&)> call;
};

const FirmwareExport kFirmwareExports[] = {
    {"GetObjectID", [](Records& r) { return GetObjectIDWMI(0, &r.list); }},
    {"GetObjectIDInfo", [](Records& r) { return GetObjectIDInfoWMI(0x10, &r.info); }},
    {"GetValue", [](Records& r) { return GetValueWMI(0x10, &r.value); }},
    {"SetWDT", [](Records& r) { return SetWTDWMI(&r.value); }},
    {"SetDIO", [](Records& r) { return SetDIOWMI(0, &r.value); }},
    {"SetValue", [](Records& r) { return SetValueWMI(&r.value); }},
};

TEST_F(SdkExports, ConnectionLostInAFirmwareExportMakesTheNextAnswer8)
{
    // The loop covers the two RPC failures for each of the six exports, twelve cases in all, each
    // starting from a reset and a new connection.
    for (const char* hr : {"RPC_S_SERVER_UNAVAILABLE", "RPC_S_CALL_FAILED"}) {
        for (const FirmwareExport& e : kFirmwareExports) {
            Sim("reset");
            ConnectRemote();
            Sim(std::string("fault execmethod ") + e.method + " hr=" + hr + " times=1");
            Records records;
            // Losing the connection answers 17, writes no record and clears the flag, so the
            // flag's readers answer 8.
            EXPECT_EQ(e.call(records), 17) << e.method << " " << hr;
            EXPECT_TRUE(records.Untouched()) << e.method;
            ExpectAllNotConnected(ImportedApi(), e.method, true);
            // The power export keeps trying its own call (an unknown mode executes nothing).
            EXPECT_EQ(Remote_PowerOff_RestartWMI(2), 24);
            // Only a new WmiInit connects again.
            ConnectRemote();
            Records again;
            // Only Id is set; the rest of the record keeps the pattern.
            again.value.Id = 0x10;
            EXPECT_EQ(e.call(again), 0) << e.method;
        }
    }
}

TEST_F(SdkExports, OtherFirmwareFailuresKeepTheConnection)
{
    ASSERT_EQ(WmiInit(nullptr, nullptr, nullptr, 0), 0);
    Sim("fault getmethod GetValue hr=WBEM_E_FAILED times=1");
    Records records;
    // A getmethod failure answers 3, an execmethod failure answers 6 and a getobject failure
    // answers 9. None of them drops the connection, which the final 0 shows.
    EXPECT_EQ(GetValueWMI(0x10, &records.value), 3);
    Sim("fault execmethod GetValue hr=WBEM_E_FAILED times=1");
    EXPECT_EQ(GetValueWMI(0x10, &records.value), 6);
    Sim("fault getobject SetValuePackage hr=WBEM_E_FAILED times=1");
    EXPECT_EQ(SetWTDWMI(&records.value), 9);
    // The check covers all three failed calls, since they share the records.
    EXPECT_TRUE(records.Untouched());
    EXPECT_EQ(GetValueWMI(0x10, &records.value), 0);
}

TEST_F(SdkExports, BeeperTriesAgainAfterConnectionLost)
{
    ConnectRemote();
    Sim("fault execmethod BIOSBEEP hr=RPC_S_SERVER_UNAVAILABLE times=1");
    // The beeper answers 17 on a lost connection but keeps the flag, so the next beep succeeds.
    EXPECT_EQ(BeepWMI(), 17);
    EXPECT_EQ(BeepWMI(), 0);
    Sim("fault execmethod BIOSBEEP hr=WBEM_E_FAILED times=1");
    EXPECT_EQ(BeepWMI(), 6);
    // Only the successful beep is counted, so the count is 1.
    EXPECT_NE(Sim("get beeper at=192.0.2.20").find("beeps=1"), std::string::npos);
    ObjectValue value = {};
    EXPECT_EQ(GetValueWMI(0x10, &value), 0);
}

TEST_F(SdkExports, ObjectListKeepsTenEntriesOfAtMost254Characters)
{
    ConnectRemote();
    // This creates twelve objects whose names are longer than the list keeps.
    Sim("board generate temp 12 at=192.0.2.20");
    for (int k = 0; k < 12; ++k)
        Sim("board temp " + std::to_string(0x100 + k) + " namelen=300 at=192.0.2.20");

    // The list ends at an inaccessible page, so a write past its last byte faults at once.
    PageEndBlock block(sizeof(ObjectIdList));
    ObjectIdList& l = *static_cast<ObjectIdList*>(block.Get());
    ASSERT_EQ(GetObjectIDWMI(0, &l), 0);
    EXPECT_EQ(l.count, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(l.ids[i], 0x100u + i);
        size_t n = 0;
        // The scan stops after 260 characters even if no zero follows.
        while (n < 260 && l.names[i][n])
            ++n;
        EXPECT_EQ(n, 254u) << i;
        EXPECT_EQ(l.names[i][0], 'A');
        // The names repeat the alphabet, so index 253 holds 'A' + 253 % 26 = 'A' + 19 = 'T'.
        EXPECT_EQ(l.names[i][253], 'A' + 253 % 26);
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(l.padding[k], 0xA5) << "padding written";
}

TEST_F(SdkExports, FirmwareExportsFillTheRecords)
{
    ASSERT_EQ(WmiInit(nullptr, nullptr, nullptr, 0), 0);
    Sim("board clear fan");
    Sim("board temp 0x10 value=200 high=90 low=10 check=1");
    Sim("board wdt absent");
    Sim("board dio absent");

    ObjectIdList list;
    std::memset(&list, 0xA5, sizeof list);
    EXPECT_EQ(GetObjectIDWMI(1, &list), 0);
    // With the fan class cleared, type 1 lists nothing, and the entries past count keep the
    // pattern.
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.ids[0], 0xA5A5A5A5u) << "entries past count written";

    ObjectValue value = {0x1234, 0, 0, 0};
    EXPECT_EQ(GetValueWMI(0x10, &value), 0);
    // The caller's Id stays; the object queried comes from the first argument.
    EXPECT_EQ(value.Id, 0x1234u);
    EXPECT_EQ(value.Value1 & 0xFF, 200u);

    ObjectIdInfo info;
    std::memset(&info, 0xA5, sizeof info);
    EXPECT_EQ(GetObjectIDInfoWMI(0x10, &info), 0);
    // Fields 1 to 3 carry the high limit, the low limit and the check flag that were set on the
    // board.
    EXPECT_EQ(info.info[1], 90);
    EXPECT_EQ(info.info[2], 10);
    EXPECT_EQ(info.info[3], 1);

    ObjectValue query = {2, 0, 0, 0};
    EXPECT_EQ(SetWTDWMI(&query), 0);
    // With no watchdog on the board the call still answers 0, but status becomes -1 and the ID
    // property is put once.
    EXPECT_EQ(query.status, -1);
    EXPECT_EQ(JournalCount("step=put name=ID object=SetValuePackage"), 1);

    ObjectValue dio = {7, 0, 0, 0};
    EXPECT_EQ(SetDIOWMI(0, &dio), 0);
    EXPECT_EQ(dio.status, -1);
    // With no DIO the status is -1 and the caller's Id is left as it was.
    EXPECT_EQ(dio.Id, 7u);
}

// Two threads of one program calling at once, on threads that did not initialise COM.
TEST_F(SdkExports, TwoThreadsCallingAtOnceUseNoReleasedObject)
{
    ASSERT_EQ(WmiInit(nullptr, nullptr, nullptr, 0), 0);
    TwoThreadLoad load(400);
    load.Run(0x10, 45);
    WmiExit();
    // Neither thread may see a failure, and the simulator may record no use of a released object.
    EXPECT_EQ(load.valueFailures.load(), 0);
    EXPECT_EQ(load.dioFailures.load(), 0);
    EXPECT_EQ(Sim("violations"), "0") << Sim("journal dump step=violation");
    EXPECT_EQ(Sim("live-objects"), "0");
    // The DIO write count must equal load.calls, so every call reached the board.
    EXPECT_NE(Sim("get dio").find(" writes=" + std::to_string(load.calls)), std::string::npos);
}

TEST_F(SdkExports, SmartFanSetToManualDuty)
{
    ASSERT_EQ(WmiInit(nullptr, nullptr, nullptr, 0), 0);
    Sim("board smartfan 0x30 modes=0 mode=auto");
    ObjectValue set = {0x30 | 0x4, 50, 0, 0x7777};
    // 0x7777 is a sentinel; a different status afterwards shows the export wrote it.
    EXPECT_EQ(SetValueWMI(&set), 0);
    EXPECT_NE(set.status, 0x7777);
    EXPECT_EQ(JournalCount("step=put name=Id object=SetValuePackage"), 1);
    // The simulator reports the object in manual mode after the put.
    EXPECT_NE(Sim("get object 0x30").find("mode=manual"), std::string::npos);
}

// The exports that take a record, called with none.
const struct NullRecordExport {
    const char* name;
    std::function<WmiResult(const SdkApi&)> call;
} kNullRecordExports[] = {
    {"GetObjectIDWMI", [](const SdkApi& a) { return a.getObjectId(0, nullptr); }},
    {"GetObjectIDInfoWMI", [](const SdkApi& a) { return a.getObjectIdInfo(0x10, nullptr); }},
    {"GetValueWMI", [](const SdkApi& a) { return a.getValue(0x10, nullptr); }},
    {"SetWTDWMI", [](const SdkApi& a) { return a.setWtd(nullptr); }},
    {"SetDIOWMI", [](const SdkApi& a) { return a.setDio(0x1FFFFFF, nullptr); }},   // would write all outputs high
    {"SetValueWMI", [](const SdkApi& a) { return a.setValue(nullptr); }},
};

// The connection is tested before anything else: without one a null record answers 8;
// connected, it answers 25. Either way nothing reaches the board.
TEST_F(SdkExports, NullRecordsAnswerTheConnectionTestFirstThen25)
{
    FreshLibrary fresh;
    SdkApi unused;
    // The fresh copy serves only the "before WmiInit" state; every later state uses the imported
    // copy.
    ASSERT_TRUE(fresh.Load(&unused));
    const SdkApi api = ImportedApi();
    const auto expectAll = [](const SdkApi& a, WmiResult expected, const char* state) {
        Sim("journal clear");
        for (const NullRecordExport& e : kNullRecordExports)
            EXPECT_EQ(e.call(a), expected) << e.name << " " << state;
        EXPECT_EQ(JournalCount(""), 0) << state;
    };
    const std::string dioBefore = Sim("get dio");
    const std::string remoteDioBefore = Sim("get dio at=192.0.2.20");

    // Without a connection a null record answers 8, and with one it answers 25, so the connection
    // test comes first.
    expectAll(unused, 8, "before WmiInit");
    ConnectRemote();
    expectAll(api, 25, "connected");
    WmiExit();
    expectAll(api, 8, "after WmiExit");
    Sim("board class absent");
    EXPECT_EQ(WmiInit(nullptr, nullptr, nullptr, 0), 15);
    expectAll(api, 8, "after a failed WmiInit");
    Sim("board class present");
    ConnectRemote();
    Sim("fault execmethod GetValue hr=RPC_S_CALL_FAILED times=1");
    ObjectValue lost = {};
    // An RPC failure in a firmware call clears the flag, so the null-record calls answer 8 again.
    ASSERT_EQ(GetValueWMI(0x10, &lost), 17);
    expectAll(api, 8, "after the connection was lost");

    // Comparing both DIO states shows the all-outputs SetDIOWMI call never wrote an output,
    // locally or remotely.
    EXPECT_EQ(Sim("get dio"), dioBefore) << "no output written";
    EXPECT_EQ(Sim("get dio at=192.0.2.20"), remoteDioBefore);
    // A connection is untouched by the refusals.
    ConnectRemote();
    // The refusals leave the new connection usable.
    expectAll(api, 25, "connected again");
    ObjectValue value = {};
    EXPECT_EQ(GetValueWMI(0x10, &value), 0);
}

TEST_F(SdkExports, LongCredentialsAreKeptWhole)
{
    // Beyond the monitoring program's 513 and 256 characters: the library's own copies.
    const std::string user(700, 'u');
    const std::string password(600, 'p');
    Sim("machine 192.0.2.20 user=" + user + " password=" + password);
    const std::wstring wideUser(user.begin(), user.end());
    const std::wstring widePassword(password.begin(), password.end());
    ASSERT_EQ(WmiInit(kRemote, wideUser.c_str(), widePassword.c_str(), 1), 0);
    ObjectValue value = {};
    EXPECT_EQ(GetValueWMI(0x10, &value), 0);
    EXPECT_EQ(Remote_heart_package_SrvCimv2WMI(), 0);
    EXPECT_EQ(JournalCount("identity-matches=no"), 0);
    // The journal shows the identity lengths in full, beyond the monitoring program's limits.
    EXPECT_GT(JournalCount("identity-password-length=600 identity-user-length=700"), 0);
    WmiExit();
    // A password one character longer is refused. A copy truncated at or before 600 characters
    // would have matched, so the whole text is compared.
    EXPECT_EQ(WmiInit(kRemote, wideUser.c_str(), (widePassword + L"x").c_str(), 1), 18) << "a wrong one is still 18";
}

TEST_F(SdkExports, WmiInitWhileConnectedReleasesTheOldConnection)
{
    ConnectRemote();
    const std::string live = Sim("live-objects");
    ConnectRemote();
    // An unchanged live-object count after a second WmiInit shows the old connection's objects
    // were released.
    EXPECT_EQ(Sim("live-objects"), live);
    ASSERT_EQ(WmiInit(nullptr, nullptr, nullptr, 0), 0);
    // Switching to a local connection drops the remote root\cimv2 services, so the liveness export
    // answers 8.
    EXPECT_EQ(Remote_heart_package_SrvCimv2WMI(), 8) << "the remote connection's root\\cimv2 stayed";
    WmiExit();
    EXPECT_EQ(Sim("live-objects"), "0");
}

}  // namespace
