// The locator DLL registered in the prefix against a running service: one shared world,
// remote machines on their own loopback addresses, and the failures a real connection gives.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "HostedService.h"
#include "SimClient.h"

using namespace SimTest;
using SimHostTest::Service;

namespace {

// Win32 RPC_S_SERVER_UNAVAILABLE wrapped as an HRESULT, so it compares directly with what COM
// calls return when no service or machine answers.
const HRESULT kUnavailable = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
// The second loopback address: the status check expects the service to listen on it, and most
// remote tests connect to it with kUser and kPassword.
const wchar_t* const kRemote = L"127.0.0.2";
const wchar_t* const kUser = L"operator";
// The password expected to be accepted for kUser on kRemote; the WrongPassword case passes a
// different string and expects E_ACCESSDENIED at connect.
const wchar_t* const kPassword = L"Qorv%42pw";

// Owns a BSTR for one call's argument: a temporary such as Bstr(L"KVT_ACPI") lives until the end
// of the full expression, so the string outlasts the COM call and is freed right after.
class Bstr {
public:
    explicit Bstr(const wchar_t* s) : m_b(SysAllocString(s)) {}
    ~Bstr() { SysFreeString(m_b); }
    // Converts implicitly so a Bstr goes straight into BSTR parameters; the string stays owned by
    // this object.
    operator BSTR() const { return m_b; }

private:
    BSTR m_b;
};

// Creates the locator in-process through CLSID_WbemLocator, writing into the Ref through Out() so
// the Ref holds the new interface.
HRESULT NewLocator(Ref<IWbemLocator>* locator)
{
    return CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                            reinterpret_cast<void**>(locator->Out()));
}

// Null user, password and authority ask for the local machine as the current user.
HRESULT ConnectLocal(IWbemLocator* locator, IWbemServices** services)
{
    return locator->ConnectServer(Bstr(L"ROOT\\WMI"), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services);
}

// The service is shared across tests; each test asks for "reset" first and stops at setup unless
// the answer is exactly "ok".
class HostedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Started only when not already running, since one test stops and restarts it.
        if (!Service().Running()) {
            ASSERT_TRUE(Service().Start());
        }
        ASSERT_EQ("ok", Service().Cmd("reset"));
    }
};

TEST_F(HostedTest, TheRegisteredDllIsTheLocatorAndTheServiceMakesIt)
{
    Ref<IWbemLocator> locator;
    ASSERT_EQ(S_OK, NewLocator(&locator));
    // GetModuleHandleW finds only modules already loaded in this process, so a non-null handle
    // shows CoCreateInstance loaded the registered DLL in-process.
    EXPECT_NE(nullptr, GetModuleHandleW(L"QorvSimLocator.dll"));
    // Exactly one successful create step is expected in the journal.
    EXPECT_EQ("1", Service().Cmd("journal count step=create hr=0x00000000"));
}

TEST_F(HostedTest, RootWmiAndTheFirmwareClassResolveThroughTheService)
{
    Ref<IWbemLocator> locator;
    ASSERT_EQ(S_OK, NewLocator(&locator));
    Ref<IWbemServices> wmi;
    ASSERT_EQ(S_OK, ConnectLocal(locator.Get(), wmi.Out()));
    Ref<IWbemClassObject> cls;
    // Null context and null call result make this a synchronous GetObject.
    ASSERT_EQ(S_OK, wmi->GetObject(Bstr(L"KVT_ACPI"), 0, nullptr, cls.Out(), nullptr));
    VARIANT v;
    ASSERT_EQ(S_OK, GetProp(cls.Get(), L"__CLASS", &v));
    ASSERT_EQ(VT_BSTR, V_VT(&v));
    EXPECT_STREQ(L"KVT_ACPI", V_BSTR(&v));
    VariantClear(&v);
    // The journal records machine=local because the namespace path named no server.
    EXPECT_EQ("1", Service().Cmd("journal count step=getobject target=KVT_ACPI machine=local hr=0x00000000"));
}

TEST_F(HostedTest, FirmwareMethodsCarryValuesArraysAndEmbeddedObjects)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    // The object path doubles each backslash of the InstanceName key inside the quoted value, and
    // names the machine as the service reports it.
    EXPECT_EQ(L"\\\\QORV-LOCAL\\root\\wmi:KVT_ACPI.InstanceName=\"ACPI\\\\PNP0C14\\\\0_0\"", c.AcpiPath());

    Ref<IWbemClassObject> out;
    // ID 0x10 selects the demo board's first sensor; its pack answers Value1 45, as the benchmark
    // also checks.
    ASSERT_EQ(S_OK, c.Call(L"GetValue", L"ID", 0x10, out.Out())) << c.FailedStep();
    Ref<IWbemClassObject> pack;
    *pack.Out() = GetPack(out.Get());
    ASSERT_TRUE(pack);
    EXPECT_EQ(45, GetInt(pack.Get(), L"Value1"));

    ASSERT_EQ(S_OK, c.Call(L"GetObjectID", L"ID", 0, out.Out())) << c.FailedStep();
    *pack.Out() = GetPack(out.Get());
    // GetObjectID answers two parallel arrays: the four IDs 0x10 to 0x13 and their names, the
    // first being the sensor read above.
    EXPECT_EQ((std::vector<int32_t>{0x10, 0x11, 0x12, 0x13}), GetInts(pack.Get(), L"ID"));
    const std::vector<std::wstring> names = GetStrings(pack.Get(), L"IDName");
    ASSERT_EQ(4u, names.size());
    EXPECT_EQ(L"CPU Temperature", names[0]);

    // A package object put into the in-parameters travels as the service's own object.
    ASSERT_EQ(S_OK, c.CallWithPackage(L"SetWDT", L"Pack", L"ID", 0, 10, 1, out.Out())) << c.FailedStep();
    // Here status is read directly from the out-parameters, without GetPack.
    EXPECT_EQ(0, GetInt(out.Get(), L"status"));
    // The package object was Put as VT_UNKNOWN, an interface pointer the service receives.
    EXPECT_EQ("1", Service().Cmd("journal count step=put name=Pack type=VT_UNKNOWN hr=0x00000000"));
    // find rather than equality, so other fields in the answer don't matter; 10 and 1 from the
    // call show up as timeout and unit, and starts=1 counts this one start.
    EXPECT_NE(std::string::npos, Service().Cmd("get wdt").find("running=yes timeout=10 unit=1 starts=1"));
}

TEST_F(HostedTest, PutKeepsTheCallersVariantType)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    Ref<IWbemClassObject> sig, in;
    // Only the in-signature is asked for; the out-signature pointer is null.
    ASSERT_EQ(S_OK, c.AcpiClass()->GetMethod(L"GetValue", 0, sig.Out(), nullptr));
    ASSERT_EQ(S_OK, sig->SpawnInstance(0, in.Out()));
    VARIANT v;
    VariantInit(&v);
    // VT_UI2 with 0x11 must reach the service unconverted: the journal line below expects the type
    // VT_UI2 and the value 17, which is 0x11.
    V_VT(&v) = VT_UI2;
    V_UI2(&v) = 0x11;
    EXPECT_EQ(S_OK, in->Put(L"ID", 0, &v, 0));
    V_VT(&v) = VT_R8;
    V_R8(&v) = 1.5;
    // A double for the integer ID is refused, yet the attempt is still expected once in the
    // journal with type VT_R8.
    EXPECT_EQ(WBEM_E_TYPE_MISMATCH, in->Put(L"ID", 0, &v, 0));
    EXPECT_EQ("1", Service().Cmd("journal count step=put name=ID type=VT_UI2 value=ID:VT_UI2=17"));
    EXPECT_EQ("1", Service().Cmd("journal count step=put name=ID type=VT_R8"));
}

// Out-parameters come by value, as WMI's do: their reads are answered in this process and
// reach the journal with this process's next call, in order and with the answers given.
TEST_F(HostedTest, OutParametersAnswerFromTheirCopyAndTheServiceJournalsEachRead)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    Ref<IWbemClassObject> out, pack;
    ASSERT_EQ(S_OK, c.Call(L"GetValue", L"ID", 0x12, out.Out()));
    *pack.Out() = GetPack(out.Get());
    ASSERT_TRUE(pack);
    // Sensor 0x12 answers Value1 97.
    EXPECT_EQ(97, GetInt(pack.Get(), L"VALUE1"));   // names compare without case
    VARIANT v;
    VariantInit(&v);
    // The code WBEM_E_NOT_FOUND, 0x80041002, is what the journal line for this read expects below.
    EXPECT_EQ(WBEM_E_NOT_FOUND, pack->Get(L"Nothing", 0, &v, nullptr, nullptr));

    // The board changes: the out-parameters keep what the call answered.
    ASSERT_EQ("ok", Service().Cmd("board temp 0x12 value=50"));
    // Still 97 after the board moved to 50: the read is answered from the copy.
    EXPECT_EQ(97, GetInt(pack.Get(), L"Value1"));

    // A Put changes the object itself: later reads see it.
    V_VT(&v) = VT_I4;
    V_I4(&v) = 7;
    // The Put lands on the local copy; the next read returns 7 without another call to the
    // service.
    ASSERT_EQ(S_OK, pack->Put(L"Value1", 0, &v, 0));
    EXPECT_EQ(7, GetInt(pack.Get(), L"Value1"));

    // A later call, which carries the deferred read entries to the journal.
    ASSERT_EQ(S_OK, c.Beep());
    // The entry keeps the name as the caller spelled it, VALUE1.
    const std::string get = "journal count step=get target=GetValuePackage name=VALUE1 flags=0 type=VT_I4 hr=0x00000000";
    EXPECT_EQ("1", Service().Cmd(get));
    EXPECT_EQ("1", Service().Cmd("journal count step=get target=GetValuePackage name=Nothing hr=0x80041002"));
    // Fetching pack out of the out-parameters is journalled too, as a VT_UNKNOWN read of
    // __PARAMETERS.
    EXPECT_EQ("1", Service().Cmd("journal count step=get target=__PARAMETERS name=pack type=VT_UNKNOWN"));
    // Journalled before the call that carried them.
    const std::string dump = Service().Cmd("journal dump");
    // Order in the dump: the read's entry comes before the BIOSBEEP call that carried it.
    EXPECT_LT(dump.find("name=VALUE1"), dump.find("target=BIOSBEEP"));

    // Read in this process: still answered with the machine gone.
    Ref<IWbemClassObject> other, otherPack;
    ASSERT_EQ(S_OK, c.Call(L"GetValue", L"ID", 0x10, other.Out()));
    // Powered off after the call returned: GetPack and GetInt below still work from the copy,
    // while Beep needs the service and gets kUnavailable.
    ASSERT_EQ("ok", Service().Cmd("power local off"));
    *otherPack.Out() = GetPack(other.Get());
    ASSERT_TRUE(otherPack);
    EXPECT_EQ(45, GetInt(otherPack.Get(), L"Value1"));
    EXPECT_EQ(kUnavailable, c.Beep());
}

TEST_F(HostedTest, ReleasesOfClassObjectsReachTheServiceWithoutAnotherCall)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    // Baseline count of objects the service holds, before this test makes any.
    const long before = Service().Number("live-objects");
    {
        Ref<IWbemClassObject> out, pack;
        ASSERT_EQ(S_OK, c.Call(L"GetValue", L"ID", 0x10, out.Out()));
        *pack.Out() = GetPack(out.Get());
        EXPECT_EQ(45, GetInt(pack.Get(), L"Value1"));
    }
    // Nothing else is called here: the released objects go after a short quiet time.
    long now = 0;
    // Only control-port queries run here, no COM call: up to 300 polls of 10 ms, about 3 s, for
    // the count to fall back to the baseline.
    for (int k = 0; k < 300 && (now = Service().Number("live-objects")) != before; ++k)
        Sleep(10);
    EXPECT_EQ(before, now);
    // The read is journalled even though no later call carried it.
    EXPECT_EQ("1", Service().Cmd("journal count step=get target=GetValuePackage name=Value1"));
    // Violations count calls on released objects, as ACallOnAReleasedObjectIsAViolation shows.
    EXPECT_EQ(0, Service().Number("violations"));
}

// Releases and the journal entries of reads answered from a copy reach the service in the
// order they happened here, whichever thread's call carries them: a read must never arrive
// after the release of its object that a later call carried.
TEST_F(HostedTest, DeferredRequestsKeepTheirOrderWhenAnotherThreadCarriesThem)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    const long before = Service().Number("live-objects");
    Ref<IWbemClassObject> first, firstPack, second, secondPack;
    ASSERT_EQ(S_OK, c.Call(L"GetValue", L"ID", 0x10, first.Out()));
    *firstPack.Out() = GetPack(first.Get());
    ASSERT_EQ(S_OK, c.Call(L"GetValue", L"ID", 0x11, second.Out()));
    *secondPack.Out() = GetPack(second.Get());
    // Flushes what was queued so far, so the ordering below concerns only these releases and the
    // read.
    ASSERT_EQ(S_OK, c.Beep());   // carries what waited so far

    // The first out-parameters' release will wait in the service, ahead of a read of the
    // second ones answered here.
    ASSERT_EQ("ok", Service().Cmd("hold finalrelease IWbemClassObject"));
    // Queues the first call's releases; the service will hold the final release when it arrives.
    firstPack.Reset();
    first.Reset();
    // Sensor 0x11 answers 38; this read is queued after the first call's releases.
    EXPECT_EQ(38, GetInt(secondPack.Get(), L"Value1"));
    HRESULT carried = E_FAIL;
    // The carrier's Beep takes the queued requests and blocks in the service on the held final
    // release.
    std::thread carrier([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        carried = c.Beep();
        CoUninitialize();
    });
    // Waits up to 20000 ms until the hold has caught a release, so the carrier is surely stuck
    // before this thread goes on.
    ASSERT_EQ("held", Service().Cmd("wait-held finalrelease IWbemClassObject 20000"));

    // Meanwhile this thread lets the second out-parameters go and calls on, undelayed.
    secondPack.Reset();
    second.Reset();
    // Must return at once even though the carrier is blocked, and what it carries must not
    // overtake the held requests.
    EXPECT_EQ(S_OK, c.Beep());
    // Exactly one held request is let go.
    EXPECT_EQ("1", Service().Cmd("release finalrelease IWbemClassObject"));
    carrier.join();
    EXPECT_EQ(S_OK, carried);

    long now = 0;
    // Up to 500 polls of 10 ms, about 5 s.
    for (int k = 0; k < 500 && (now = Service().Number("live-objects")) != before; ++k)
        Sleep(10);
    EXPECT_EQ(before, now) << "every object of the two calls released";
    // On a failure, prints the violation entries.
    EXPECT_EQ(0, Service().Number("violations")) << Service().Cmd("journal dump step=violation");
    EXPECT_EQ("1", Service().Cmd("journal count step=get target=GetValuePackage name=Value1 hr=0x00000000"));
}

TEST_F(HostedTest, AFaultSetOnTheControlPortReachesThisProcess)
{
    // times=1 makes the failure happen once: the second Client below connects normally.
    ASSERT_EQ("ok", Service().Cmd("fault getobject KVT_ACPI hr=WBEM_E_NOT_FOUND times=1"));
    Client c;
    EXPECT_EQ(WBEM_E_NOT_FOUND, c.Connect());
    // FailedStep names where Connect stopped.
    EXPECT_EQ("getobject", c.FailedStep());
    Client again;
    EXPECT_EQ(S_OK, again.Connect()) << again.FailedStep();
}

TEST_F(HostedTest, ChangesMadeHereAreSeenOnTheControlPort)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    ASSERT_EQ(S_OK, c.Beep());
    // The one Beep since reset shows on the control port as beeps=1.
    EXPECT_EQ("present=yes beeps=1", Service().Cmd("get beeper"));
}

TEST_F(HostedTest, AnotherProgramSharesTheWorldAndItsObjectsGoWithIt)
{
    const long before = Service().Number("live-objects");
    // RunBeside runs the other program and returns its exit code; its beep lands in the same
    // world, seen below.
    ASSERT_EQ(0, SimHostTest::RunBeside(L"simhost_other.exe"));
    EXPECT_EQ("present=yes beeps=1", Service().Cmd("get beeper"));
    // The service notices the ended program's connections closing; a bounded wait for it.
    long now = 0;
    for (int k = 0; k < 500 && (now = Service().Number("live-objects")) != before; ++k)
        Sleep(10);
    EXPECT_EQ(before, now);
    EXPECT_EQ(0, Service().Number("violations"));
}

TEST_F(HostedTest, RemoteMachineOnItsLoopbackAddress)
{
    // find, since the status line carries more than the address list.
    EXPECT_NE(std::string::npos, Service().Cmd("service status").find("addresses=127.0.0.1,127.0.0.2"));
    Client c;
    ASSERT_EQ(S_OK, c.Connect(kRemote, kUser, kPassword)) << c.FailedStep();
    // One Connect also reaches root\cimv2 on the remote machine, named as the service reports it.
    EXPECT_EQ(L"\\\\QORV-REMOTE\\root\\cimv2:Win32_OperatingSystem=@", c.OsPath());
    // A single Client::Connect is expected to journal two successful connects to 127.0.0.2.
    EXPECT_EQ("2", Service().Cmd("journal count step=connect machine=127.0.0.2 hr=0x00000000"));
    // The identity of the blanket travelled with the call.
    EXPECT_EQ("2", Service().Cmd("journal count step=setblanket identity-user=operator identity-matches=yes"));
}

// One failing remote connection: a suffix for the test name, a control command run first (empty
// for none), the server, the password and the HRESULT Connect must return.
struct RemoteCase {
    const char* name;
    const char* setup;
    const wchar_t* server;
    const wchar_t* password;
    HRESULT hr;
};

class RemoteFailure : public HostedTest, public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(RemoteFailure, AnswersAsARealConnectionDoes)
{
    const RemoteCase& k = GetParam();
    // An empty setup string skips the control command.
    if (*k.setup) {
        ASSERT_EQ("ok", Service().Cmd(k.setup));
    }
    Client c;
    EXPECT_EQ(k.hr, c.Connect(k.server, kUser, k.password));
    // Each case must fail at the connect step, not later.
    EXPECT_EQ("connect", c.FailedStep());
}

// Each case pairs one failure with the code a real connection gives for it.
const RemoteCase kRemoteCases[] = {
    {"WrongPassword", "", kRemote, L"qorv%42pw", E_ACCESSDENIED},
    {"MachineOff", "power 127.0.0.2 off", kRemote, kPassword, kUnavailable},
    // Nothing listens there: the connection itself is refused.
    {"NoMachineAtThatAddress", "", L"127.0.0.9", kPassword, kUnavailable},
    {"MachineRemoved", "machine remove 127.0.0.2", kRemote, kPassword, kUnavailable},
};

// Names each instance after RemoteCase::name, so a failing case shows as, for example, the
// WrongPassword one.
INSTANTIATE_TEST_SUITE_P(Cases, RemoteFailure, ::testing::ValuesIn(kRemoteCases),
                         [](const ::testing::TestParamInfo<RemoteCase>& i) { return i.param.name; });

TEST_F(HostedTest, AnAddedLoopbackMachineGetsItsOwnListener)
{
    ASSERT_EQ("ok", Service().Cmd("machine add 127.0.0.3 user=admin password=pw3"));
    // A plain socket to the service port on the new address shows a listener there before any COM
    // call.
    SOCKET s = QorvSimHost::ConnectTo("127.0.0.3", Service().Port());
    ASSERT_NE(INVALID_SOCKET, s);
    closesocket(s);
    Client c;
    EXPECT_EQ(S_OK, c.Connect(L"127.0.0.3", L"admin", L"pw3")) << c.FailedStep();
    ASSERT_EQ("ok", Service().Cmd("machine remove 127.0.0.3"));
    // After removal the same address refuses the socket.
    EXPECT_EQ(INVALID_SOCKET, QorvSimHost::ConnectTo("127.0.0.3", Service().Port()));
}

TEST_F(HostedTest, RemoteCallsNeedTheIdentityOnTheProxy)
{
    Ref<IWbemLocator> locator;
    ASSERT_EQ(S_OK, NewLocator(&locator));
    Ref<IWbemServices> wmi;
    // ConnectServer with credentials succeeds, but the returned proxy does not carry them.
    ASSERT_EQ(S_OK, locator->ConnectServer(Bstr(L"\\\\127.0.0.2\\root\\wmi"), Bstr(kUser), Bstr(kPassword), nullptr,
                                           0, nullptr, nullptr, wmi.Out()));
    Ref<IWbemClassObject> cls;
    // Without the identity on the proxy, the call is refused.
    EXPECT_EQ(E_ACCESSDENIED, wmi->GetObject(Bstr(L"KVT_ACPI"), 0, nullptr, cls.Out(), nullptr));
    Identity id;
    id.user = kUser;
    id.password = kPassword;
    id.Fill();
    // Sets the identity on the proxy with authentication per call and impersonation; the same
    // GetObject then succeeds.
    ASSERT_EQ(S_OK, CoSetProxyBlanket(wmi.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_DEFAULT, COLE_DEFAULT_PRINCIPAL,
                                      RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, &id.ident, EOAC_NONE));
    EXPECT_EQ(S_OK, wmi->GetObject(Bstr(L"KVT_ACPI"), 0, nullptr, cls.Out(), nullptr));
}

TEST_F(HostedTest, ConnectionsMadeBeforeAPowerOffStayDead)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect(kRemote, kUser, kPassword)) << c.FailedStep();
    ASSERT_EQ("ok", Service().Cmd("power 127.0.0.2 off"));
    Ref<IWbemClassObject> out;
    // Existing connections fail once the machine is off.
    EXPECT_EQ(kUnavailable, c.Call(L"GetValue", L"ID", 0x10, out.Out()));
    ASSERT_EQ("ok", Service().Cmd("power 127.0.0.2 on"));
    // Power back on does not revive the old connection; only a fresh Client connects.
    EXPECT_EQ(kUnavailable, c.Call(L"GetValue", L"ID", 0x10, out.Out()));
    Client fresh;
    EXPECT_EQ(S_OK, fresh.Connect(kRemote, kUser, kPassword)) << fresh.FailedStep();
}

TEST_F(HostedTest, CallsFromManyThreadsRunAtOnce)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    // One call held inside the simulator must not stop the others.
    ASSERT_EQ("ok", Service().Cmd("hold execmethod GetValue"));
    HRESULT heldResult = E_FAIL;
    std::thread held([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        Ref<IWbemClassObject> out;
        // The held thread and the six workers below all share this one Client through CallShared.
        heldResult = c.CallShared(L"GetValue", L"ID", 0x10, out.Out());
        CoUninitialize();
    });
    // Confirms the call is really held before the others start.
    EXPECT_EQ("held", Service().Cmd("wait-held execmethod GetValue 20000"));
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    // Six threads of 20 calls each: all 120 must return S_OK with Status 0 while GetValue stays
    // held.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int k = 0; k < 20; ++k) {
                Ref<IWbemClassObject> out, pack;
                if (c.CallShared(L"GetObjectIDInfo", L"ID", 0x11, out.Out()) != S_OK)
                    continue;
                *pack.Out() = GetPack(out.Get());
                if (GetInt(pack.Get(), L"Status") == 0)
                    ++ok;
            }
            CoUninitialize();
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(120, ok.load());
    EXPECT_EQ("1", Service().Cmd("release execmethod GetValue"));
    held.join();
    // The held call completes once released.
    EXPECT_EQ(S_OK, heldResult);
}

TEST_F(HostedTest, ReleasingEverythingLeavesNoObjectInTheService)
{
    const long before = Service().Number("live-objects");
    {
        Client c;
        ASSERT_EQ(S_OK, c.Connect(kRemote, kUser, kPassword)) << c.FailedStep();
        Ref<IWbemClassObject> out;
        ASSERT_EQ(S_OK, c.Call(L"GetValue", L"ID", 0x10, out.Out()));
        Ref<IWbemClassObject> pack;
        *pack.Out() = GetPack(out.Get());
        // The call's objects are live in the service while this scope holds them.
        EXPECT_GT(Service().Number("live-objects"), before);
    }
    // No polling here: leaving the scope is expected to bring the count back at once.
    EXPECT_EQ(before, Service().Number("live-objects"));
    EXPECT_EQ(0, Service().Number("violations"));
}

TEST_F(HostedTest, ACallOnAReleasedObjectIsAViolation)
{
    Ref<IWbemLocator> locator;
    ASSERT_EQ(S_OK, NewLocator(&locator));
    // A raw pointer, so the test can call through it after Release.
    IWbemServices* wmi = nullptr;
    ASSERT_EQ(S_OK, ConnectLocal(locator.Get(), &wmi));
    // Drops the only reference; the call below through the released proxy is expected to return
    // RPC_E_DISCONNECTED and count as one violation.
    wmi->Release();
    IWbemClassObject* cls = nullptr;
    EXPECT_EQ(RPC_E_DISCONNECTED, wmi->GetObject(Bstr(L"KVT_ACPI"), 0, nullptr, &cls, nullptr));
    EXPECT_EQ(1, Service().Number("violations"));
    EXPECT_EQ("1", Service().Cmd("journal count step=violation target=IWbemServices::GetObject"));
}

// Last: the service goes away and comes back on another port.
TEST_F(HostedTest, WithTheServiceStoppedConnectingAnswersServerUnavailable)
{
    Ref<IWbemLocator> locator;
    ASSERT_EQ(S_OK, NewLocator(&locator));
    Ref<IWbemServices> wmi;
    ASSERT_EQ(S_OK, ConnectLocal(locator.Get(), wmi.Out()));
    // Stops the service while wmi is still connected to it.
    Service().Stop();

    Ref<IWbemServices> none;
    // The failed connect leaves the out pointer null.
    EXPECT_EQ(kUnavailable, ConnectLocal(locator.Get(), none.Out()));
    EXPECT_FALSE(none);
    Ref<IWbemClassObject> cls;
    EXPECT_EQ(kUnavailable, wmi->GetObject(Bstr(L"KVT_ACPI"), 0, nullptr, cls.Out(), nullptr));
    // The locator is made without a service, as the system's is ...
    Ref<IWbemLocator> early;
    // Creating a locator needs no running service.
    ASSERT_EQ(S_OK, NewLocator(&early));

    ASSERT_TRUE(Service().Start());
    // ... and connects once one runs; a connection of the earlier run stays dead.
    EXPECT_EQ(S_OK, ConnectLocal(early.Get(), none.Out()));
    EXPECT_EQ(S_OK, ConnectLocal(locator.Get(), none.Out()));
    // The connection made before the stop never answers again.
    EXPECT_EQ(kUnavailable, wmi->GetObject(Bstr(L"KVT_ACPI"), 0, nullptr, cls.Out(), nullptr));
}

}  // namespace
