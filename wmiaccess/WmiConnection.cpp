/*
 * Builds and tears down a CWmiConnection. OpenConnection uses a locator to connect root\wmi, plus
 * root\cimv2 for a remote machine, and then secures each services proxy. It loads the "KVT_ACPI"
 * class and stores the instance paths that the firmware and operating-system calls target. Each
 * step maps its failure to its own WmiResult, and any early return lets the unique_ptr destroy the
 * half-built connection. QueryOperatingSystem only tests whether root\cimv2 still answers, and
 * IsCanonicalIPv4 checks remote machine addresses.
 */
#include "WmiConnection.h"

#include <ws2tcpip.h>

#include <cstring>
#include <vector>

#include "ComString.h"

namespace WMIACCESS {

CWmiConnection::CWmiConnection()
{
    VariantInit(&m_varAcpiPath);
    VariantInit(&m_varOsPath);
    std::memset(&m_authIdent, 0, sizeof m_authIdent);
}

CWmiConnection::~CWmiConnection()
{
    // Every pointer starts null, so a partly built connection releases only what it actually got.
    VariantClear(&m_varAcpiPath);
    VariantClear(&m_varOsPath);
    if (m_pAcpiClass)
        m_pAcpiClass->Release();
    if (m_pWmiServices)
        m_pWmiServices->Release();
    if (m_pCimv2Services)
        m_pCimv2Services->Release();
    if (m_pLocator)
        m_pLocator->Release();
    // The password copy is wiped in place before the string frees its memory, because m_authIdent
    // points into it.
    if (!m_strPassword.empty())
        SecureZeroMemory(&m_strPassword[0], m_strPassword.size() * sizeof(wchar_t));
}

FirmwareTarget CWmiConnection::Target() const
{
    // The target borrows the connection's pointers, so the caller must keep the connection alive
    // for the call, as RunFirmwareCall does with its snapshot.
    return FirmwareTarget{m_pWmiServices, m_pAcpiClass, AcpiPath()};
}

namespace {

const DWORD kQueryFlags = WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY;   // 0x30

bool IsRpcFailure(HRESULT hr)
{
    // Only these two RPC codes count as a lost connection; every other failure is treated as an
    // ordinary query failure.
    return static_cast<uint32_t>(hr) == WMI_HR_RPC_SERVER_UNAVAILABLE || static_cast<uint32_t>(hr) == WMI_HR_RPC_CALL_FAILED;
}

HRESULT ConnectNamespace(CWmiConnection& c, const ConnectRequest& r, const wchar_t* localPath,
                           const wchar_t* remoteFormat, IWbemServices** services)
{
    std::wstring path;
    // Machine M gives "\\M" followed by remoteFormat, for example "\\M\root\wmi". Locally,
    // localPath is used as it stands. root\cimv2 is opened only remotely, so its null localPath is
    // never read.
    if (!r.remote) {
        path = localPath;
    } else {
        path = L"\\\\";
        path += r.machine;
        path += remoteFormat;
    }
    CBstr resource(path.c_str());
    HRESULT hr;
    // Remote connections pass the stored user and password, the locale MS_409 and an NTLM
    // authority; local ones pass only the resource.
    if (r.remote) {
        CBstr user(c.m_strUser.c_str());
        CBstr password(c.m_strPassword.c_str());
        CBstr locale(L"MS_409");
        CBstr authority(L"ntlmdomain:domain");
        hr = c.m_pLocator->ConnectServer(resource, user, password, locale, 0, authority, nullptr, services);
    } else {
        hr = c.m_pLocator->ConnectServer(resource, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services);
    }
    // A success that returns no pointer becomes E_POINTER, so callers can rely on *services after
    // SUCCEEDED.
    if (SUCCEEDED(hr) && !*services)
        return E_POINTER;
    return hr;
}

HRESULT SecureProxy(CWmiConnection& c, IUnknown* proxy, bool remote)
{
    // Remote proxies authenticate every call with the stored identity; local ones keep the default
    // level and pass no explicit identity.
    return CoSetProxyBlanket(proxy, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_DEFAULT, nullptr,
                             remote ? RPC_C_AUTHN_LEVEL_CALL : RPC_C_AUTHN_LEVEL_DEFAULT,
                             RPC_C_IMP_LEVEL_IMPERSONATE, remote ? &c.m_authIdent : nullptr, EOAC_NONE);
}

// ExecQuery, (remotely) the enumerator's client security set on the services proxy, Next,
// "__PATH" of the first object. A query that answers with no object fails with 1.
WmiResult FindInstancePath(CWmiConnection& c, IWbemServices* services, const wchar_t* query, bool remote, VARIANT* path)
{
    CBstr language(L"WQL");
    CBstr text(query);
    CComRef<IEnumWbemClassObject> enumerator;
    HRESULT hr = services->ExecQuery(language, text, kQueryFlags, nullptr, &enumerator);
    if (FAILED(hr) || !enumerator)
        return WmiStepResult(hr, WMI_QUERY_FAILED);
    // The enumerator's IClientSecurity is used to set the remote identity on the services proxy
    // passed in, not on the enumerator itself.
    if (remote) {
        CComRef<IClientSecurity> security;
        hr = enumerator->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&security));
        if (FAILED(hr) || !security)
            return WmiStepResult(hr, WMI_NO_CLIENT_SECURITY);
        hr = security->SetBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_DEFAULT, nullptr,
                                  RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE, &c.m_authIdent, EOAC_NONE);
        if (FAILED(hr))
            return WmiStepResult(hr, WMI_SET_BLANKET_FAILED);
    }
    CComRef<IWbemClassObject> object;
    ULONG returned = 0;
    // Waits without limit for the first object; an answer that contains no object counts as a
    // query failure.
    hr = enumerator->Next(WBEM_INFINITE, 1, &object, &returned);
    if (FAILED(hr) || returned == 0 || !object)
        return WmiStepResult(hr, WMI_QUERY_FAILED);
    VARIANT v;
    VariantInit(&v);
    hr = object->Get(L"__PATH", 0, &v, nullptr, nullptr);
    if (FAILED(hr) || v.vt != VT_BSTR || !v.bstrVal) {
        VariantClear(&v);
        return WmiStepResult(hr, WMI_PATH_FAILED);
    }
    // The old path is cleared and the new BSTR moves into *path. v is not cleared, because *path
    // now owns its string.
    VariantClear(path);
    *path = v;
    return WMI_OK;
}

}  // namespace

WmiResult OpenConnection(const ConnectRequest& r, std::unique_ptr<CWmiConnection>& result, bool* pastNamespaces)
{
    *pastNamespaces = false;
    // Held by unique_ptr, so any return below destroys the attempt and releases whatever it
    // created.
    std::unique_ptr<CWmiConnection> c(new CWmiConnection);
    if (r.remote) {
        c->m_strUser = r.user;
        c->m_strPassword = r.password;
        // The identity points into the connection's own string copies, which live as long as the
        // heap object does; the domain is empty.
        c->m_authIdent.User = reinterpret_cast<USHORT*>(&c->m_strUser[0]);
        c->m_authIdent.UserLength = static_cast<ULONG>(c->m_strUser.size());
        c->m_authIdent.Domain = reinterpret_cast<USHORT*>(const_cast<wchar_t*>(L""));
        c->m_authIdent.DomainLength = 0;
        c->m_authIdent.Password = reinterpret_cast<USHORT*>(&c->m_strPassword[0]);
        c->m_authIdent.PasswordLength = static_cast<ULONG>(c->m_strPassword.size());
        c->m_authIdent.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    }

    HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                  reinterpret_cast<void**>(&c->m_pLocator));
    if (FAILED(hr) || !c->m_pLocator)
        return WMI_LOCATOR_FAILED;

    // Access denied and RPC server unavailable get their own codes here; any other failure to open
    // root\wmi is WMI_CONNECT_WMI_FAILED.
    hr = ConnectNamespace(*c, r, L"ROOT\\WMI", L"\\root\\wmi", &c->m_pWmiServices);
    if (FAILED(hr)) {
        if (static_cast<uint32_t>(hr) == WMI_HR_ACCESS_DENIED)
            return WMI_ACCESS_DENIED_WMI;
        return static_cast<uint32_t>(hr) == WMI_HR_RPC_SERVER_UNAVAILABLE ? WMI_CONNECTION_LOST : WMI_CONNECT_WMI_FAILED;
    }
    if (r.remote) {
        hr = ConnectNamespace(*c, r, nullptr, L"\\root\\cimv2", &c->m_pCimv2Services);
        // On root\cimv2 the same RPC code maps to WMI_CIMV2_UNAVAILABLE, not to a lost connection.
        if (FAILED(hr)) {
            if (static_cast<uint32_t>(hr) == WMI_HR_ACCESS_DENIED)
                return WMI_ACCESS_DENIED_CIMV2;
            return static_cast<uint32_t>(hr) == WMI_HR_RPC_SERVER_UNAVAILABLE ? WMI_CIMV2_UNAVAILABLE : WMI_CONNECT_CIMV2_FAILED;
        }
    }

    *pastNamespaces = true;
    // Both namespaces are open from here on, which *pastNamespaces reports even if a later step
    // fails.
    hr = SecureProxy(*c, c->m_pWmiServices, r.remote);
    if (FAILED(hr))
        return WmiStepResult(hr, WMI_PROXY_BLANKET_WMI_FAILED);
    if (r.remote) {
        hr = SecureProxy(*c, c->m_pCimv2Services, true);
        if (FAILED(hr))
            return WmiStepResult(hr, WMI_PROXY_BLANKET_CIMV2_FAILED);
    }

    CBstr className(L"KVT_ACPI");
    hr = c->m_pWmiServices->GetObject(className, 0, nullptr, &c->m_pAcpiClass, nullptr);
    // A not-found answer is kept apart from other failures so that a machine without the firmware
    // class gets its own result.
    if (static_cast<uint32_t>(hr) == WMI_HR_NOT_FOUND)
        return WMI_FIRMWARE_CLASS_MISSING;
    if (FAILED(hr) || !c->m_pAcpiClass)
        return WmiStepResult(hr, WMI_FIRMWARE_CLASS_FAILED);

    WmiResult step;
    if (r.remote) {
        // Remotely the operating-system instance path is found first, and a failure there stops
        // before the ACPI query.
        step = FindInstancePath(*c, c->m_pCimv2Services, L"SELECT * FROM Win32_OperatingSystem", true, &c->m_varOsPath);
        if (step != WMI_OK)
            return step;
    }
    step = FindInstancePath(*c, c->m_pWmiServices, L"SELECT * FROM KVT_ACPI", r.remote, &c->m_varAcpiPath);
    if (step != WMI_OK)
        return step;

    // Only a complete connection is handed over; result is left untouched on any failure.
    result = std::move(c);
    return WMI_OK;
}

WmiResult QueryOperatingSystem(IWbemServices* cimv2)
{
    if (!cimv2)
        return WMI_NOT_CONNECTED;
    CBstr language(L"WQL");
    CBstr text(L"SELECT * FROM Win32_OperatingSystem");
    IEnumWbemClassObject* enumerator = nullptr;
    HRESULT hr = cimv2->ExecQuery(language, text, kQueryFlags, nullptr, &enumerator);
    // The enumerator is released unread, because the success of ExecQuery alone is the answer.
    if (enumerator)
        enumerator->Release();
    if (SUCCEEDED(hr))
        return WMI_OK;
    return IsRpcFailure(hr) ? WMI_CONNECTION_LOST : WMI_QUERY_FAILED;
}

bool IsCanonicalIPv4(const std::wstring& text)
{
    // The conversion below stops at the first NUL, so text with an embedded NUL could pass as its
    // prefix; such text is refused first.
    if (text.find(L'\0') != std::wstring::npos)
        return false;
    int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return false;
    std::vector<char> ansi(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, ansi.data(), bytes, nullptr, nullptr);

    WSADATA data;
    bool started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    IN_ADDR address;
    char printed[INET_ADDRSTRLEN] = {};
    // Parsing and then printing back must reproduce the same text, so any non-canonical form that
    // inet_pton accepts fails the comparison. The INADDR_NONE test rules out 255.255.255.255.
    bool ok = inet_pton(AF_INET, ansi.data(), &address) == 1 &&
              inet_ntop(AF_INET, &address, printed, sizeof printed) != nullptr &&
              std::strcmp(printed, ansi.data()) == 0 &&
              address.s_addr != INADDR_NONE;
    // WSACleanup is paired only with a successful WSAStartup.
    if (started)
        WSACleanup();
    return ok;
}

}  // namespace WMIACCESS
