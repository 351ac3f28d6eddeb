// The journal shows what the caller sent; released objects are caught.
#include <windows.h>
#include <wbemidl.h>

#include <thread>

#include "SimTestSupport.h"

using namespace SimTest;

namespace {

class JournalTest : public SimFixture {};

TEST_F(JournalTest, PackageSpellingsAndTypesAsSent)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    Ref<IWbemClassObject> out;
    // SetValue spells the package id property Id and SetWDT spells it ID, yet both fill a
    // SetValuePackage instance.
    ASSERT_EQ(S_OK, c.CallWithPackage(L"SetValue", L"InPack", L"Id", 0x34, 50, 0, out.Out()));
    ASSERT_EQ(S_OK, c.CallWithPackage(L"SetWDT", L"Pack", L"ID", 2, 0, 0, out.Out()));
    // Each spelling is journaled once, as sent, with the variant type the client used.
    EXPECT_EQ("1", Sim("journal count step=put object=SetValuePackage name=Id type=VT_I4"));
    EXPECT_EQ("1", Sim("journal count step=put object=SetValuePackage name=ID type=VT_I4"));
    EXPECT_EQ("1", Sim("journal count step=put target=SetValue name=InPack type=VT_UNKNOWN"));
    // The whole call is journaled with the nested package, and Id=52 is the 0x34 sent above.
    EXPECT_EQ("1", Sim("journal count step=execmethod method=SetValue "
                       "in={InPack:VT_UNKNOWN={Id:VT_I4=52,Value1:VT_I4=50,Value2:VT_I4=0}}"));
    EXPECT_EQ("1", Sim("journal count step=execmethod method=SetWDT in={Pack:VT_UNKNOWN={ID:VT_I4=2,*"));
}

TEST_F(JournalTest, PutRecordsTheVariantTypeTheCallerUsed)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    Ref<IWbemClassObject> sig, in, out;
    ASSERT_EQ(S_OK, c.AcpiClass()->GetMethod(L"SetDIO", 0, sig.Out(), nullptr));
    ASSERT_EQ(S_OK, sig->SpawnInstance(0, in.Out()));
    VARIANT v;
    VariantInit(&v);
    // VT_UI4 under the lowercase name inData, not the VT_I4 that the client helpers send.
    V_VT(&v) = VT_UI4;
    V_UI4(&v) = 0x1000001u;
    ASSERT_EQ(S_OK, in->Put(L"inData", 0, &v, 0));
    BSTR path = SysAllocString(c.AcpiPath().c_str());
    BSTR method = SysAllocString(L"SetDIO");
    ASSERT_EQ(S_OK, c.Wmi()->ExecMethod(path, method, 0, nullptr, in.Get(), out.Out(), nullptr));
    SysFreeString(path);
    SysFreeString(method);
    // 16777217 is 0x1000001. The journal keeps the unsigned type and value, and the model still
    // reads bit 24 as a write of output 1.
    EXPECT_EQ("1", Sim("journal count step=put name=inData type=VT_UI4 value=inData:VT_UI4=16777217"));
    EXPECT_EQ("1", Sim("journal count step=execmethod in={inData:VT_UI4=16777217}"));
    EXPECT_NE(std::string::npos, Sim("get dio").find("outputs=0x00000001"));
}

TEST_F(JournalTest, RemoteConnectionRecordsCredentialsAndBlankets)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect(kRemote, kRemoteUser, kRemotePassword)) << c.FailedStep();
    // Two connects, one per namespace: the firmware one and root\cimv2. In the blanket check
    // below, identity-user-length=8 is the remote user name's length in characters.
    EXPECT_EQ("2", Sim("journal count step=connect machine=192.0.2.20 user=operator password=Qorv%42pw "
                       "locale=MS_409 flags=0 authority=ntlmdomain:domain context=null"));
    // CoSetProxyBlanket on both services: level CALL, impersonate, the Unicode identity.
    EXPECT_EQ("2", Sim("journal count step=blanket authn-svc=10 authn-level=3 imp-level=3 identity-user=operator "
                       "identity-domain= identity-flags=2 identity-user-length=8 identity-matches=yes"))
        << Sim("journal step=blanket");
    // The enumerators' SetBlanket is aimed at the services proxy.
    EXPECT_EQ("2", Sim("journal count step=setblanket proxy=services authn-level=0 identity-matches=yes"));
    // flags=48 is WBEM_FLAG_FORWARD_ONLY (32) plus WBEM_FLAG_RETURN_IMMEDIATELY (16).
    EXPECT_EQ("1", Sim("journal count step=execquery target=Win32_OperatingSystem language=WQL flags=48"));
}

TEST_F(JournalTest, RecordsTheCallingThreadAndMethodSpelling)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect(kRemote, kRemoteUser, kRemotePassword)) << c.FailedStep();
    DWORD tid = 0;
    // The method runs on a second thread. tid is captured by reference and read only after join,
    // so it is set by then.
    std::thread t([&] {
        tid = GetCurrentThreadId();
        c.OsMethod(L"shutdown");
    });
    t.join();
    // The journal records the calling thread's id and keeps the method spelling as sent: lowercase
    // shutdown matches, and Shutdown finds nothing.
    EXPECT_EQ("1", Sim("journal count step=execmethod method=shutdown thread=" + std::to_string(tid)));
    EXPECT_EQ("0", Sim("journal count step=execmethod method=Shutdown"));
    EXPECT_NE("", Sim("journal dump step=execmethod"));
    // Clearing empties the journal, so an unfiltered count afterwards is zero.
    EXPECT_EQ("ok", Sim("journal clear"));
    EXPECT_EQ("0", Sim("journal count"));
}

TEST_F(JournalTest, CallOnReleasedObjectIsAViolation)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    // A raw pointer rather than Ref, so the test controls each Release itself.
    IWbemClassObject* sig = nullptr;
    ASSERT_EQ(S_OK, c.AcpiClass()->GetMethod(L"GetValue", 0, &sig, nullptr));
    // No references remain, so the object is released.
    EXPECT_EQ(0u, sig->Release());
    IWbemClassObject* in = nullptr;
    // A call on the released object fails as disconnected, leaves the out pointer null and is
    // recorded as a violation.
    EXPECT_EQ(RPC_E_DISCONNECTED, sig->SpawnInstance(0, &in));
    EXPECT_EQ(nullptr, in);
    EXPECT_EQ(0u, sig->Release());
    // Two violations: the SpawnInstance call and the second Release.
    EXPECT_EQ("2", Sim("violations"));
    EXPECT_EQ("1", Sim("journal count step=violation target=IWbemClassObject::SpawnInstance"));
}

TEST_F(JournalTest, FailingConnectLeaksNothing)
{
    // The count of simulator objects alive before any client exists.
    const long before = SimNumber("live-objects");
    {
        Client ok;
        ASSERT_EQ(S_OK, ok.Connect(kRemote, kRemoteUser, kRemotePassword)) << ok.FailedStep();
        EXPECT_GT(SimNumber("live-objects"), before);
    }
    // Leaving the scope destroys the client, and every object it took must be released again.
    EXPECT_EQ(before, SimNumber("live-objects"));
    // The next SetBlanket on KVT_ACPI fails with E_FAIL, so Connect fails partway. The count
    // afterwards shows that the partial work was released too.
    ASSERT_EQ("ok", Sim("fault setblanket KVT_ACPI hr=E_FAIL"));
    {
        Client failing;
        EXPECT_EQ(E_FAIL, failing.Connect(kRemote, kRemoteUser, kRemotePassword));
    }
    EXPECT_EQ(before, SimNumber("live-objects"));
    EXPECT_EQ("0", Sim("violations"));
}

}  // namespace
