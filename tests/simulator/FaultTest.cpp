// Faults by named step reach the caller at that step; variants, counts and holds.
#include <windows.h>
#include <wbemidl.h>

#include <thread>

#include "SimTestSupport.h"

using namespace SimTest;

namespace {

class FaultTest : public SimFixture {};

// One row of a fault table: the fault command, whether the client connects to the remote machine,
// the expected code and the client step where it must appear.
struct StepCase {
    const char* fault;
    bool remote;
    // Unsigned so hex literals above 0x7FFFFFFF fit the table's brace initialisers without
    // narrowing.
    uint32_t hr;
    const char* step;      // the client's step that must fail
};

class ConnectStepFault : public SimFixture, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ConnectStepFault, ReachesTheCallerAtThatStep)
{
    // The fault is set before the client exists, so it meets the first matching step of the
    // connection.
    const StepCase& k = GetParam();
    ASSERT_EQ("ok", Sim(k.fault));
    Client c;
    // Remote rows connect with the remote machine's credentials, local rows with defaults.
    const HRESULT hr = k.remote ? c.Connect(kRemote, kRemoteUser, kRemotePassword) : c.Connect();
    EXPECT_EQ(HR(k.hr), hr);
    EXPECT_EQ(k.step, c.FailedStep());
}

// Each row names a connection step and, where given, the namespace or class it is limited to;
// mode=empty makes next answer WBEM_S_FALSE instead of an error, and at= limits a fault to one
// machine.
const StepCase kConnectSteps[] = {
    {"fault create hr=E_OUTOFMEMORY", false, static_cast<uint32_t>(E_OUTOFMEMORY), "create"},
    {"fault connect root\\wmi hr=RPC_S_CALL_FAILED", false, static_cast<uint32_t>(0x800706BE), "connect"},
    {"fault blanket root\\wmi hr=E_INVALIDARG", false, static_cast<uint32_t>(E_INVALIDARG), "blanket"},
    {"fault getobject KVT_ACPI hr=WBEM_E_FAILED", false, WBEM_E_FAILED, "getobject"},
    {"fault execquery KVT_ACPI hr=RPC_S_SERVER_UNAVAILABLE", false, static_cast<uint32_t>(0x800706BA), "execquery"},
    {"fault next KVT_ACPI hr=WBEM_E_FAILED", false, WBEM_E_FAILED, "next"},
    {"fault next KVT_ACPI mode=empty", false, WBEM_S_FALSE, "next"},
    {"fault path KVT_ACPI hr=WBEM_E_NOT_FOUND", false, WBEM_E_NOT_FOUND, "path"},
    {"fault connect root\\cimv2 hr=E_ACCESSDENIED", true, static_cast<uint32_t>(E_ACCESSDENIED), "connect"},
    {"fault blanket root\\cimv2 hr=E_FAIL", true, static_cast<uint32_t>(E_FAIL), "blanket"},
    {"fault execquery Win32_OperatingSystem hr=WBEM_E_FAILED", true, WBEM_E_FAILED, "execquery"},
    {"fault clientsecurity Win32_OperatingSystem hr=E_NOINTERFACE", true, static_cast<uint32_t>(E_NOINTERFACE),
     "clientsecurity"},
    {"fault clientsecurity KVT_ACPI hr=E_NOINTERFACE", true, static_cast<uint32_t>(E_NOINTERFACE), "clientsecurity"},
    {"fault setblanket KVT_ACPI hr=E_ACCESSDENIED", true, static_cast<uint32_t>(E_ACCESSDENIED), "setblanket"},
    {"fault next Win32_OperatingSystem hr=0x800706BE", true, static_cast<uint32_t>(0x800706BE), "next"},
    {"fault path Win32_OperatingSystem hr=E_FAIL", true, static_cast<uint32_t>(E_FAIL), "path"},
    {"fault connect hr=E_FAIL at=192.0.2.20", true, static_cast<uint32_t>(E_FAIL), "connect"},
};

INSTANTIATE_TEST_SUITE_P(Steps, ConnectStepFault, ::testing::ValuesIn(kConnectSteps));

class CallStepFault : public SimFixture, public ::testing::WithParamInterface<StepCase> {};

TEST_P(CallStepFault, ReachesTheCallerAtThatStep)
{
    const StepCase& k = GetParam();
    Client c;
    // Here the connection is made first and the fault set afterwards, so only the method call
    // meets it.
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    ASSERT_EQ("ok", Sim(k.fault));
    Ref<IWbemClassObject> out;
    EXPECT_EQ(HR(k.hr), c.CallWithPackage(L"SetValue", L"InPack", L"Id", 0x30, 1, 2, out.Out()));
    EXPECT_EQ(k.step, c.FailedStep());
    // When any of these steps fails, the out object stays empty.
    EXPECT_FALSE(out);
}

// Rows target either the method SetValue or the package class SetValuePackage at getobject and
// spawninstance; the last row has no target and so matches any execmethod.
const StepCase kCallSteps[] = {
    {"fault getmethod SetValue hr=RPC_S_SERVER_UNAVAILABLE", false, static_cast<uint32_t>(0x800706BA), "getmethod"},
    {"fault spawninstance SetValue hr=E_OUTOFMEMORY", false, static_cast<uint32_t>(E_OUTOFMEMORY), "spawninstance"},
    {"fault getobject SetValuePackage hr=WBEM_E_NOT_FOUND", false, WBEM_E_NOT_FOUND, "getobject"},
    {"fault spawninstance SetValuePackage hr=E_FAIL", false, static_cast<uint32_t>(E_FAIL), "spawninstance"},
    {"fault execmethod SetValue hr=RPC_S_CALL_FAILED", false, static_cast<uint32_t>(0x800706BE), "execmethod"},
    {"fault execmethod hr=WBEM_E_FAILED", false, WBEM_E_FAILED, "execmethod"},
};

INSTANTIATE_TEST_SUITE_P(Steps, CallStepFault, ::testing::ValuesIn(kCallSteps));

TEST_F(FaultTest, FailedExecutionLeavesTheModelUntouched)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    ASSERT_EQ("ok", Sim("fault execmethod SetDIO hr=RPC_S_CALL_FAILED"));
    Ref<IWbemClassObject> out;
    EXPECT_EQ(HR(0x800706BE), c.Call(L"SetDIO", L"InData", 0x1FFFFFF, out.Out()));
    // The failed call left the outputs at their start value with no write counted.
    EXPECT_NE(std::string::npos, Sim("get dio").find("outputs=0x0000000F writes=0"));
    EXPECT_EQ(S_OK, c.Beep()) << "other methods are not affected";
}

TEST_F(FaultTest, AfterAndTimesCountMatchingCalls)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    // after=2 lets two matching calls pass and times=2 fails the next two, so GetValue goes ok,
    // ok, fail, fail, ok, ok.
    ASSERT_EQ("ok", Sim("fault execmethod GetValue hr=E_FAIL after=2 times=2"));
    Ref<IWbemClassObject> out;
    const HRESULT expected[] = {S_OK, S_OK, E_FAIL, E_FAIL, S_OK, S_OK};
    for (size_t k = 0; k < sizeof expected / sizeof expected[0]; ++k) {
        EXPECT_EQ(expected[k], c.Call(L"GetValue", L"ID", 0x10, out.Out())) << "call " << k;
        // SetDIO never matches the GetValue fault, so it always succeeds and is not counted: the
        // fault list shows 6 seen and 2 fired.
        EXPECT_EQ(S_OK, c.Call(L"SetDIO", L"InData", 0, out.Out())) << "other target, call " << k;
    }
    EXPECT_NE(std::string::npos, Sim("faults").find("seen=6 fired=2"));
}

TEST_F(FaultTest, MachineScopedFaultSparesTheOthers)
{
    // Only the remote machine is faulted: the local call goes through while both the remote board
    // method and the remote operating-system method fail.
    ASSERT_EQ("ok", Sim("fault execmethod hr=RPC_S_SERVER_UNAVAILABLE at=192.0.2.20"));
    Client local, remote;
    ASSERT_EQ(S_OK, local.Connect()) << local.FailedStep();
    ASSERT_EQ(S_OK, remote.Connect(kRemote, kRemoteUser, kRemotePassword)) << remote.FailedStep();
    Ref<IWbemClassObject> out;
    EXPECT_EQ(S_OK, local.Call(L"GetValue", L"ID", 0x10, out.Out()));
    EXPECT_EQ(HR(0x800706BA), remote.Call(L"GetValue", L"ID", 0x10, out.Out()));
    EXPECT_EQ(HR(0x800706BA), remote.OsMethod(L"shutdown"));
}

TEST_F(FaultTest, NoOutParameters)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    // With times=1 only the first call succeeds without an out object; the second gets one again.
    ASSERT_EQ("ok", Sim("fault execmethod GetValue mode=noout times=1"));
    Ref<IWbemClassObject> out;
    EXPECT_EQ(S_OK, c.Call(L"GetValue", L"ID", 0x10, out.Out()));
    EXPECT_FALSE(out);
    EXPECT_EQ(S_OK, c.Call(L"GetValue", L"ID", 0x10, out.Out()));
    EXPECT_TRUE(out);
}

// The board takes the call; its caller sees only the failure.
TEST_F(FaultTest, AppliedCallFailsAfterTakingEffect)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    // mode=applied lets the board carry out the call and then fails it: the watchdog runs with
    // timeout 20 and the outputs become 5 with one write, yet the caller sees only the error and
    // no out object.
    ASSERT_EQ("ok", Sim("fault execmethod SetWDT hr=RPC_S_CALL_FAILED mode=applied times=1"));
    ASSERT_EQ("ok", Sim("fault execmethod SetDIO hr=WBEM_E_FAILED mode=applied times=1"));
    Ref<IWbemClassObject> out;
    EXPECT_EQ(HR(0x800706BE), c.CallWithPackage(L"SetWDT", L"Pack", L"ID", 0, 20, 1, out.Out()));
    EXPECT_FALSE(out);
    EXPECT_NE(std::string::npos, Sim("get wdt").find("running=yes timeout=20 unit=1 starts=1"));
    EXPECT_EQ(HR(WBEM_E_FAILED), c.Call(L"SetDIO", L"InData", 0x1000005, out.Out()));
    EXPECT_FALSE(out);
    EXPECT_NE(std::string::npos, Sim("get dio").find("outputs=0x00000005 writes=1"));
    // The journal records the faulted call with its code and a null result.
    EXPECT_EQ("1", Sim("journal count step=execmethod target=SetWDT hr=0x800706BE result=null"));

    // The next call answers as usual.
    EXPECT_EQ(S_OK, c.CallWithPackage(L"SetWDT", L"Pack", L"ID", 0, 0, 0, out.Out()));
    EXPECT_TRUE(out);
    EXPECT_NE(std::string::npos, Sim("get wdt").find("running=no"));
}

TEST_F(FaultTest, OutParametersLackingAProperty)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    // lacking:<name> drops one property, here Value2 from the package inside the out object, later
    // status and pack from the out object itself; the rest stay, as Value1 = 45 shows.
    ASSERT_EQ("ok", Sim("fault execmethod GetValue mode=lacking:Value2"));
    Ref<IWbemClassObject> out, pack;
    ASSERT_EQ(S_OK, c.Call(L"GetValue", L"ID", 0x10, out.Out()));
    *pack.Out() = GetPack(out.Get());
    VARIANT v;
    EXPECT_EQ(HR(WBEM_E_NOT_FOUND), GetProp(pack.Get(), L"Value2", &v));
    EXPECT_EQ(45, GetInt(pack.Get(), L"Value1"));

    ASSERT_EQ("ok", Sim("fault execmethod SetWDT mode=lacking:status"));
    ASSERT_EQ(S_OK, c.CallWithPackage(L"SetWDT", L"Pack", L"ID", 2, 0, 0, out.Out()));
    EXPECT_EQ(HR(WBEM_E_NOT_FOUND), GetProp(out.Get(), L"status", &v));

    ASSERT_EQ("ok", Sim("fault execmethod SetDIO mode=lacking:pack"));
    ASSERT_EQ(S_OK, c.Call(L"SetDIO", L"InData", 0, out.Out()));
    EXPECT_EQ(HR(WBEM_E_NOT_FOUND), GetProp(out.Get(), L"pack", &v));
}

TEST_F(FaultTest, PackThatIsNoObject)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    // packnotobject puts an integer where the pack object belongs, so a reader expecting an object
    // finds VT_I4.
    ASSERT_EQ("ok", Sim("fault execmethod GetObjectID mode=packnotobject"));
    Ref<IWbemClassObject> out;
    ASSERT_EQ(S_OK, c.Call(L"GetObjectID", L"ID", 0, out.Out()));
    VARIANT v;
    ASSERT_EQ(S_OK, GetProp(out.Get(), L"pack", &v));
    EXPECT_EQ(VT_I4, V_VT(&v));
}

TEST_F(FaultTest, BadFaultCommandsAreRefused)
{
    // Refused: no step, an unknown code or mode, lacking without a property, S_OK, applied without
    // a failure code, and applied on getmethod; WBEM_S_FALSE on next is accepted.
    EXPECT_EQ(0u, Sim("fault").find("error:"));
    EXPECT_EQ(0u, Sim("fault execmethod").find("error:"));
    EXPECT_EQ(0u, Sim("fault execmethod hr=NOT_A_CODE").find("error:"));
    EXPECT_EQ(0u, Sim("fault execmethod mode=sideways").find("error:"));
    EXPECT_EQ(0u, Sim("fault execmethod mode=lacking").find("error:"));
    EXPECT_EQ(0u, Sim("fault execmethod hr=S_OK").find("error:"));
    EXPECT_EQ(0u, Sim("fault execmethod mode=applied").find("error:"));
    EXPECT_EQ(0u, Sim("fault execmethod hr=S_OK mode=applied").find("error:"));
    EXPECT_EQ(0u, Sim("fault getmethod hr=E_FAIL mode=applied").find("error:"));
    EXPECT_EQ("ok", Sim("fault next hr=WBEM_S_FALSE"));
    EXPECT_EQ("ok", Sim("faults clear"));
    EXPECT_EQ("", Sim("faults"));
}

TEST_F(FaultTest, HoldMakesARaceDeterministic)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    // hold stops the next matching call inside its step until release; wait-held answers "held"
    // once a call is held, or "timeout".
    ASSERT_EQ("ok", Sim("hold execmethod GetValue"));
    HRESULT held = E_PENDING;
    int32_t value = 0;
    std::thread worker([&] {
        Ref<IWbemClassObject> out;
        held = c.Call(L"GetValue", L"ID", 0x10, out.Out());
        value = ReadPack(out.Get()).value1;
    });
    ASSERT_EQ("held", Sim("wait-held execmethod GetValue 10000"));
    // While the worker is held inside ExecMethod the board changes and other calls go on.
    EXPECT_EQ("0", Sim("journal count step=execmethod target=GetValue"));
    ASSERT_EQ("ok", Sim("board temp 0x10 value=77"));
    Ref<IWbemClassObject> out;
    EXPECT_EQ(S_OK, c.Call(L"SetDIO", L"InData", 0, out.Out()));
    // release answers how many holds it ended.
    EXPECT_EQ("1", Sim("release execmethod"));
    worker.join();
    EXPECT_EQ(S_OK, held);
    EXPECT_EQ(77, value);
    EXPECT_EQ("1", Sim("journal count step=execmethod target=GetValue"));
}

TEST_F(FaultTest, HoldThatNobodyReachesTimesOutAndCanBeCancelled)
{
    ASSERT_EQ("ok", Sim("hold next KVT_ACPI"));
    // No client reaches the hold, so waiting times out; release still ends that one hold, and a
    // later connect passes the next step freely.
    EXPECT_EQ("timeout", Sim("wait-held next 20"));
    EXPECT_EQ("1", Sim("release next"));
    Client c;
    EXPECT_EQ(S_OK, c.Connect()) << "a cancelled hold holds nothing";
}

TEST_F(FaultTest, ResetLetsAHeldCallGo)
{
    ASSERT_EQ("ok", Sim("hold next KVT_ACPI"));
    HRESULT result = E_PENDING;
    std::thread worker([&] {
        Client c;
        result = c.Connect();
    });
    ASSERT_EQ("held", Sim("wait-held next 10000"));
    // reset lets the held connect go on, and it succeeds.
    ASSERT_EQ("ok", Sim("reset"));
    worker.join();
    EXPECT_EQ(S_OK, result);
}

TEST_F(FaultTest, HeldCallThenFaultDecidesItsResult)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    ASSERT_EQ("ok", Sim("hold spawninstance GetValue"));
    HRESULT result = S_OK;
    std::thread worker([&] {
        Ref<IWbemClassObject> out;
        result = c.Call(L"GetValue", L"ID", 0x10, out.Out());
    });
    ASSERT_EQ("held", Sim("wait-held spawninstance 10000"));
    // The fault is set while the call waits at spawninstance, before it reaches execmethod, so
    // this fault decides its result.
    ASSERT_EQ("ok", Sim("fault execmethod GetValue hr=RPC_S_CALL_FAILED"));
    Sim("release spawninstance GetValue");
    worker.join();
    EXPECT_EQ(HR(0x800706BE), result);
}

}  // namespace
