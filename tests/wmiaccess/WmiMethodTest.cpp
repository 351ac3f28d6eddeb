/*
 * Tests CWmiMethod against a WMI provider simulator registered in process, which the tests steer
 * with text commands. These commands inject faults at named steps, park and release a step on
 * another thread, count journal entries of the calls made, and count live objects and recorded
 * violations. The fixture initialises COM once per suite; before each test it resets the simulator
 * and sets the global status text to an off-line message, so a test can tell whether Connect
 * cleared it. The tests cover the result code of every connection and firmware step, which
 * failures drop the connected flag, the stored texts reused on reconnection, and races between
 * pollers, Close and reconnection around "ThreadMutex".
 */
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SimApi.h"
#include "StatusText.h"
#include "WmiMethod.h"

using WMIACCESS::CWmiMethod;

namespace {

// rfind with position 0 only matches at the start, so any answer beginning with "error" fails the
// test. The answer is returned so callers can compare it, as the wait-held checks do with "held".
std::string Sim(const std::string& command)
{
    const std::string answer = QorvSim::Command(command);
    EXPECT_NE(answer.rfind("error", 0), 0u) << command << " -> " << answer;
    return answer;
}

// Counts journal entries matching every key=value filter given; with an empty filter the tests
// read it as the count of all calls since the last reset or journal clear.
long JournalCount(const std::string& filters) { return std::stol(QorvSim::Command("journal count " + filters)); }
// Objects the simulator still holds alive; comparing counts before and after proves an attempt
// released all it created.
long LiveObjects() { return std::stol(QorvSim::Command("live-objects")); }
long Violations() { return std::stol(QorvSim::Command("violations")); }

const wchar_t kRemote[] = L"192.0.2.20";
const wchar_t kUser[] = L"operator";
const wchar_t kPassword[] = L"Qorv%42pw";

class WmiMethodTest : public ::testing::Test {
protected:
    // COM is initialised multithreaded because several tests call one connection from many
    // threads. Registration must succeed, or no test can reach the provider.
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(QorvSim::RegisterInProcess(), S_OK);
    }

    void SetUp() override
    {
        Sim("reset");
        g_szStatus.Set(L"Server is OFF Line");
    }

    void TearDown() override { wmi.Close(); }

    // The remote flag must be set before Connect: the local form opens only root\wmi, while the
    // remote form also opens root\cimv2, as the first two tests show.
    WmiResult ConnectLocal()
    {
        wmi.SetRemote(false);
        return wmi.Connect(L"Local(127.0.0.1)", L"", L"");
    }

    WmiResult ConnectRemote(const wchar_t* server = kRemote, const wchar_t* user = kUser, const wchar_t* password = kPassword)
    {
        wmi.SetRemote(true);
        return wmi.Connect(server, user, password);
    }

    CWmiMethod wmi;
};

// Distinct fill patterns in every field, so ExpectUntouched catches a write to any of them.
ObjectValue Untouched() { return ObjectValue{0xAAAAAAAAu, 0xBBBBBBBBu, 0xCCCCCCCCu, 0x0DDDDDDD}; }

void ExpectUntouched(const ObjectValue& v)
{
    EXPECT_EQ(v.Id, 0xAAAAAAAAu);
    EXPECT_EQ(v.Value1, 0xBBBBBBBBu);
    EXPECT_EQ(v.Value2, 0xCCCCCCCCu);
    EXPECT_EQ(v.status, 0x0DDDDDDD);
}

}  // namespace

TEST_F(WmiMethodTest, LocalConnectionReadsTheBoard)
{
    ASSERT_EQ(ConnectLocal(), WMI_OK);
    EXPECT_TRUE(wmi.IsConnected());
    EXPECT_TRUE(g_szStatus.IsEmpty());
    // A local connection passes null user, locale and authority and clears the status text.
    EXPECT_EQ(JournalCount("step=connect target=root\\wmi resource=ROOT\\WMI user=null locale=null authority=null"), 1);
    EXPECT_EQ(JournalCount("step=connect target=root\\cimv2"), 0) << "no root\\cimv2 locally";

    ObjectValue v = Untouched();
    ASSERT_EQ(wmi.GetValue(0x10, &v), WMI_OK);
    EXPECT_EQ(v.Id, 0xAAAAAAAAu) << "Id is never written";
    // 45 is the simulated board's reading for object 0x10 after a reset.
    EXPECT_EQ(v.Value1, 45u);
    EXPECT_EQ(v.status, 0);
}

TEST_F(WmiMethodTest, RemoteConnectionUsesTheIdentityEverywhere)
{
    ASSERT_EQ(ConnectRemote(), WMI_OK);
    // A remote connection opens both namespaces under the server's path with the same user, locale
    // MS_409 and NTLM domain authority; Snapshot then carries the operating-system object's path.
    EXPECT_EQ(JournalCount("step=connect resource=\\\\192.0.2.20\\root\\wmi user=operator locale=MS_409 authority=ntlmdomain:domain"), 1);
    EXPECT_EQ(JournalCount("step=connect resource=\\\\192.0.2.20\\root\\cimv2 user=operator locale=MS_409 authority=ntlmdomain:domain"), 1);
    ASSERT_NE(wmi.Snapshot(), nullptr);
    EXPECT_NE(wmi.Snapshot()->OsPath(), nullptr);
    EXPECT_EQ(wmi.Heartbeat(), WMI_OK);
    EXPECT_EQ(wmi.Server(), kRemote);
}

// Every step of the connection and the code it gives, with the status text rule: cleared
// once the attempt got past connecting the namespaces, untouched before that.
TEST_F(WmiMethodTest, EveryConnectStepHasItsCode)
{
    // statusCleared is true only for steps after both namespace connections succeeded.
    struct Case { const char* setup; bool remote; WmiResult code; bool statusCleared; };
    // On root\wmi access denied gives 18 and server unavailable 17, on root\cimv2 22 and 21. From
    // the security-blanket step on, any RPC failure gives 17, and an empty enumeration reads as 1,
    // the same as a failed query.
    const Case cases[] = {
        {"fault create hr=E_FAIL", false, 12, false},
        {"fault connect root\\wmi hr=E_ACCESSDENIED", true, 18, false},
        {"fault connect root\\wmi hr=RPC_S_SERVER_UNAVAILABLE", true, 17, false},
        {"fault connect root\\wmi hr=RPC_S_CALL_FAILED", true, 13, false},
        {"fault connect root\\wmi hr=E_FAIL", false, 13, false},
        {"fault connect root\\cimv2 hr=E_ACCESSDENIED", true, 22, false},
        {"fault connect root\\cimv2 hr=RPC_S_SERVER_UNAVAILABLE", true, 21, false},
        {"fault connect root\\cimv2 hr=RPC_S_CALL_FAILED", true, 20, false},
        {"fault blanket root\\wmi hr=E_FAIL", false, 14, true},
        {"fault blanket root\\wmi hr=RPC_S_CALL_FAILED", true, 17, true},
        {"fault blanket root\\cimv2 hr=E_FAIL", true, 23, true},
        {"fault blanket root\\cimv2 hr=RPC_S_SERVER_UNAVAILABLE", true, 17, true},
        {"board class absent", false, 15, true},
        {"fault getobject KVT_ACPI hr=WBEM_E_NOT_FOUND", true, 15, true},
        {"fault getobject KVT_ACPI hr=E_FAIL", false, 19, true},
        {"fault getobject KVT_ACPI hr=RPC_S_SERVER_UNAVAILABLE", true, 17, true},
        {"fault execquery Win32_OperatingSystem hr=E_FAIL", true, 1, true},
        {"fault clientsecurity Win32_OperatingSystem hr=E_NOINTERFACE", true, 2, true},
        {"fault setblanket Win32_OperatingSystem hr=E_ACCESSDENIED", true, 7, true},
        {"fault next Win32_OperatingSystem hr=RPC_S_CALL_FAILED", true, 17, true},
        {"fault next Win32_OperatingSystem mode=empty", true, 1, true},
        {"fault path Win32_OperatingSystem hr=E_FAIL", true, 5, true},
        {"fault execquery KVT_ACPI hr=RPC_S_SERVER_UNAVAILABLE", false, 17, true},
        {"fault execquery KVT_ACPI hr=E_FAIL", false, 1, true},
        {"fault clientsecurity KVT_ACPI hr=E_NOINTERFACE", true, 2, true},
        {"fault setblanket KVT_ACPI hr=E_FAIL", true, 7, true},
        {"fault next KVT_ACPI mode=empty", false, 1, true},
        {"fault path KVT_ACPI hr=E_FAIL", false, 5, true},
        {"fault path KVT_ACPI hr=RPC_S_CALL_FAILED", true, 17, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        Sim("reset");
        g_szStatus.Set(L"Server is OFF Line");
        // A fresh object per case keeps the stored texts and state of earlier cases out.
        CWmiMethod fresh;
        // Counted after the reset, so only objects from this attempt can make a difference.
        const long before = LiveObjects();
        Sim(c.setup);
        fresh.SetRemote(c.remote);
        const WmiResult r = c.remote ? fresh.Connect(kRemote, kUser, kPassword) : fresh.Connect(L"Local(127.0.0.1)", L"", L"");
        EXPECT_EQ(r, c.code);
        // No failed attempt sets the flag or leaves a snapshot behind.
        EXPECT_FALSE(fresh.IsConnected());
        EXPECT_EQ(fresh.Snapshot(), nullptr);
        EXPECT_EQ(g_szStatus.IsEmpty(), c.statusCleared);
        EXPECT_EQ(LiveObjects(), before) << "a failing attempt keeps nothing it created";
    }
}

TEST_F(WmiMethodTest, AddressesAreCheckedBeforeAnyCall)
{
    // Refused: the all-ones address, an octet with a leading zero, three octets, a leading space,
    // an empty text and trailing characters.
    const wchar_t* refused[] = {L"255.255.255.255", L"192.168.001.10", L"10.0.0", L" 10.0.0.1", L"", L"10.0.0.1%s"};
    for (const wchar_t* server : refused) {
        CWmiMethod fresh;
        fresh.SetRemote(true);
        EXPECT_EQ(fresh.Connect(server, kUser, kPassword), WMI_BAD_ADDRESS);
    }
    EXPECT_EQ(JournalCount(""), 0) << "no WMI call was made";
    // The status text keeps the fixture's off-line message, since no refused address gets as far
    // as the namespaces.
    EXPECT_EQ(g_szStatus.Get(), L"Server is OFF Line");

    // 10.0.0.1 passes the check; the simulator has no such machine, so it is off line.
    EXPECT_EQ(ConnectRemote(L"10.0.0.1"), WMI_CONNECTION_LOST);
}

TEST_F(WmiMethodTest, OverlongCredentialsAreRefusedBeforeAnyCall)
{
    // The user may have at most 513 characters and the password at most 256; 514 and 257 are
    // refused with the access-denied code before any call.
    EXPECT_EQ(ConnectRemote(kRemote, std::wstring(514, L'u').c_str(), kPassword), WMI_ACCESS_DENIED_WMI);
    EXPECT_EQ(ConnectRemote(kRemote, kUser, std::wstring(257, L'p').c_str()), WMI_ACCESS_DENIED_WMI);
    EXPECT_EQ(JournalCount(""), 0);
    // The machine is told to accept the 513-character user, so the boundary case can connect.
    Sim("machine 192.0.2.20 user=" + std::string(513, 'u'));
    EXPECT_EQ(ConnectRemote(kRemote, std::wstring(513, L'u').c_str(), kPassword), WMI_OK) << "513 characters fit";
}

TEST_F(WmiMethodTest, ReconnectionReusesTheStoredTextsWithoutTheAddressCheck)
{
    ASSERT_EQ(ConnectRemote(), WMI_OK);
    Sim("fault execmethod GetValue hr=RPC_S_SERVER_UNAVAILABLE times=1");
    ObjectValue v = Untouched();
    ASSERT_EQ(wmi.GetValue(0x10, &v), WMI_CONNECTION_LOST);
    ASSERT_FALSE(wmi.IsConnected());
    Sim("journal clear");

    // With empty texts, Connect reuses the stored server, user and password and skips the address
    // check. On an object with nothing stored, the empty server fails that check, as the last
    // lines show.
    EXPECT_EQ(wmi.Connect(L"", L"", L""), WMI_OK);
    EXPECT_TRUE(wmi.IsConnected());
    EXPECT_EQ(JournalCount("step=connect resource=\\\\192.0.2.20\\root\\wmi user=operator password=Qorv%42pw"), 1);
    EXPECT_EQ(wmi.GetValue(0x10, &v), WMI_OK);

    CWmiMethod nothingStored;
    nothingStored.SetRemote(true);
    EXPECT_EQ(nothingStored.Connect(L"", L"", L""), WMI_BAD_ADDRESS);
}

TEST_F(WmiMethodTest, FailedConnectKeepsTheStoredTexts)
{
    // While the machine is off the attempt fails, yet the texts it stored still serve the
    // reconnection once power returns.
    Sim("power 192.0.2.20 off");
    EXPECT_EQ(ConnectRemote(), WMI_CONNECTION_LOST);
    EXPECT_EQ(wmi.Server(), kRemote);
    EXPECT_EQ(wmi.User(), kUser);
    Sim("power 192.0.2.20 on");
    EXPECT_EQ(wmi.Connect(L"", L"", L""), WMI_OK);
}

TEST_F(WmiMethodTest, WrongPasswordAndMissingFirmware)
{
    EXPECT_EQ(ConnectRemote(kRemote, kUser, L"wrong"), WMI_ACCESS_DENIED_WMI);
    // The firmware class is removed on the remote machine only, so the namespaces connect and the
    // class lookup fails.
    Sim("board class absent at=192.0.2.20");
    EXPECT_EQ(ConnectRemote(), WMI_FIRMWARE_CLASS_MISSING);
}

// Each firmware operation's failing steps: the code, the record untouched, the flag
// cleared only by 17.
TEST_F(WmiMethodTest, FirmwareCallCodesAndRecords)
{
    enum Op { kGetValue, kSetDIO, kSetValue, kSetWDT, kInfo, kList };
    struct Case { Op op; const char* fault; WmiResult code; };
    const Case cases[] = {
        {kGetValue, "fault getmethod GetValue hr=E_FAIL", 3},
        {kGetValue, "fault getmethod GetValue hr=RPC_S_CALL_FAILED", 17},
        {kGetValue, "fault spawninstance GetValue hr=E_FAIL", 4},
        {kGetValue, "fault spawninstance GetValue hr=RPC_S_SERVER_UNAVAILABLE", 17},
        {kGetValue, "fault execmethod GetValue hr=E_FAIL", 6},
        {kGetValue, "fault execmethod GetValue hr=RPC_S_CALL_FAILED", 17},
        {kGetValue, "fault execmethod GetValue mode=noout", 6},
        {kGetValue, "fault execmethod GetValue mode=packnotobject", 6},
        {kSetDIO, "fault execmethod SetDIO hr=WBEM_E_FAILED", 6},
        {kSetDIO, "fault execmethod SetDIO mode=noout", 6},
        {kSetValue, "fault getobject SetValuePackage hr=E_FAIL", 9},
        {kSetValue, "fault getobject SetValuePackage hr=RPC_S_SERVER_UNAVAILABLE", 17},
        {kSetValue, "board package absent", 9},
        {kSetValue, "fault spawninstance SetValuePackage hr=E_FAIL", 4},
        {kSetWDT, "fault getobject SetValuePackage hr=E_FAIL", 9},
        {kSetWDT, "fault execmethod SetWDT hr=E_FAIL", 6},
        {kSetWDT, "board method SetWDT absent", 3},
        {kInfo, "fault execmethod GetObjectIDInfo mode=packnotobject", 6},
        {kList, "fault getmethod GetObjectID hr=E_FAIL", 3},
        {kList, "fault execmethod GetObjectID mode=noout", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Sim("reset");
        ASSERT_EQ(ConnectLocal(), WMI_OK);
        Sim(c.fault);
        ObjectValue v = Untouched();
        ObjectIdInfo info;
        // Byte patterns, so any write to the info status or the list count shows as a change from
        // repeated 0x5A.
        std::memset(&info, 0x5A, sizeof info);
        ObjectIdList list;
        std::memset(&list, 0x5A, sizeof list);
        WmiResult r = -1;
        switch (c.op) {
        case kGetValue: r = wmi.GetValue(0x10, &v); break;
        case kSetDIO: r = wmi.SetDIO(0, &v); break;
        // SetValue and SetWDT read Id as input, so it is set for the call and restored afterwards;
        // the check then shows that nothing was written back.
        case kSetValue: v.Id = 0x30; r = wmi.SetValue(&v); v.Id = 0xAAAAAAAAu; break;
        case kSetWDT: v.Id = 2; r = wmi.SetWDT(&v); v.Id = 0xAAAAAAAAu; break;
        case kInfo: r = wmi.GetObjectIDInfo(0x10, &info); break;
        case kList: r = wmi.GetObjectID(0, &list); break;
        }
        EXPECT_EQ(r, c.code);
        ExpectUntouched(v);
        EXPECT_EQ(info.status, 0x5A5A5A5A);
        EXPECT_EQ(list.count, 0x5A);
        // Only code 17 drops the connected flag; every other failure leaves the connection usable.
        EXPECT_EQ(wmi.IsConnected(), c.code != WMI_CONNECTION_LOST);
        // Closed so the next case starts from a reset simulator and a fresh ConnectLocal.
        wmi.Close();
    }
}

// Whether the firmware method itself was called: only then may a failed command have taken
// effect on the board. And whether its answer carried a status: one without it reads as 0 in
// the record, which must not pass for the board's confirmation.
TEST_F(WmiMethodTest, SetWdtTellsWhetherTheMethodWasCalledAndAnswered)
{
    const int32_t kUntouched = 0x0DDDDDDD;
    // executed is true whenever the firmware method was reached, even when it failed; statusGiven
    // only when its answer carried a status. An absent watchdog answers -1 with code WMI_OK.
    const struct {
        const char* fault;   // nullptr: none; "closed": the connection closed before
        WmiResult code;
        bool executed;
        bool statusGiven;
        int32_t status;      // in the record afterwards
    } cases[] = {
        {nullptr, WMI_OK, true, true, 255},
        {"board wdt absent", WMI_OK, true, true, -1},
        {"board wdt present max=0", WMI_OK, true, true, 0},
        {"fault execmethod SetWDT mode=lacking:status", WMI_OK, true, false, 0},
        {"fault getmethod SetWDT hr=RPC_S_CALL_FAILED", WMI_CONNECTION_LOST, false, false, kUntouched},
        {"fault getobject SetValuePackage hr=RPC_S_SERVER_UNAVAILABLE", WMI_CONNECTION_LOST, false, false, kUntouched},
        {"fault spawninstance SetValuePackage hr=E_FAIL", WMI_SPAWN_FAILED, false, false, kUntouched},
        {"fault execmethod SetWDT hr=RPC_S_CALL_FAILED", WMI_CONNECTION_LOST, true, false, kUntouched},
        {"fault execmethod SetWDT hr=E_FAIL", WMI_EXEC_FAILED, true, false, kUntouched},
        {"fault execmethod SetWDT mode=noout", WMI_EXEC_FAILED, true, false, kUntouched},
        {"closed", WMI_NOT_CONNECTED, false, false, kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "no fault");
        Sim("reset");
        ASSERT_EQ(ConnectLocal(), WMI_OK);
        // Closing before the call must give WMI_NOT_CONNECTED without executing.
        if (c.fault && std::string(c.fault) == "closed")
            wmi.Close();
        else if (c.fault)
            Sim(c.fault);
        // executed and statusGiven start opposite to their expected values, so each comparison
        // proves the call wrote them.
        ObjectValue v{2, 0, 0, kUntouched};
        bool executed = !c.executed;
        bool statusGiven = !c.statusGiven;
        EXPECT_EQ(wmi.SetWDT(&v, &executed, &statusGiven), c.code);
        EXPECT_EQ(executed, c.executed);
        EXPECT_EQ(statusGiven, c.statusGiven);
        EXPECT_EQ(v.status, c.status);
        wmi.Close();
    }
}

// A reading whose answer lacks its status reads as status 0: asked, GetValue tells it apart
// from a status 0 the board gave; not asked, it reads as before.
TEST_F(WmiMethodTest, GetValueTellsWhetherTheAnswerCarriedAStatus)
{
    const struct {
        const char* fault;
        WmiResult code;
        bool statusGiven;
        uint32_t value1;
    } cases[] = {
        {nullptr, WMI_OK, true, 45},
        {"fault execmethod GetValue mode=lacking:status", WMI_OK, false, 45},
        {"fault execmethod GetValue mode=lacking:Value1", WMI_OK, true, 0},
        {"fault execmethod GetValue mode=lacking:pack", WMI_EXEC_FAILED, false, 0xBBBBBBBBu},
        {"fault execmethod GetValue hr=E_FAIL", WMI_EXEC_FAILED, false, 0xBBBBBBBBu},
    };
    ASSERT_EQ(ConnectLocal(), WMI_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "no fault");
        // Both overloads must give the same code and record; only the asked form reports
        // statusGiven.
        for (const bool asked : {true, false}) {
            // Clears the previous pass's fault before applying this case's, so exactly one fault
            // is active.
            Sim("faults clear");
            if (c.fault)
                Sim(c.fault);
            ObjectValue v = Untouched();
            bool statusGiven = !c.statusGiven;
            EXPECT_EQ(asked ? wmi.GetValue(0x10, &v, &statusGiven) : wmi.GetValue(0x10, &v), c.code);
            if (asked) {
                EXPECT_EQ(statusGiven, c.statusGiven);
            }
            EXPECT_EQ(v.Value1, c.value1);
            // On success the status reads 0 even when the answer lacked it; on failure the fill
            // value stays.
            EXPECT_EQ(v.status, c.code == WMI_OK ? 0 : 0x0DDDDDDD);
        }
    }
}

TEST_F(WmiMethodTest, CallsWhileNotConnectedOrAfterCloseReturn8AndCallNothing)
{
    ObjectValue v = Untouched();
    ObjectIdList list;
    EXPECT_EQ(wmi.GetValue(0x10, &v), WMI_NOT_CONNECTED);
    EXPECT_EQ(wmi.BiosBeep(), WMI_NOT_CONNECTED);
    EXPECT_EQ(wmi.Heartbeat(), WMI_NOT_CONNECTED);

    ASSERT_EQ(ConnectRemote(), WMI_OK);
    wmi.Close();
    Sim("journal clear");
    // Close releases the connection but keeps the flag, so every call must still refuse with 8 and
    // make no journal entry, while ExecOsMethod reports E_POINTER.
    EXPECT_TRUE(wmi.IsConnected()) << "Close leaves the flag";
    EXPECT_EQ(wmi.GetValue(0x10, &v), WMI_NOT_CONNECTED);
    EXPECT_EQ(wmi.SetDIO(0, &v), WMI_NOT_CONNECTED);
    EXPECT_EQ(wmi.SetValue(&v), WMI_NOT_CONNECTED);
    EXPECT_EQ(wmi.SetWDT(&v), WMI_NOT_CONNECTED);
    EXPECT_EQ(wmi.GetObjectID(0, &list), WMI_NOT_CONNECTED);
    EXPECT_EQ(wmi.BiosBeep(), WMI_NOT_CONNECTED);
    EXPECT_EQ(wmi.Heartbeat(), WMI_NOT_CONNECTED);
    EXPECT_EQ(wmi.ExecOsMethod(L"shutdown"), E_POINTER);
    ExpectUntouched(v);
    EXPECT_EQ(JournalCount(""), 0);
    EXPECT_EQ(Violations(), 0);
}

TEST_F(WmiMethodTest, ConnectionLostClearsTheFlagAndTheNextCallReturns8AtOnce)
{
    ASSERT_EQ(ConnectLocal(), WMI_OK);
    Sim("fault execmethod GetValue hr=RPC_S_CALL_FAILED times=1");
    ObjectValue v = Untouched();
    EXPECT_EQ(wmi.GetValue(0x10, &v), WMI_CONNECTION_LOST);
    EXPECT_FALSE(wmi.IsConnected());
    Sim("journal clear");
    // With the flag cleared, the next calls return 8 at their first check and make no call at all.
    EXPECT_EQ(wmi.GetValue(0x10, &v), WMI_NOT_CONNECTED);
    EXPECT_EQ(wmi.Heartbeat(), WMI_NOT_CONNECTED);
    EXPECT_EQ(JournalCount(""), 0);
    ExpectUntouched(v);
}

TEST_F(WmiMethodTest, ObjectListIsCutToTenEntriesAndNamesTo254)
{
    ASSERT_EQ(ConnectLocal(), WMI_OK);
    // Twelve objects are generated, but the list holds only ten, 0x100 to 0x109.
    Sim("board generate temp 12");
    Sim("board temp 0x100 namelen=300");
    ObjectIdList list;
    std::memset(&list, 0x77, sizeof list);
    ASSERT_EQ(wmi.GetObjectID(0, &list), WMI_OK);
    EXPECT_EQ(list.count, 10);
    EXPECT_EQ(list.ids[0], 0x100u);
    EXPECT_EQ(list.ids[9], 0x109u);
    // The generated name cycles through the alphabet: 253 mod 26 = 19, so index 253 is 'A' + 19.
    // The name is cut to 254 characters, with the terminator at index 254.
    EXPECT_EQ(list.names[0][253], static_cast<uint16_t>(L'A' + 253 % 26));
    EXPECT_EQ(list.names[0][254], 0);
    EXPECT_EQ(list.names[0][255], 0x7777) << "nothing past the terminator";
    EXPECT_EQ(list.names[9][0], L't');
    EXPECT_EQ(list.padding[0], 0x77) << "padding is never written";

    Sim("board idnum temp 261");   // 0x105: the low byte counts
    std::memset(&list, 0x77, sizeof list);
    ASSERT_EQ(wmi.GetObjectID(0, &list), WMI_OK);
    EXPECT_EQ(list.count, 5);
    EXPECT_EQ(list.ids[5], 0x77777777u) << "entries past the count keep what the caller put there";

    // A reported count of 0 gives an empty list and still WMI_OK.
    Sim("board idnum temp 0");
    ASSERT_EQ(wmi.GetObjectID(0, &list), WMI_OK);
    EXPECT_EQ(list.count, 0);
}

TEST_F(WmiMethodTest, MissingOutPropertiesReadAsZero)
{
    ASSERT_EQ(ConnectLocal(), WMI_OK);
    // A missing out property reads as 0 instead of failing the call, and a missing name yields an
    // empty string.
    Sim("fault execmethod GetValue mode=lacking:Value2");
    ObjectValue v = Untouched();
    ASSERT_EQ(wmi.GetValue(0x10, &v), WMI_OK);
    EXPECT_EQ(v.Value1, 45u);
    EXPECT_EQ(v.Value2, 0u);

    Sim("faults clear");
    Sim("fault execmethod GetObjectID mode=lacking:IDName");
    ObjectIdList list;
    std::memset(&list, 0x77, sizeof list);
    ASSERT_EQ(wmi.GetObjectID(0, &list), WMI_OK);
    ASSERT_GT(list.count, 0);
    EXPECT_EQ(list.names[0][0], 0) << "a missing name is empty, not garbage";
}

TEST_F(WmiMethodTest, InfoAndValuePackingReachTheRecords)
{
    ASSERT_EQ(ConnectLocal(), WMI_OK);
    // The info values land in info[] in order, and infostatus lands in status.
    Sim("board temp 0x10 info=0,90,5,1,11,12,13 infostatus=3");
    ObjectIdInfo info;
    ASSERT_EQ(wmi.GetObjectIDInfo(0x10, &info), WMI_OK);
    EXPECT_EQ(info.info[1], 90);
    EXPECT_EQ(info.info[2], 5);
    EXPECT_EQ(info.info[6], 13);
    EXPECT_EQ(info.status, 3);

    Sim("board dio in=8 out=8 inputs=0x5A");
    ObjectValue v = Untouched();
    // 0x10000F0 is a write word: bit 24 set, levels 0xF0. Value1 carries the inputs 0x5A and
    // Value2 the levels after the write, each with the count 8 in bits 25-31.
    ASSERT_EQ(wmi.SetDIO(0x10000F0u, &v), WMI_OK);
    EXPECT_EQ(v.Value1, 0x5Au | (8u << 25));
    EXPECT_EQ(v.Value2, 0xF0u | (8u << 25)) << "the reading after the write";
    EXPECT_EQ(v.Id, 0xAAAAAAAAu);
}

TEST_F(WmiMethodTest, PackageIdSpellingsDiffer)
{
    ASSERT_EQ(ConnectLocal(), WMI_OK);
    // The Id 0x30 | 0x4 is 0x34, which is 52; Value2 0xFFFFFFFF travels as a VT_I4 of -1.
    ObjectValue v{0x30 | 0x4, 50, 0xFFFFFFFFu, 7};
    ASSERT_EQ(wmi.SetValue(&v), WMI_OK);
    EXPECT_EQ(JournalCount("step=put object=SetValuePackage name=Id type=VT_I4 value=Id:VT_I4=52"), 1);
    EXPECT_EQ(JournalCount("step=put name=Value2 type=VT_I4 value=Value2:VT_I4=-1"), 1) << "the bits travel unchanged";
    EXPECT_EQ(JournalCount("step=put name=InPack type=VT_UNKNOWN"), 1);
    EXPECT_EQ(v.status, 0);
    // SetWDT puts ID and Pack where SetValue puts Id and InPack, so the single name=Id entry is
    // SetValue's.
    ObjectValue w{2, 0, 0, 7};
    ASSERT_EQ(wmi.SetWDT(&w), WMI_OK);
    EXPECT_EQ(JournalCount("step=put object=SetValuePackage name=ID type=VT_I4"), 1);
    EXPECT_EQ(JournalCount("step=put name=Pack type=VT_UNKNOWN"), 1);
    EXPECT_EQ(JournalCount("step=put name=Id"), 1) << "SetWDT never sends the lower-case spelling";
}

TEST_F(WmiMethodTest, BeepReportsButNeverClearsTheFlag)
{
    ASSERT_EQ(ConnectLocal(), WMI_OK);
    // Unlike GetValue, BiosBeep returns the loss code 17 yet keeps the flag set; an absent beeper
    // gives the execution-failure code.
    EXPECT_EQ(wmi.BiosBeep(), WMI_OK);
    Sim("fault execmethod BIOSBEEP hr=RPC_S_SERVER_UNAVAILABLE times=1");
    EXPECT_EQ(wmi.BiosBeep(), WMI_CONNECTION_LOST);
    EXPECT_TRUE(wmi.IsConnected());
    Sim("board beeper absent");
    EXPECT_EQ(wmi.BiosBeep(), WMI_EXEC_FAILED);
}

TEST_F(WmiMethodTest, HeartbeatCodesNeverChangeTheFlag)
{
    ASSERT_EQ(ConnectRemote(), WMI_OK);
    Sim("journal clear");
    // Heartbeat only issues the query on root\cimv2, never enumerates it, and leaves the flag set
    // whatever it returns.
    EXPECT_EQ(wmi.Heartbeat(), WMI_OK);
    EXPECT_EQ(JournalCount("step=next"), 0) << "the query is not read";
    Sim("fault execquery Win32_OperatingSystem hr=E_FAIL times=1");
    EXPECT_EQ(wmi.Heartbeat(), WMI_QUERY_FAILED);
    Sim("power 192.0.2.20 off");
    EXPECT_EQ(wmi.Heartbeat(), WMI_CONNECTION_LOST);
    EXPECT_TRUE(wmi.IsConnected());

    CWmiMethod local;
    local.SetRemote(false);
    ASSERT_EQ(local.Connect(L"Local(127.0.0.1)", L"", L""), WMI_OK);
    // A local connection has no root\cimv2, so its heartbeat answers 8.
    EXPECT_EQ(local.Heartbeat(), WMI_NOT_CONNECTED) << "no root\\cimv2 locally";
}

// A call that passed its first test waits before the mutex while another thread's call
// loses the connection: it must not execute.
TEST_F(WmiMethodTest, CallHeldBeforeTheMutexSeesTheLossAndReturns8)
{
    ASSERT_EQ(ConnectLocal(), WMI_OK);
    // The first GetValue is parked at its spawninstance step while SetDIO on this thread loses the
    // connection. Once released, the parked call must see the loss, return 8 without reaching
    // execmethod and leave its record untouched.
    Sim("hold spawninstance GetValue");
    ObjectValue held = Untouched();
    std::atomic<WmiResult> heldResult{-1};
    std::thread first([&] { heldResult = wmi.GetValue(0x10, &held); });
    // wait-held answers "held" once the named step is parked, with the number as its time limit.
    ASSERT_EQ(Sim("wait-held spawninstance GetValue 10000"), "held");

    Sim("fault execmethod SetDIO hr=RPC_S_CALL_FAILED times=1");
    ObjectValue other = Untouched();
    EXPECT_EQ(wmi.SetDIO(0, &other), WMI_CONNECTION_LOST);
    Sim("journal clear");
    Sim("release spawninstance GetValue");
    first.join();
    EXPECT_EQ(heldResult.load(), WMI_NOT_CONNECTED);
    EXPECT_EQ(JournalCount("step=execmethod"), 0);
    ExpectUntouched(held);
}

// Executions hold "ThreadMutex"; Connect, Heartbeat and Close never take it.
TEST_F(WmiMethodTest, OnlyExecutionsTakeTheThreadMutex)
{
    // The named mutex must already exist for OpenMutexW to succeed; SYNCHRONIZE access is enough
    // to wait on it.
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"ThreadMutex");
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(ConnectRemote(), WMI_OK);

    Sim("hold execmethod GetValue");
    ObjectValue v = Untouched();
    std::thread caller([&] { wmi.GetValue(0x10, &v); });
    ASSERT_EQ(Sim("wait-held execmethod GetValue 10000"), "held");
    // While GetValue is parked inside execmethod, a zero-timeout wait from another thread must
    // time out, showing that the execution owns the mutex.
    std::thread probe([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT)); });
    probe.join();
    Sim("release execmethod GetValue");
    caller.join();

    // With the mutex owned elsewhere, the connection's own calls still complete.
    ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
    // The test thread owns the mutex now, so if Heartbeat, Connect or Close took it, this thread
    // would block and the join would never return.
    std::thread other([&] {
        EXPECT_EQ(wmi.Heartbeat(), WMI_OK);
        CWmiMethod second;
        second.SetRemote(true);
        EXPECT_EQ(second.Connect(kRemote, kUser, kPassword), WMI_OK);
        second.Close();
    });
    other.join();
    // Released by the thread that acquired it, as a mutex requires.
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

// Pollers keep calling while the connection is lost and reopened again and again: no call
// ever reaches a released object.
TEST_F(WmiMethodTest, PollingWhileReconnectingNeverUsesAReleasedPointer)
{
    ASSERT_EQ(ConnectRemote(), WMI_OK);
    std::atomic<bool> stop{false};
    std::vector<std::thread> pollers;
    // Four pollers call GetValue and SetDIO without pause. In each of forty rounds the main thread
    // injects one loss, spins until a poller's call drops the flag, clears the faults and
    // reconnects with the stored texts.
    for (int t = 0; t < 4; ++t)
        pollers.emplace_back([&] {
            ObjectValue v{};
            while (!stop) {
                wmi.GetValue(0x10, &v);
                wmi.SetDIO(0, &v);
            }
        });
    for (int round = 0; round < 40; ++round) {
        Sim("fault execmethod GetValue hr=RPC_S_SERVER_UNAVAILABLE times=1");
        while (wmi.IsConnected())
            Sleep(0);
        Sim("faults clear");
        ASSERT_EQ(wmi.Connect(L"", L"", L""), WMI_OK);
    }
    stop = true;
    for (std::thread& t : pollers)
        t.join();
    // Zero violations means no call reached an object after its release.
    EXPECT_EQ(Violations(), 0);
}

// The lost connection's last release may wait on the network; the connection's other callers
// go on meanwhile.
TEST_F(WmiMethodTest, ReleasingTheLostConnectionHoldsNoCallerUp)
{
    ASSERT_EQ(ConnectLocal(), WMI_OK);
    Sim("fault execmethod GetValue hr=RPC_S_SERVER_UNAVAILABLE times=1");
    ObjectValue v = Untouched();
    ASSERT_EQ(wmi.GetValue(0x10, &v), WMI_CONNECTION_LOST);
    // The reconnection is parked inside the final release of the lost IWbemServices. Meanwhile
    // Server and Snapshot on another thread must answer within the 10000 guard.
    Sim("hold finalrelease IWbemServices");
    std::thread reconnect([&] { EXPECT_EQ(wmi.Connect(L"", L"", L""), WMI_OK); });
    ASSERT_EQ(Sim("wait-held finalrelease IWbemServices 20000"), "held");

    HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread caller([&] {
        wmi.Server();
        wmi.Snapshot();
        SetEvent(answered);
    });
    // A guard time, never a measured delay: a caller held up waits for the release.
    EXPECT_EQ(WaitForSingleObject(answered, 10000), WAIT_OBJECT_0) << "a caller waited for the release";
    Sim("release finalrelease IWbemServices");
    caller.join();
    reconnect.join();
    CloseHandle(answered);
    // After the release, the reconnection has finished with a usable connection.
    EXPECT_TRUE(wmi.IsConnected());
    EXPECT_EQ(wmi.GetValue(0x10, &v), WMI_OK);
    EXPECT_EQ(Violations(), 0);
}

// Closing while a reconnection attempt is under way: the attempt's connection is never offered.
TEST_F(WmiMethodTest, AttemptOvertakenByCloseOffersNothing)
{
    const long before = LiveObjects();
    ASSERT_EQ(ConnectLocal(), WMI_OK);
    Sim("fault execmethod GetValue hr=RPC_S_SERVER_UNAVAILABLE times=1");
    ObjectValue v = Untouched();
    ASSERT_EQ(wmi.GetValue(0x10, &v), WMI_CONNECTION_LOST);
    // The reconnection is parked while opening root\wmi; WaitUnlockedCalls(0) returning false
    // shows that the attempt counts as a running call.
    Sim("hold connect root\\wmi");
    WmiResult result = WMI_OK;
    std::thread reconnect([&] { result = wmi.Connect(L"", L"", L""); });
    ASSERT_EQ(Sim("wait-held connect root\\wmi 20000"), "held");
    EXPECT_FALSE(wmi.WaitUnlockedCalls(0)) << "the attempt runs";
    // Closed while the attempt is parked; once released, the attempt must return 8, release what
    // it opened and leave neither the flag nor a snapshot.
    wmi.Close();
    Sim("release connect root\\wmi");
    reconnect.join();
    EXPECT_EQ(result, WMI_NOT_CONNECTED);
    EXPECT_TRUE(wmi.WaitUnlockedCalls(0));
    EXPECT_FALSE(wmi.IsConnected());
    EXPECT_EQ(wmi.Snapshot(), nullptr);
    EXPECT_EQ(wmi.GetValue(0x10, &v), WMI_NOT_CONNECTED);
    EXPECT_EQ(LiveObjects(), before) << "the attempt's connection was released";
    EXPECT_EQ(Violations(), 0);
}

TEST_F(WmiMethodTest, RemoteOperatingSystemMethods)
{
    ASSERT_EQ(ConnectRemote(), WMI_OK);
    EXPECT_EQ(wmi.ExecOsMethod(L"shutdown"), S_OK);
    EXPECT_EQ(JournalCount("step=execmethod target=shutdown"), 1);
    // The simulated machine records exactly one shutdown.
    EXPECT_NE(Sim("get machine 192.0.2.20").find("shutdowns=1"), std::string::npos);
}

// Closing while calls made without "ThreadMutex" still run: the wait ends only once each has
// let go of the connection, so that nothing reaches COM after the program uninitialised it.
TEST_F(WmiMethodTest, TheWaitForUnlockedCallsEndsAfterTheirLastRelease)
{
    const struct {
        const char* step;
        std::function<void(CWmiMethod&)> call;
    } cases[] = {
        {"execmethod shutdown", [](CWmiMethod& m) { m.ExecOsMethod(L"shutdown"); }},
        {"execquery Win32_OperatingSystem", [](CWmiMethod& m) { m.Heartbeat(); }},
        {"connect root\\cimv2", [](CWmiMethod& m) { m.Connect(L"", L"", L""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        Sim("reset");
        const long before = LiveObjects();
        ASSERT_EQ(ConnectRemote(), WMI_OK);
        EXPECT_TRUE(wmi.WaitUnlockedCalls(0));
        Sim(std::string("hold ") + c.step);
        std::thread caller([&] { c.call(wmi); });
        ASSERT_EQ(Sim(std::string("wait-held ") + c.step + " 20000"), "held");
        wmi.Close();
        // After Close, a 200 wait must still fail while the call is parked. After the release the
        // wait succeeds, and by then the live objects are already back to the count before
        // connecting, before the caller is even joined.
        EXPECT_FALSE(wmi.WaitUnlockedCalls(200)) << "the call still runs";
        Sim(std::string("release ") + c.step);
        EXPECT_TRUE(wmi.WaitUnlockedCalls(20000));
        EXPECT_EQ(LiveObjects(), before) << "everything was released before the wait ended";
        caller.join();
        EXPECT_EQ(Violations(), 0);
    }
}
