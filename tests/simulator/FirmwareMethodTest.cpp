// What each firmware method does to the board model, through the WMI calls the system makes.
#include <windows.h>
#include <wbemidl.h>

#include <string>

#include "SimTestSupport.h"

using namespace SimTest;

namespace {

// Fixture for every firmware test here: the helpers wrap the two call shapes the firmware methods
// use and share one connected client.
class FirmwareTest : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        // The base SetUp runs before the connect, so the client connects to whatever SimFixture
        // prepared. ASSERT stops the test when Connect fails, and the message names the failing
        // step.
        ASSERT_EQ(S_OK, m_client.Connect()) << m_client.FailedStep();
    }
    // Calls a method whose only input is one int32 parameter, named by in, and returns the fields
    // of the pack it answers with.
    PackValues CallPack(const wchar_t* method, const wchar_t* in, int32_t value)
    {
        Ref<IWbemClassObject> out;
        EXPECT_EQ(S_OK, m_client.Call(method, in, value, out.Out())) << m_client.FailedStep();
        return ReadPack(out.Get());
    }
    // Calls a method whose input is one embedded package holding an id and two values under the
    // given names, and returns the package's status. The unsigned arguments are cast because
    // values travel as VT_I4.
    int32_t CallStatus(const wchar_t* method, const wchar_t* pack, const wchar_t* idName, uint32_t id, uint32_t v1,
                       uint32_t v2)
    {
        Ref<IWbemClassObject> out;
        EXPECT_EQ(S_OK, m_client.CallWithPackage(method, pack, idName, static_cast<int32_t>(id),
                                                 static_cast<int32_t>(v1), static_cast<int32_t>(v2), out.Out()))
            << m_client.FailedStep();
        return GetInt(out.Get(), L"status");
    }
    // The one connection used by both helpers and by the test bodies. FailedStep on it tells which
    // step of a call failed.
    Client m_client;
};

// One GetValue or SetDIO case: an optional simulator command run first, the int32 input, and the
// value1, value2 and status the returned pack must hold.
struct ValueCase {
    const char* name;
    const char* setup;
    const wchar_t* method;
    // For GetValue, the object id. For SetDIO, bit 24 asks for a write and the low bits carry the
    // output lines, as the DIO rows show.
    uint32_t in;
    uint32_t value1, value2;
    // Zero on success, and -1 for an unknown object or an absent device. Other values come
    // straight from the model, as FailedReading shows with 5.
    int32_t status;
};

class ValueMethods : public FirmwareTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueMethods, FillThePack)
{
    const ValueCase& k = GetParam();
    // An empty setup string keeps the default board. Otherwise the command must answer "ok", or
    // the case stops.
    if (*k.setup) {
        ASSERT_EQ("ok", Sim(k.setup));
    }
    // SetDIO names its input InData, while every other method here uses ID.
    const PackValues p = CallPack(k.method, wcscmp(k.method, L"SetDIO") == 0 ? L"InData" : L"ID", static_cast<int32_t>(k.in));
    // The values are compared as unsigned so that expectations above 0x7FFFFFFF, such as
    // 0xFFB4783C, match the int32 bits in the pack.
    EXPECT_EQ(k.value1, static_cast<uint32_t>(p.value1));
    EXPECT_EQ(k.value2, static_cast<uint32_t>(p.value2));
    EXPECT_EQ(k.status, p.status);
}

// DIO answers put the line count in bits 25 and up, above the line bits. With eight lines, the
// inputs 0xA5 read back as 0xA5 | 0x10000000 = 0x100000A5.
const uint32_t kEight = 8u << 25;
const uint32_t kTwentyFour = 24u << 25;

// The DIO rows trace the write flag. 0xF0 lacks bit 24, so the outputs stay at 0x0F. 0x1FFFFFF
// writes and is cut to the eight lines as 0xFF. 0x1000000 writes zero. With 24 lines, 0x1ABCDEF
// writes 0xABCDEF.
const ValueCase kValueCases[] = {
    {"CpuTemperature", "", L"GetValue", 0x10, 45, 0, 0},
    {"ChipsetAboveItsLimit", "", L"GetValue", 0x12, 97, 0, 0},
    {"NegativeTemperatureByte", "", L"GetValue", 0x13, 250, 0, 0},
    {"FanRpm", "", L"GetValue", 0x20, 2400, 0, 0},
    {"FailedReading", "board temp 0x11 status=5", L"GetValue", 0x11, 38, 0, 5},
    {"UnknownObject", "", L"GetValue", 0x99, 0, 0, -1},
    {"SmartFanEcAutomatic", "", L"GetValue", 0x30, 0x02322D1Eu, 0, 0x00660002},
    {"SmartFanSioManual", "", L"GetValue", 0x31, 0x4B3C2D1Eu, 0xFFB4783Cu, 0x00800004},
    {"SmartFanManualOnly", "board smartfan 0x30 modes=1", L"GetValue", 0x30, 0x02322D1Eu, 0, 0x0066000A},
    {"SmartFanAutoOnly", "board smartfan 0x30 modes=2", L"GetValue", 0x30, 0x02322D1Eu, 0, 0x00660012},
    {"DioReadOnly", "", L"SetDIO", 0, 0xA5 | kEight, 0x0F | kEight, 0},
    {"DioBitsWithoutWriteFlagOnlyRead", "", L"SetDIO", 0xF0, 0xA5 | kEight, 0x0F | kEight, 0},
    {"DioAllHigh", "", L"SetDIO", 0x1FFFFFF, 0xA5 | kEight, 0xFF | kEight, 0},
    {"DioAllLow", "", L"SetDIO", 0x1000000, 0xA5 | kEight, kEight, 0},
    {"DioTwentyFourLines", "board dio in=24 out=24 inputs=0xFFFFFF", L"SetDIO", 0x1ABCDEF, 0xFFFFFF | kTwentyFour,
     0xABCDEF | kTwentyFour, 0},
    {"DioAbsent", "board dio absent", L"SetDIO", 0x1FFFFFF, 0, 0, -1},
};

// Names each instance after the case's name field, so a failure reads as
// Cases/ValueMethods.FillThePack/FanRpm.
INSTANTIATE_TEST_SUITE_P(Cases, ValueMethods, ::testing::ValuesIn(kValueCases),
                         [](const ::testing::TestParamInfo<ValueCase>& i) { return std::string(i.param.name); });

TEST_F(FirmwareTest, DioWriteReachesTheModel)
{
    // 0x10000C3 sets bit 24, so the low byte 0xC3 is written and the model counts one write.
    CallPack(L"SetDIO", L"InData", 0x10000C3);
    EXPECT_NE(std::string::npos, Sim("get dio").find("outputs=0x000000C3 writes=1"));
}

TEST_F(FirmwareTest, GetObjectIdListsTheKind)
{
    Ref<IWbemClassObject> out, pack;
    // The int32 input selects a group of objects: 0 lists the four temperature ids, 5 lists the
    // two smart fans, and 3 lists nothing.
    ASSERT_EQ(S_OK, m_client.Call(L"GetObjectID", L"ID", 0, out.Out()));
    *pack.Out() = GetPack(out.Get());
    // IDNum, ID and IDName are parallel answers, with four entries each for group 0.
    EXPECT_EQ(4, GetInt(pack.Get(), L"IDNum"));
    EXPECT_EQ((std::vector<int32_t>{0x10, 0x11, 0x12, 0x13}), GetInts(pack.Get(), L"ID"));
    const std::vector<std::wstring> names = GetStrings(pack.Get(), L"IDName");
    ASSERT_EQ(4u, names.size());
    EXPECT_EQ(L"CPU Temperature", names[0]);

    ASSERT_EQ(S_OK, m_client.Call(L"GetObjectID", L"ID", 5, out.Out()));
    *pack.Out() = GetPack(out.Get());
    EXPECT_EQ((std::vector<int32_t>{0x30, 0x31}), GetInts(pack.Get(), L"ID"));

    ASSERT_EQ(S_OK, m_client.Call(L"GetObjectID", L"ID", 3, out.Out()));
    *pack.Out() = GetPack(out.Get());
    // An empty group still answers, with IDNum zero and an empty ID array rather than an error.
    EXPECT_EQ(0, GetInt(pack.Get(), L"IDNum"));
    EXPECT_TRUE(GetInts(pack.Get(), L"ID").empty());
}

TEST_F(FirmwareTest, GetObjectIdReportsMoreThanTenAndLongNames)
{
    // Twelve fans go past ten entries, one fan name is 300 characters long, and the temperature
    // group's IDNum is forced to 261.
    ASSERT_EQ("ok", Sim("board generate fan 12"));
    ASSERT_EQ("ok", Sim("board fan 0x200 namelen=300"));
    ASSERT_EQ("ok", Sim("board idnum temp 261"));
    Ref<IWbemClassObject> out, pack;
    ASSERT_EQ(S_OK, m_client.Call(L"GetObjectID", L"ID", 1, out.Out()));
    *pack.Out() = GetPack(out.Get());
    EXPECT_EQ(12, GetInt(pack.Get(), L"IDNum"));
    EXPECT_EQ(12u, GetInts(pack.Get(), L"ID").size());
    const std::vector<std::wstring> names = GetStrings(pack.Get(), L"IDName");
    ASSERT_EQ(12u, names.size());
    // The long name comes back whole, not cut short.
    EXPECT_EQ(300u, names[0].size());

    ASSERT_EQ(S_OK, m_client.Call(L"GetObjectID", L"ID", 0, out.Out()));
    *pack.Out() = GetPack(out.Get());
    // IDNum is reported as the model holds it: 261 here, while the ID array still has the four
    // temperature ids. A caller cannot take IDNum as the array length.
    EXPECT_EQ(261, GetInt(pack.Get(), L"IDNum"));
    EXPECT_EQ(4u, GetInts(pack.Get(), L"ID").size());
}

TEST_F(FirmwareTest, GetObjectIdInfoGivesSevenWordsAndStatus)
{
    Ref<IWbemClassObject> out, pack;
    // Object 0x12 answers its seven info words with status 0.
    ASSERT_EQ(S_OK, m_client.Call(L"GetObjectIDInfo", L"ID", 0x12, out.Out()));
    *pack.Out() = GetPack(out.Get());
    EXPECT_EQ((std::vector<int32_t>{0, 85, 0, 1, 1, 2, 3}), GetInts(pack.Get(), L"info"));
    EXPECT_EQ(0, GetInt(pack.Get(), L"Status"));

    // The info words and the info status of fan 0x21 are set in the model, and both come back
    // unchanged. The unknown id 0x77 answers status -1.
    ASSERT_EQ("ok", Sim("board fan 0x21 info=9,8,7,6,5,4,3 infostatus=0x10"));
    ASSERT_EQ(S_OK, m_client.Call(L"GetObjectIDInfo", L"ID", 0x21, out.Out()));
    *pack.Out() = GetPack(out.Get());
    EXPECT_EQ((std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3}), GetInts(pack.Get(), L"info"));
    EXPECT_EQ(0x10, GetInt(pack.Get(), L"Status"));

    ASSERT_EQ(S_OK, m_client.Call(L"GetObjectIDInfo", L"ID", 0x77, out.Out()));
    *pack.Out() = GetPack(out.Get());
    EXPECT_EQ(-1, GetInt(pack.Get(), L"Status"));
}

// One SetValue or SetWDT case: the setup command, the id and two values sent in the package, the
// status expected back, and a simulator query whose answer must contain expectedInState.
struct PackageCase {
    const char* name;
    const char* setup;
    bool watchdog;   // "SetWDT" with "Pack"/"ID"; else "SetValue" with "InPack"/"Id"
    uint32_t id, value1, value2;
    int32_t status;
    // expectedInState is only a substring of this query's answer, so each case checks just the
    // fields it names.
    const char* getCommand;
    const char* expectedInState;
};

class PackageMethods : public FirmwareTest, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(PackageMethods, ChangeTheModelAndAnswerStatus)
{
    const PackageCase& k = GetParam();
    if (*k.setup) {
        ASSERT_EQ("ok", Sim(k.setup));
    }
    // The two methods differ only in their names: the method, the package parameter and the
    // spelling of the id property.
    const int32_t status = k.watchdog ? CallStatus(L"SetWDT", L"Pack", L"ID", k.id, k.value1, k.value2)
                                      : CallStatus(L"SetValue", L"InPack", L"Id", k.id, k.value1, k.value2);
    EXPECT_EQ(k.status, status);
    const std::string state = Sim(k.getCommand);
    EXPECT_NE(std::string::npos, state.find(k.expectedInState)) << state;
}

// Smart fan rows. Id 0x34 sets the mode of fan 0x30, and the value 50 ends as duty=128. Ids 0x30
// and 0x31 write curves. Status 2 marks a mode the fan does not support, and status 3 a duty above
// 100. A refused call leaves the model as it was: SetValueOnTemperatureSensor keeps value1 at
// 0x2D, the 45 that GetValue reads.
const PackageCase kPackageCases[] = {
    {"SmartFanToManual", "", false, 0x34, 50, 0, 0, "get object 0x30", "mode=manual modes=0 duty=128"},
    {"SmartFanSioCurve", "", false, 0x31, 0x50403020, 0x64503C28, 0, "get object 0x31",
     "value1=0x50403020 value2=0x64503C28"},
    {"SmartFanSioCurveIsAutomatic", "", false, 0x31, 1, 2, 0, "get object 0x31", "mode=auto"},
    {"SmartFanEcCurveIgnoresValue2", "", false, 0x30, 0x01020304, 0x55, 0, "get object 0x30",
     "value1=0x01020304 value2=0x00000000"},
    {"SmartFanAutoOnlyRefusesManual", "board smartfan 0x30 modes=2", false, 0x34, 40, 0, 2, "get object 0x30",
     "mode=auto"},
    {"SmartFanManualOnlyRefusesCurve", "board smartfan 0x31 modes=1", false, 0x31, 1, 2, 2, "get object 0x31",
     "value1=0x4B3C2D1E"},
    {"SmartFanDutyAbove100", "", false, 0x34, 101, 0, 3, "get object 0x30", "mode=auto"},
    {"SetValueOnTemperatureSensor", "", false, 0x10, 1, 0, -1, "get object 0x10", "value1=0x0000002D"},
    {"WatchdogQueryAnswersMaximum", "", true, 2, 0, 0, 255, "get wdt", "running=no"},
    {"WatchdogQueryWithoutMaximum", "board wdt max=0", true, 2, 0, 0, 0, "get wdt", "max=0"},
    {"WatchdogAbsent", "board wdt absent", true, 2, 0, 0, -1, "get wdt", "present=no"},
    {"WatchdogAbsentRefusesStart", "board wdt absent", true, 0, 10, 0, -1, "get wdt", "running=no"},
    {"WatchdogStart", "", true, 0, 10, 1, 0, "get wdt", "running=yes timeout=10 unit=1 starts=1"},
    {"WatchdogAboveMaximum", "", true, 0, 256, 0, 1, "get wdt", "running=no"},
    {"WatchdogStop", "", true, 0, 0, 0, 0, "get wdt", "stops=1"},
    {"WatchdogReload", "", true, 1, 10, 0, 0, "get wdt", "reloads=1"},
    {"WatchdogUnknownCommand", "", true, 7, 0, 0, 1, "get wdt", "starts=0"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PackageMethods, ::testing::ValuesIn(kPackageCases),
                         [](const ::testing::TestParamInfo<PackageCase>& i) { return std::string(i.param.name); });

TEST_F(FirmwareTest, WatchdogExpiresUnlessReloaded)
{
    // Command 0 starts the timer with value1 as the timeout and value2 as the unit, here 0.
    // Command 1 reloads. The PackageMethods rows add that command 2 answers the maximum as status,
    // a timeout of 0 stops, and 256 or an unknown command answers 1.
    ASSERT_EQ(0, CallStatus(L"SetWDT", L"Pack", L"ID", 0, 10, 0));
    ASSERT_EQ("ok", Sim("board wdt elapse=9"));
    ASSERT_EQ(0, CallStatus(L"SetWDT", L"Pack", L"ID", 1, 10, 0));
    // Eighteen units have passed since the start but only nine since the reload, so the 10-unit
    // timeout has not run out.
    ASSERT_EQ("ok", Sim("board wdt elapse=9"));
    EXPECT_NE(std::string::npos, Sim("get wdt").find("running=yes")) << "the reload restarted the countdown";
    // Two more units make eleven since the reload, past ten. The timer stops and counts one
    // expiry, and the start, reload and timeout stay recorded.
    ASSERT_EQ("ok", Sim("board wdt elapse=2"));
    EXPECT_NE(std::string::npos, Sim("get wdt").find("running=no timeout=10 unit=0 starts=1 stops=0 reloads=1 expiries=1"));

    ASSERT_EQ(0, CallStatus(L"SetWDT", L"Pack", L"ID", 0, 1, 1));
    // With unit 1, a timeout of 1 is one minute, so 59 elapsed units leave it running.
    ASSERT_EQ("ok", Sim("board wdt elapse=59"));
    EXPECT_NE(std::string::npos, Sim("get wdt").find("running=yes")) << "unit 1 counts minutes";
}

TEST_F(FirmwareTest, BeeperCountsAndCanBeAbsent)
{
    EXPECT_EQ(S_OK, m_client.Beep());
    EXPECT_EQ(S_OK, m_client.Beep());
    // Each Beep is counted in the model, so two calls read back as beeps=2.
    EXPECT_EQ("present=yes beeps=2", Sim("get beeper"));
    ASSERT_EQ("ok", Sim("board beeper absent"));
    // Once the beeper is absent, the call fails as an unknown method and the class no longer lists
    // BIOSBEEP.
    EXPECT_EQ(HR(WBEM_E_INVALID_METHOD), m_client.Beep());
    Ref<IWbemClassObject> sig;
    EXPECT_EQ(HR(WBEM_E_NOT_FOUND), m_client.AcpiClass()->GetMethod(L"BIOSBEEP", 0, sig.Out(), nullptr));
}

TEST_F(FirmwareTest, AbsentMethodAndPackageClass)
{
    ASSERT_EQ("ok", Sim("board method SetDIO absent"));
    Ref<IWbemClassObject> out;
    // With SetDIO removed from the class, the call fails at the method lookup and FailedStep names
    // that step.
    EXPECT_EQ(HR(WBEM_E_NOT_FOUND), m_client.Call(L"SetDIO", L"InData", 0, out.Out()));
    EXPECT_EQ("getmethod", m_client.FailedStep());
    ASSERT_EQ("ok", Sim("board package absent"));
    // With the package class removed, CallWithPackage fails when it fetches that class, so the
    // step is getobject.
    EXPECT_EQ(HR(WBEM_E_NOT_FOUND), m_client.CallWithPackage(L"SetWDT", L"Pack", L"ID", 2, 0, 0, out.Out()));
    EXPECT_EQ("getobject", m_client.FailedStep());
}

TEST_F(FirmwareTest, PutChecksNamesAndTypes)
{
    Ref<IWbemClassObject> sig, in;
    // Builds the in-parameters by hand to reach Put directly: the GetValue signature object spawns
    // the input instance.
    ASSERT_EQ(S_OK, m_client.AcpiClass()->GetMethod(L"GetValue", 0, sig.Out(), nullptr));
    ASSERT_EQ(S_OK, sig->SpawnInstance(0, in.Out()));
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = 1;
    // A property name that is not in the signature is refused as not found.
    EXPECT_EQ(HR(WBEM_E_NOT_FOUND), in->Put(L"Ident", 0, &v, 0));
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(L"16");
    // A string for the int32 ID property is a type mismatch and is not converted.
    EXPECT_EQ(HR(WBEM_E_TYPE_MISMATCH), in->Put(L"ID", 0, &v, 0));
    // Frees the BSTR allocated above.
    VariantClear(&v);
    Ref<IWbemClassObject> instance;
    // Spawning from an instance rather than from a class is an invalid operation.
    EXPECT_EQ(HR(WBEM_E_INVALID_OPERATION), in->SpawnInstance(0, instance.Out()));
}

}  // namespace
