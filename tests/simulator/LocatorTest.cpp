// The WMI surface: locator, connections, queries, paths and how real WMI answers failures.
#include <windows.h>
#include <wbemidl.h>

#include "SimTestSupport.h"

using namespace SimTest;

namespace {

// Allocates a BSTR for one call and frees it when the holder leaves scope.
struct BstrHolder {
    explicit BstrHolder(const wchar_t* s) : b(SysAllocString(s)) {}
    ~BstrHolder() { SysFreeString(b); }
    BSTR b;
};

class LocatorTest : public SimFixture {};

// Creating the locator through COM must reach the simulator, which journals the creation with
// S_OK.
TEST_F(LocatorTest, CoCreateInstanceOfTheWbemLocatorReachesTheSimulator)
{
    Ref<IWbemLocator> locator;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                     reinterpret_cast<void**>(locator.Out())));
    EXPECT_EQ("1", Sim("journal count step=create hr=0x00000000"));
}

TEST_F(LocatorTest, LocalConnectionFindsTheFirmwareInstancePath)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    // The path names the local machine and the firmware instance. Its backslashes are doubled
    // inside the quoted key value.
    EXPECT_EQ(L"\\\\QORV-LOCAL\\root\\wmi:KVT_ACPI.InstanceName=\"ACPI\\\\PNP0C14\\\\0_0\"", c.AcpiPath());
    // A local connection passes no user and no password.
    EXPECT_EQ("1", Sim("journal count step=connect machine=local resource=ROOT\\WMI user=null password=null"));
}

TEST_F(LocatorTest, RemoteConnectionReachesBothNamespacesWithThePassword)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect(kRemote, kRemoteUser, kRemotePassword)) << c.FailedStep();
    // The remote OS object is addressed in the singleton form, with =@.
    EXPECT_EQ(L"\\\\QORV-REMOTE\\root\\cimv2:Win32_OperatingSystem=@", c.OsPath());
    EXPECT_EQ("1", Sim("journal count step=connect resource=\\\\192.0.2.20\\root\\cimv2 password=Qorv%42pw "
                       "locale=MS_409 authority=ntlmdomain:domain"));
}

// One failing connect: its arguments, the HRESULT expected (stored unsigned and turned back by
// HR), and the step FailedStep must name.
struct ConnectCase {
    const char* name;
    const char* setup;
    const wchar_t* server;
    const wchar_t* user;
    const wchar_t* password;
    uint32_t hr;
    const char* step;
};

class ConnectFailure : public SimFixture, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectFailure, AnswersAsWmiDoes)
{
    const ConnectCase& k = GetParam();
    if (*k.setup) {
        ASSERT_EQ("ok", Sim(k.setup));
    }
    Client c;
    EXPECT_EQ(HR(k.hr), c.Connect(k.server, k.user, k.password));
    EXPECT_EQ(k.step, c.FailedStep());
}

// A wrong password or user is access denied. The three unreachable cases (unknown machine, powered
// off, rebooting) share one code. A missing firmware class gets past connect and fails at
// getobject.
const ConnectCase kConnectCases[] = {
    {"WrongPassword", "", kRemote, kRemoteUser, L"qorv%42pw", static_cast<uint32_t>(E_ACCESSDENIED), "connect"},
    {"WrongUser", "", kRemote, L"admin", kRemotePassword, static_cast<uint32_t>(E_ACCESSDENIED), "connect"},
    {"UnknownMachine", "", L"10.1.2.3", kRemoteUser, kRemotePassword, static_cast<uint32_t>(0x800706BA), "connect"},
    {"MachineOff", "power 192.0.2.20 off", kRemote, kRemoteUser, kRemotePassword, static_cast<uint32_t>(0x800706BA),
     "connect"},
    {"MachineRebooting", "power 192.0.2.20 rebooting", kRemote, kRemoteUser, kRemotePassword,
     static_cast<uint32_t>(0x800706BA), "connect"},
    {"LocalFirmwareClassMissing", "board class absent", L"", L"", L"", WBEM_E_NOT_FOUND, "getobject"},
    {"RemoteFirmwareClassMissing", "board class absent at=192.0.2.20", kRemote, kRemoteUser, kRemotePassword,
     WBEM_E_NOT_FOUND, "getobject"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConnectFailure, ::testing::ValuesIn(kConnectCases),
                         [](const ::testing::TestParamInfo<ConnectCase>& i) { return std::string(i.param.name); });

TEST_F(LocatorTest, LocalConnectionWithCredentialsIsRefused)
{
    Ref<IWbemLocator> locator;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                     reinterpret_cast<void**>(locator.Out())));
    BstrHolder ns(L"ROOT\\WMI"), user(L"someone"), pass(L"x");
    Ref<IWbemServices> svc;
    // A local namespace with a user name is refused, as real WMI refuses local credentials.
    EXPECT_EQ(HR(WBEM_E_LOCAL_CREDENTIALS), locator->ConnectServer(ns.b, user.b, pass.b, nullptr, 0, nullptr, nullptr,
                                                                   svc.Out()));
    BstrHolder bad(L"ROOT\\NOSUCH");
    EXPECT_EQ(HR(WBEM_E_INVALID_NAMESPACE),
              locator->ConnectServer(bad.b, nullptr, nullptr, nullptr, 0, nullptr, nullptr, svc.Out()));
    // Both calls fail, so svc stays empty.
    EXPECT_FALSE(svc);
}

TEST_F(LocatorTest, ConnectServerTakesPlainWideStringsForBstrs)
{
    Ref<IWbemLocator> locator;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                     reinterpret_cast<void**>(locator.Out())));
    // Fixed character arrays, as the identity copies are: no BSTR length prefix before them.
    struct Text {
        // A nonzero word where a BSTR length prefix would sit, so any length read from it would be
        // wrong.
        uint32_t junk = 0x7FFF7FFFu;
        // Zero-filled, so each copied string stays terminated.
        wchar_t text[514] = {};
    } resource, user, password;
    wcscpy(resource.text, L"\\\\192.0.2.20\\root\\wmi");
    wcscpy(user.text, kRemoteUser);
    wcscpy(password.text, kRemotePassword);
    Ref<IWbemServices> svc;
    EXPECT_EQ(S_OK, locator->ConnectServer(resource.text, user.text, password.text, nullptr, 0, nullptr, nullptr,
                                           svc.Out()));
    // The journal sees the full names, read up to their terminators.
    EXPECT_EQ("1", Sim("journal count step=connect user=operator password=Qorv%42pw"));
}

TEST_F(LocatorTest, RemoteCallsNeedTheIdentityOnTheProxy)
{
    Ref<IWbemLocator> locator;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                     reinterpret_cast<void**>(locator.Out())));
    BstrHolder ns(L"\\\\192.0.2.20\\root\\wmi"), user(kRemoteUser), pass(kRemotePassword), cls(L"KVT_ACPI");
    Ref<IWbemServices> svc;
    ASSERT_EQ(S_OK, locator->ConnectServer(ns.b, user.b, pass.b, nullptr, 0, nullptr, nullptr, svc.Out()));
    Ref<IWbemClassObject> obj;
    // Without a blanket the services proxy carries no identity, and GetObject is denied even
    // though ConnectServer took the password.
    EXPECT_EQ(E_ACCESSDENIED, svc->GetObject(cls.b, 0, nullptr, obj.Out(), nullptr));

    Identity wrong;
    wrong.user = kRemoteUser;
    wrong.password = L"nope";
    wrong.Fill();
    // A blanket with the wrong password still fails.
    ASSERT_EQ(S_OK, CoSetProxyBlanket(svc.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_DEFAULT, nullptr,
                                      RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, &wrong.ident, EOAC_NONE));
    EXPECT_EQ(E_ACCESSDENIED, svc->GetObject(cls.b, 0, nullptr, obj.Out(), nullptr));

    Identity right;
    right.user = kRemoteUser;
    right.password = kRemotePassword;
    right.Fill();
    ASSERT_EQ(S_OK, CoSetProxyBlanket(svc.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_DEFAULT, nullptr,
                                      RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, &right.ident, EOAC_NONE));
    // The correct identity on the proxy lets GetObject through.
    EXPECT_EQ(S_OK, svc->GetObject(cls.b, 0, nullptr, obj.Out(), nullptr));

    Ref<IWbemServices> lax;
    // With strict-blanket off on that machine, the password given to ConnectServer is enough
    // without CoSetProxyBlanket.
    ASSERT_EQ("ok", Sim("machine 192.0.2.20 strict-blanket=off"));
    ASSERT_EQ(S_OK, locator->ConnectServer(ns.b, user.b, pass.b, nullptr, 0, nullptr, nullptr, lax.Out()));
    EXPECT_EQ(S_OK, lax->GetObject(cls.b, 0, nullptr, obj.Out(), nullptr));
}

TEST_F(LocatorTest, NamesCompareWithoutCase)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    // Class, method, parameter and property names all match without regard to case: kvt_acpi,
    // getvalue, id and VALUE1 here.
    BstrHolder cls(L"kvt_acpi");
    Ref<IWbemClassObject> obj;
    EXPECT_EQ(S_OK, c.Wmi()->GetObject(cls.b, 0, nullptr, obj.Out(), nullptr));
    Ref<IWbemClassObject> out;
    ASSERT_EQ(S_OK, c.Call(L"getvalue", L"id", 0x11, out.Out()));
    Ref<IWbemClassObject> pack;
    *pack.Out() = GetPack(out.Get());
    // 38 is the default reading of temperature 0x11, as FailedReading also shows.
    EXPECT_EQ(38, GetInt(pack.Get(), L"VALUE1"));
    EXPECT_EQ(0, GetInt(pack.Get(), L"Status"));
}

TEST_F(LocatorTest, ValuesTravelAsVtI4AndPackAsEmbeddedObject)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    Ref<IWbemClassObject> out;
    ASSERT_EQ(S_OK, c.Call(L"GetValue", L"ID", 0x10, out.Out()));
    VARIANT v;
    // The out-parameter pack is an embedded object, so it comes back as VT_UNKNOWN.
    ASSERT_EQ(S_OK, GetProp(out.Get(), L"pack", &v));
    EXPECT_EQ(VT_UNKNOWN, V_VT(&v));
    // Releases the embedded object reference before v is reused.
    VariantClear(&v);
    Ref<IWbemClassObject> pack;
    *pack.Out() = GetPack(out.Get());
    ASSERT_EQ(S_OK, GetProp(pack.Get(), L"Value1", &v));
    EXPECT_EQ(VT_I4, V_VT(&v));
    VariantClear(&v);
    // An unknown property name is not found.
    EXPECT_EQ(HR(WBEM_E_NOT_FOUND), GetProp(pack.Get(), L"NoSuchProperty", &v));
}

TEST_F(LocatorTest, EmptyEnumerationIsFalseWithoutObject)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    // The query is valid, but SetValuePackage has no instances.
    BstrHolder wql(L"WQL"), q(L"SELECT * FROM SetValuePackage");
    Ref<IEnumWbemClassObject> en;
    ASSERT_EQ(S_OK, c.Wmi()->ExecQuery(wql.b, q.b, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                       en.Out()));
    IWbemClassObject* obj = reinterpret_cast<IWbemClassObject*>(1);
    // n starts at 7 so that the check proves Next writes 0 when nothing is returned.
    ULONG n = 7;
    // An empty enumeration answers WBEM_S_FALSE rather than an error.
    EXPECT_EQ(HR(WBEM_S_FALSE), en->Next(WBEM_INFINITE, 1, &obj, &n));
    EXPECT_EQ(0u, n);
}

TEST_F(LocatorTest, UnknownClassFailsAtNextOrAtTheQuery)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    BstrHolder wql(L"WQL"), q(L"SELECT * FROM Win32_OperatingSystem");
    Ref<IEnumWbemClassObject> en;
    // Win32_OperatingSystem is not in this namespace. With WBEM_FLAG_RETURN_IMMEDIATELY the query
    // still succeeds, and the failure shows at Next.
    ASSERT_EQ(S_OK, c.Wmi()->ExecQuery(wql.b, q.b, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                       en.Out()));
    IWbemClassObject* obj = nullptr;
    ULONG n = 0;
    EXPECT_EQ(HR(WBEM_E_INVALID_CLASS), en->Next(WBEM_INFINITE, 1, &obj, &n));
    // Without the flags, the same query fails at ExecQuery itself.
    EXPECT_EQ(HR(WBEM_E_INVALID_CLASS), c.Wmi()->ExecQuery(wql.b, q.b, 0, nullptr, en.Out()));
    BstrHolder bad(L"SELECT Name FROM KVT_ACPI WHERE x=1"), sql(L"SQL");
    // A WHERE clause is refused as an invalid query, and the language SQL as an invalid query
    // type.
    EXPECT_EQ(HR(WBEM_E_INVALID_QUERY), c.Wmi()->ExecQuery(wql.b, bad.b, 0, nullptr, en.Out()));
    EXPECT_EQ(HR(WBEM_E_INVALID_QUERY_TYPE), c.Wmi()->ExecQuery(sql.b, q.b, 0, nullptr, en.Out()));
}

TEST_F(LocatorTest, WrongObjectPathIsRefused)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    // An empty path, another instance, the bare class, the right instance in the wrong namespace,
    // and text that is no path.
    const wchar_t* const paths[] = {L"", L"KVT_ACPI.InstanceName=\"ACPI\\\\PNP0C14\\\\9_9\"", L"KVT_ACPI",
                                    L"\\\\QORV-LOCAL\\root\\cimv2:KVT_ACPI.InstanceName=\"ACPI\\\\PNP0C14\\\\0_0\"",
                                    L"not a path"};
    BstrHolder method(L"BIOSBEEP");
    for (const wchar_t* p : paths) {
        BstrHolder path(p);
        // BIOSBEEP takes no input, so null in- and out-parameters are enough to reach the path
        // check. The message gives the path's length to show which one failed.
        EXPECT_EQ(HR(WBEM_E_INVALID_OBJECT_PATH),
                  c.Wmi()->ExecMethod(path.b, method.b, 0, nullptr, nullptr, nullptr, nullptr))
            << "path " << static_cast<int>(wcslen(p));
    }
    // The instance path without server and namespace is accepted.
    BstrHolder relative(L"KVT_ACPI.InstanceName=\"ACPI\\\\PNP0C14\\\\0_0\"");
    EXPECT_EQ(S_OK, c.Wmi()->ExecMethod(relative.b, method.b, 0, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(LocatorTest, PowerOffBreaksOpenConnectionsForGood)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect(kRemote, kRemoteUser, kRemotePassword)) << c.FailedStep();
    ASSERT_EQ("ok", Sim("power 192.0.2.20 off"));
    Ref<IWbemClassObject> out;
    // Once the machine is off, the open connection fails with the unreachable code.
    EXPECT_EQ(HR(0x800706BA), c.Call(L"GetValue", L"ID", 0x10, out.Out()));
    ASSERT_EQ("ok", Sim("power 192.0.2.20 on"));
    // Powering on does not repair it: the old connection stays broken, and only a new Connect
    // succeeds.
    EXPECT_EQ(HR(0x800706BA), c.Call(L"GetValue", L"ID", 0x10, out.Out()));
    Client again;
    EXPECT_EQ(S_OK, again.Connect(kRemote, kRemoteUser, kRemotePassword)) << again.FailedStep();
}

TEST_F(LocatorTest, ShutdownAndRebootActOnTheRemoteMachine)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect(kRemote, kRemoteUser, kRemotePassword)) << c.FailedStep();
    EXPECT_EQ(S_OK, c.OsMethod(L"shutdown"));
    // find returning 0 means the machine state starts with power=off as soon as the call returns.
    EXPECT_EQ(0u, Sim("get machine 192.0.2.20").find("power=off"));
    EXPECT_EQ("1", Sim("journal count step=execmethod method=shutdown namespace=root\\cimv2"));
    ASSERT_EQ("ok", Sim("power 192.0.2.20 on"));
    Client d;
    ASSERT_EQ(S_OK, d.Connect(kRemote, kRemoteUser, kRemotePassword)) << d.FailedStep();
    EXPECT_EQ(S_OK, d.OsMethod(L"Reboot"));
    EXPECT_EQ(0u, Sim("get machine 192.0.2.20").find("power=rebooting"));
    // A rebooting machine is unreachable, so a second call on the same connection fails.
    EXPECT_EQ(HR(0x800706BA), d.OsMethod(L"Reboot"));
}

TEST_F(LocatorTest, AddedMachineWithOwnCredentials)
{
    // The password holds a space and a percent sign, so it is quoted in the command.
    ASSERT_EQ("ok", Sim("machine add 127.0.0.2 user=ops password=\"a b%c\" mac=0011223344AA"));
    Client c;
    // The user name matches without regard to case: OPS against ops.
    EXPECT_EQ(S_OK, c.Connect(L"127.0.0.2", L"OPS", L"a b%c")) << c.FailedStep();
    ASSERT_EQ("ok", Sim("machine remove 127.0.0.2"));
    Ref<IWbemClassObject> out;
    // Removing the machine breaks the open connection with the unreachable code.
    EXPECT_EQ(HR(0x800706BA), c.Call(L"GetValue", L"ID", 0x10, out.Out()));
}

}  // namespace
