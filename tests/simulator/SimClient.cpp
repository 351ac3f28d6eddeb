/*
 * Implements the test WMI client and its property readers. Connect builds the chain in a fixed
 * order (locator, namespaces, proxy security, the ACPI class object, then instance paths found by
 * query), and every later call relies on the services, class and paths it stores. Each step's
 * HRESULT passes through Step, which keeps the first failing step's name in m_step until the next
 * Connect or Call clears it. The free readers turn missing or mistyped values into INT32_MIN, null
 * or empty vectors.
 */
#include "SimClient.h"

#include <cstdlib>

#include "SimApi.h"

namespace SimTest {

namespace {

// Owns a BSTR built with an explicit length, so the whole std::wstring is copied; a temporary
// passed straight into a call lives until the end of that full expression, which covers the call.
class Bstr {
public:
    explicit Bstr(const std::wstring& s) : m_b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~Bstr() { SysFreeString(m_b); }
    operator BSTR() const { return m_b; }

private:
    BSTR m_b;
};

}  // namespace

std::string Sim(const std::string& command) { return QorvSim::Command(command); }

// Base 0 lets strtol accept decimal, 0x hex and octal; an answer that is not a number gives 0.
long SimNumber(const std::string& command) { return std::strtol(Sim(command).c_str(), nullptr, 0); }

// COAUTHIDENTITY holds raw pointers into user and password, so Fill must run again after either
// string changes, as Connect does.
void Identity::Fill()
{
    ident = COAUTHIDENTITY{};
    ident.User = reinterpret_cast<USHORT*>(const_cast<wchar_t*>(user.c_str()));
    ident.UserLength = static_cast<ULONG>(user.size());
    ident.Domain = reinterpret_cast<USHORT*>(const_cast<wchar_t*>(L""));
    ident.DomainLength = 0;
    ident.Password = reinterpret_cast<USHORT*>(const_cast<wchar_t*>(password.c_str()));
    ident.PasswordLength = static_cast<ULONG>(password.size());
    ident.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
}

// Only the first failing step is named; later failures pass their HRESULT through and leave m_step
// as it is.
HRESULT Client::Step(const char* name, HRESULT hr)
{
    if (FAILED(hr) && m_step.empty())
        m_step = name;
    return hr;
}

HRESULT Client::FindInstance(IWbemServices* services, const wchar_t* query, std::wstring* path)
{
    Ref<IEnumWbemClassObject> en;
    HRESULT hr = Step("execquery", services->ExecQuery(Bstr(L"WQL"), Bstr(query),
                                                       WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                                       en.Out()));
    if (FAILED(hr))
        return hr;
    // The enumerator is a proxy of its own, so on a remote connection it needs its own security
    // blanket with the same identity before Next is called.
    if (m_remote) {
        Ref<IClientSecurity> sec;
        hr = Step("clientsecurity", en->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(sec.Out())));
        if (FAILED(hr))
            return hr;
        hr = Step("setblanket", sec->SetBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_DEFAULT, nullptr,
                                                RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE, &m_id.ident,
                                                EOAC_NONE));
        if (FAILED(hr))
            return hr;
    }
    Ref<IWbemClassObject> obj;
    ULONG n = 0;
    hr = Step("next", en->Next(WBEM_INFINITE, 1, obj.Out(), &n));
    if (FAILED(hr))
        return hr;
    // An empty result returns WBEM_S_FALSE, which FAILED does not catch, so callers must compare
    // against S_OK; FailedStep still names next.
    if (n == 0) {
        m_step = m_step.empty() ? "next" : m_step;
        return WBEM_S_FALSE;
    }
    VARIANT v;
    hr = Step("path", obj->Get(L"__PATH", 0, &v, nullptr, nullptr));
    if (FAILED(hr))
        return hr;
    *path = V_VT(&v) == VT_BSTR ? V_BSTR(&v) : L"";
    VariantClear(&v);
    return S_OK;
}

HRESULT Client::Connect(const std::wstring& server, const std::wstring& user, const std::wstring& password)
{
    m_step.clear();
    // An empty server name selects the local path with no credentials and only the WMI namespace;
    // the remote path also opens cimv2, which OsMethod uses.
    m_remote = !server.empty();
    m_id.user = user;
    m_id.password = password;
    m_id.Fill();
    HRESULT hr = Step("create", CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                                 reinterpret_cast<void**>(m_locator.Out())));
    if (FAILED(hr))
        return hr;
    if (m_remote) {
        hr = Step("connect", m_locator->ConnectServer(Bstr(L"\\\\" + server + L"\\root\\wmi"), Bstr(user),
                                                      Bstr(password), Bstr(L"MS_409"), 0,
                                                      Bstr(L"ntlmdomain:domain"), nullptr, m_wmi.Out()));
        if (SUCCEEDED(hr))
            hr = Step("connect", m_locator->ConnectServer(Bstr(L"\\\\" + server + L"\\root\\cimv2"), Bstr(user),
                                                          Bstr(password), Bstr(L"MS_409"), 0,
                                                          Bstr(L"ntlmdomain:domain"), nullptr, m_cimv2.Out()));
    } else {
        hr = Step("connect", m_locator->ConnectServer(Bstr(L"ROOT\\WMI"), nullptr, nullptr, nullptr, 0, nullptr,
                                                      nullptr, m_wmi.Out()));
    }
    if (FAILED(hr))
        return hr;
    // Remote proxies use call-level authentication with the stored identity; the local proxy keeps
    // the default level and the process identity.
    hr = Step("blanket", CoSetProxyBlanket(m_wmi.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_DEFAULT, nullptr,
                                           m_remote ? RPC_C_AUTHN_LEVEL_CALL : RPC_C_AUTHN_LEVEL_DEFAULT,
                                           RPC_C_IMP_LEVEL_IMPERSONATE, m_remote ? &m_id.ident : nullptr, EOAC_NONE));
    if (SUCCEEDED(hr) && m_remote)
        hr = Step("blanket", CoSetProxyBlanket(m_cimv2.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_DEFAULT, nullptr,
                                               RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, &m_id.ident,
                                               EOAC_NONE));
    if (FAILED(hr))
        return hr;
    hr = Step("getobject", m_wmi->GetObject(Bstr(L"KVT_ACPI"), 0, nullptr, m_class.Out(), nullptr));
    if (FAILED(hr))
        return hr;
    // Only remote connections look up the operating-system instance; locally m_osPath stays empty.
    if (m_remote) {
        hr = FindInstance(m_cimv2.Get(), L"SELECT * FROM Win32_OperatingSystem", &m_osPath);
        if (FAILED(hr))
            return hr;
    }
    return FindInstance(m_wmi.Get(), L"SELECT * FROM KVT_ACPI", &m_acpiPath);
}

HRESULT Client::Call(const wchar_t* method, const wchar_t* inName, int32_t inValue, IWbemClassObject** out)
{
    m_step.clear();
    return Invoke(method, inName, inValue, out, &m_step);
}

// Writes the failed step to a local string and changes no member, which is what lets several
// threads call it on one Client.
HRESULT Client::CallShared(const wchar_t* method, const wchar_t* inName, int32_t inValue, IWbemClassObject** out) const
{
    std::string step;
    return Invoke(method, inName, inValue, out, &step);
}

HRESULT Client::Invoke(const wchar_t* method, const wchar_t* inName, int32_t inValue, IWbemClassObject** out,
                       std::string* failedStep) const
{
    *out = nullptr;
    auto step = [failedStep](const char* name, HRESULT hr) {
        if (FAILED(hr) && failedStep->empty())
            *failedStep = name;
        return hr;
    };
    Ref<IWbemClassObject> sig, in;
    HRESULT hr = step("getmethod", m_class->GetMethod(method, 0, sig.Out(), nullptr));
    if (FAILED(hr))
        return hr;
    hr = step("spawninstance", sig->SpawnInstance(0, in.Out()));
    if (FAILED(hr))
        return hr;
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = inValue;
    hr = step("put", in->Put(inName, 0, &v, 0));
    if (FAILED(hr))
        return hr;
    // The method runs on the instance path stored by Connect, so Connect must have succeeded
    // first.
    return step("execmethod", m_wmi->ExecMethod(Bstr(m_acpiPath), Bstr(method), 0, nullptr, in.Get(), out, nullptr));
}

HRESULT Client::CallWithPackage(const wchar_t* method, const wchar_t* packName, const wchar_t* idName, int32_t id,
                                int32_t v1, int32_t v2, IWbemClassObject** out)
{
    m_step.clear();
    *out = nullptr;
    Ref<IWbemClassObject> sig, in, pkgClass, pkg;
    HRESULT hr = Step("getmethod", m_class->GetMethod(method, 0, sig.Out(), nullptr));
    if (FAILED(hr))
        return hr;
    hr = Step("spawninstance", sig->SpawnInstance(0, in.Out()));
    if (FAILED(hr))
        return hr;
    hr = Step("getobject", m_wmi->GetObject(Bstr(L"SetValuePackage"), 0, nullptr, pkgClass.Out(), nullptr));
    if (FAILED(hr))
        return hr;
    hr = Step("spawninstance", pkgClass->SpawnInstance(0, pkg.Out()));
    if (FAILED(hr))
        return hr;
    const std::pair<const wchar_t*, int32_t> fields[] = {{idName, id}, {L"Value1", v1}, {L"Value2", v2}};
    for (const auto& f : fields) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_I4;
        V_I4(&v) = f.second;
        pkg->Put(f.first, 0, &v, 0);
    }
    VARIANT p;
    VariantInit(&p);
    // The package is embedded as VT_UNKNOWN; p is never cleared, so it takes no reference of its
    // own and pkg keeps ownership.
    V_VT(&p) = VT_UNKNOWN;
    V_UNKNOWN(&p) = pkg.Get();
    hr = Step("put", in->Put(packName, 0, &p, 0));
    if (FAILED(hr))
        return hr;
    return Step("execmethod", m_wmi->ExecMethod(Bstr(m_acpiPath), Bstr(method), 0, nullptr, in.Get(), out, nullptr));
}

HRESULT Client::Beep()
{
    m_step.clear();
    return Step("execmethod", m_wmi->ExecMethod(Bstr(m_acpiPath), Bstr(L"BIOSBEEP"), 0, nullptr, nullptr, nullptr,
                                                nullptr));
}

HRESULT Client::OsMethod(const wchar_t* method)
{
    m_step.clear();
    Ref<IWbemClassObject> out;
    return Step("execmethod", m_cimv2->ExecMethod(Bstr(m_osPath), Bstr(method), 0, nullptr, nullptr, out.Out(),
                                                  nullptr));
}

// VariantInit runs first, so on a null object or a failed Get the variant is VT_EMPTY and the
// callers' type checks fall through.
HRESULT GetProp(IWbemClassObject* obj, const wchar_t* name, VARIANT* v)
{
    VariantInit(v);
    return obj ? obj->Get(name, 0, v, nullptr, nullptr) : E_POINTER;
}

int32_t GetInt(IWbemClassObject* obj, const wchar_t* name)
{
    VARIANT v;
    GetProp(obj, name, &v);
    // INT32_MIN marks a property that is missing or not VT_I4, so a real value of INT32_MIN cannot
    // be told apart from it.
    const int32_t r = V_VT(&v) == VT_I4 ? V_I4(&v) : INT32_MIN;
    VariantClear(&v);
    return r;
}

IWbemClassObject* GetPack(IWbemClassObject* out)
{
    VARIANT v;
    GetProp(out, L"pack", &v);
    IWbemClassObject* pack = nullptr;
    // The result carries its own reference from QueryInterface; VariantClear drops only the
    // variant's, so the caller must release it, as Ref does.
    if (V_VT(&v) == VT_UNKNOWN && V_UNKNOWN(&v))
        V_UNKNOWN(&v)->QueryInterface(IID_IWbemClassObject, reinterpret_cast<void**>(&pack));
    VariantClear(&v);
    return pack;
}

std::vector<int32_t> GetInts(IWbemClassObject* obj, const wchar_t* name)
{
    std::vector<int32_t> r;
    VARIANT v;
    GetProp(obj, name, &v);
    if (V_VT(&v) == (VT_ARRAY | VT_I4)) {
        // hi starts below lo, so if the bounds cannot be read the loop runs zero times and the
        // vector is empty.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(V_ARRAY(&v), 1, &lo);
        SafeArrayGetUBound(V_ARRAY(&v), 1, &hi);
        for (LONG k = lo; k <= hi; ++k) {
            LONG x = 0;
            SafeArrayGetElement(V_ARRAY(&v), &k, &x);
            r.push_back(x);
        }
    }
    VariantClear(&v);
    return r;
}

std::vector<std::wstring> GetStrings(IWbemClassObject* obj, const wchar_t* name)
{
    std::vector<std::wstring> r;
    VARIANT v;
    GetProp(obj, name, &v);
    if (V_VT(&v) == (VT_ARRAY | VT_BSTR)) {
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(V_ARRAY(&v), 1, &lo);
        SafeArrayGetUBound(V_ARRAY(&v), 1, &hi);
        for (LONG k = lo; k <= hi; ++k) {
            BSTR b = nullptr;
            // SafeArrayGetElement hands back a copy of the BSTR, freed after it is copied into the
            // wstring; a null element becomes an empty string.
            SafeArrayGetElement(V_ARRAY(&v), &k, &b);
            r.push_back(b ? std::wstring(b, SysStringLen(b)) : L"");
            SysFreeString(b);
        }
    }
    VariantClear(&v);
    return r;
}

}  // namespace SimTest
