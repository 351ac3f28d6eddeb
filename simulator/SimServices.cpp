/*
 * Serves GetObject, ExecQuery and ExecMethod for one connection against the simulator's machine
 * model. It also implements IClientSecurity, so a proxy blanket decides whether calls on a remote
 * connection are authorised. Each served call follows the same order: zombie check, clearing the
 * out-pointer, building a JournalEntry, FailsAtStep, then Reachable, Authorised, argument checks,
 * and a model lookup under ModelLock, ending in RecordCall. Results are SimClassObject or
 * SimEnumerator wrappers around ObjectPtr data from the model. m_identityOk is written only by
 * ApplyBlanket and read by Authorised, both under m_lock. The remaining IWbemServices methods
 * report WBEM_E_NOT_SUPPORTED.
 */
#include "SimServices.h"

#include <cwctype>
#include <sstream>

#include "SimEnumerator.h"
#include "Simulator.h"

namespace QorvSim {

// QueryInterface answers this IID, so SetBlanket can tell that a proxy is a SimServices and reach
// its ApplyBlanket.
const IID IID_ISimServices = {0x0e2b7c44, 0x8f3d, 0x4f0a, {0xa8, 0xb6, 0x51, 0xc3, 0xd2, 0xe9, 0xf7, 0xa0}};

// Read up to the terminator, not by the length prefix: callers pass plain wide strings too.
std::wstring BstrText(const BSTR b) { return b ? std::wstring(b) : std::wstring(); }

namespace {

// Journals a null BSTR as "null", keeping it distinct from an empty string.
std::string Opt(const BSTR b) { return b ? Narrow(BstrText(b)) : "null"; }

// "SELECT * FROM <class>" without anything after the class; empty when the text is not that.
std::wstring QueryClass(const std::wstring& query)
{
    // Splits the query on whitespace. "select * from Win32_OperatingSystem" yields
    // "Win32_OperatingSystem". "SELECT * FROM X WHERE a=1" yields empty because a fifth token is
    // read. "SELECT Name FROM X" yields empty because the second token is not "*".
    std::wistringstream in(query);
    std::wstring select, star, from, cls, rest;
    in >> select >> star >> from >> cls;
    if (!SameName(select, L"SELECT") || star != L"*" || !SameName(from, L"FROM") || cls.empty() || (in >> rest))
        return std::wstring();
    return cls;
}

}  // namespace

SimServices::SimServices(const ObjectContext& ctx, bool remote, uint32_t epoch, const std::wstring& user,
                         const std::wstring& password)
    : m_ctx(ctx), m_remote(remote), m_epoch(epoch), m_user(user), m_password(password)
{
}

// ConnectServer admits only root\\wmi and root\\cimv2, so anything that is not root\\wmi is
// treated as the OS namespace.
bool SimServices::IsWmi() const { return SameName(m_ctx.nameSpace, L"root\\wmi"); }

// Fails when the machine has been removed, powered off, or restarted since connect, the last shown
// by a changed epoch. Proxies from before a restart therefore stop working for good.
HRESULT SimServices::Reachable()
{
    Simulator& sim = Simulator::Instance();
    std::lock_guard<std::mutex> g(sim.ModelLock());
    const Machine* m = sim.FindMachine(m_ctx.machine);
    if (!m || m->power != Power::On || m->epoch != m_epoch)
        return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
    return S_OK;
}

// Local connections always pass. A remote connection is strict when its machine is missing or has
// strictBlanket set. Only then does it need m_identityOk. The two locks are taken one after the
// other, never nested.
HRESULT SimServices::Authorised()
{
    if (!m_remote)
        return S_OK;
    Simulator& sim = Simulator::Instance();
    bool strict = true;
    {
        std::lock_guard<std::mutex> g(sim.ModelLock());
        const Machine* m = sim.FindMachine(m_ctx.machine);
        strict = !m || m->strictBlanket;
    }
    std::lock_guard<std::mutex> g(m_lock);
    return (!strict || m_identityOk) ? S_OK : E_ACCESSDENIED;
}

// The identity counts only when all of these hold: it is Unicode, its user matches the machine's
// user case-insensitively, its password matches exactly, and impLevel is at least IMPERSONATE.
// Correct credentials at RPC_C_IMP_LEVEL_IDENTIFY therefore still leave m_identityOk false. Each
// call overwrites the previous result, so a later blanket without authInfo withdraws an earlier
// grant.
void SimServices::ApplyBlanket(DWORD authnLevel, DWORD impLevel, void* authInfo, JournalEntry& e)
{
    e.Add("authn-level", std::to_string(authnLevel));
    e.Add("imp-level", std::to_string(impLevel));
    bool ok = false;
    if (authInfo) {
        const COAUTHIDENTITY* id = static_cast<const COAUTHIDENTITY*>(authInfo);
        const bool unicode = id->Flags == SEC_WINNT_AUTH_IDENTITY_UNICODE;
        // The lengths are character counts, used instead of a terminator. An ANSI identity
        // produces empty strings, and identity-matches is then "no" because the unicode test
        // fails.
        const std::wstring user = unicode && id->User ? std::wstring(reinterpret_cast<const wchar_t*>(id->User), id->UserLength) : L"";
        const std::wstring pass =
            unicode && id->Password ? std::wstring(reinterpret_cast<const wchar_t*>(id->Password), id->PasswordLength) : L"";
        const std::wstring domain =
            unicode && id->Domain ? std::wstring(reinterpret_cast<const wchar_t*>(id->Domain), id->DomainLength) : L"";
        e.Add("identity-user", Narrow(user));
        e.Add("identity-domain", Narrow(domain));
        e.Add("identity-flags", std::to_string(id->Flags));
        e.Add("identity-user-length", std::to_string(id->UserLength));
        // Only the password's length goes into the journal, never its text.
        e.Add("identity-password-length", std::to_string(id->PasswordLength));
        Simulator& sim = Simulator::Instance();
        std::lock_guard<std::mutex> g(sim.ModelLock());
        const Machine* m = sim.FindMachine(m_ctx.machine);
        ok = unicode && m && SameName(user, m->user) && pass == m->password;
        e.Add("identity-matches", ok ? "yes" : "no");
    } else {
        e.Add("identity-user", "null");
    }
    ok = ok && impLevel >= RPC_C_IMP_LEVEL_IMPERSONATE;
    std::lock_guard<std::mutex> g(m_lock);
    m_identityOk = ok;
}

HRESULT STDMETHODCALLTYPE SimServices::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (Zombie("QueryInterface"))
        return RPC_E_DISCONNECTED;
    // The ISimServices request returns the IWbemServices pointer. SetBlanket reads that pointer
    // back as a SimServices.
    if (riid == IID_IUnknown || riid == IID_IWbemServices || riid == IID_ISimServices)
        *ppv = static_cast<IWbemServices*>(this);
    else if (riid == IID_IClientSecurity)
        *ppv = static_cast<IClientSecurity*>(this);
    else
        return E_NOINTERFACE;
    AddRefImpl();
    return S_OK;
}

// Reports the default blanket values, not the ones last passed to SetBlanket.
HRESULT STDMETHODCALLTYPE SimServices::QueryBlanket(IUnknown*, DWORD* pAuthnSvc, DWORD* pAuthzSvc,
                                                   OLECHAR** pServerPrincName, DWORD* pAuthnLevel, DWORD* pImpLevel,
                                                   void** pAuthInfo, DWORD* pCapabilites)
{
    if (Zombie("QueryBlanket"))
        return RPC_E_DISCONNECTED;
    return DefaultBlanket(pAuthnSvc, pAuthzSvc, pServerPrincName, pAuthnLevel, pImpLevel, pAuthInfo, pCapabilites);
}

HRESULT STDMETHODCALLTYPE SimServices::SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc,
                                                 OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel,
                                                 void* pAuthInfo, DWORD dwCapabilities)
{
    if (Zombie("SetBlanket"))
        return RPC_E_DISCONNECTED;
    JournalEntry e;
    e.step = "blanket";
    e.target = Narrow(m_ctx.nameSpace);
    e.machine = m_ctx.machine;
    e.Add("authn-svc", std::to_string(dwAuthnSvc));
    e.Add("authz-svc", std::to_string(dwAuthzSvc));
    e.Add("principal", PrincipalText(pServerPrincName));
    e.Add("caps", std::to_string(dwCapabilities));
    HRESULT hr = S_OK;
    if (FailsAtStep(e, &hr))
        return hr;
    SimServices* target = nullptr;
    // The blanket is applied to the proxy named in the call, which may be a different SimServices
    // than this one. Any proxy that is not a SimServices gets E_INVALIDARG. The Release balances
    // the reference taken by QueryInterface.
    if (!pProxy || FAILED(pProxy->QueryInterface(IID_ISimServices, reinterpret_cast<void**>(&target)))) {
        hr = E_INVALIDARG;
    } else {
        target->ApplyBlanket(dwAuthnLevel, dwImpLevel, pAuthInfo, e);
        static_cast<IWbemServices*>(target)->Release();
    }
    RecordCall(e, hr);
    return hr;
}

HRESULT STDMETHODCALLTYPE SimServices::CopyProxy(IUnknown*, IUnknown**)
{
    return Zombie("CopyProxy") ? RPC_E_DISCONNECTED : static_cast<HRESULT>(E_NOTIMPL);
}

// "\\\\.\\root\\wmi:Cls.Key=\"x\"" has its first backslash after the server at index 3 and its
// colon after the namespace. The namespace "root\\wmi" must equal this connection's namespace. The
// result is rel "Cls.Key=\"x\"" and class "Cls". The server part is never checked, and a colon
// that comes before that backslash is rejected.
HRESULT SimServices::ResolvePath(const std::wstring& path, std::wstring* className, std::wstring* relPath)
{
    std::wstring rel = path;
    if (rel.compare(0, 2, L"\\\\") == 0) {
        const size_t colon = rel.find(L':');
        const size_t slash = rel.find(L'\\', 2);
        if (colon == std::wstring::npos || slash == std::wstring::npos || slash > colon)
            return WBEM_E_INVALID_OBJECT_PATH;
        if (!SameName(rel.substr(slash + 1, colon - slash - 1), m_ctx.nameSpace))
            return WBEM_E_INVALID_OBJECT_PATH;
        rel = rel.substr(colon + 1);
    }
    // With no "." or "=", the whole text is the class name and rel equals it, which callers treat
    // as a class-only path.
    const size_t key = rel.find_first_of(L".=");
    *className = rel.substr(0, key);
    *relPath = rel;
    // The class name must be non-empty and contain only letters, digits and underscores.
    if (className->empty())
        return WBEM_E_INVALID_OBJECT_PATH;
    for (wchar_t c : *className)
        if (!(std::iswalnum(c) || c == L'_'))
            return WBEM_E_INVALID_OBJECT_PATH;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SimServices::GetObject(const BSTR strObjectPath, LONG lFlags, IWbemContext* pCtx,
                                                IWbemClassObject** ppObject, IWbemCallResult** ppCallResult)
{
    if (Zombie("GetObject"))
        return RPC_E_DISCONNECTED;
    if (ppObject)
        *ppObject = nullptr;
    const std::wstring path = BstrText(strObjectPath);
    JournalEntry e;
    e.step = "getobject";
    e.target = Narrow(path);
    e.machine = m_ctx.machine;
    e.Add("namespace", Narrow(m_ctx.nameSpace));
    e.Add("flags", std::to_string(lFlags));
    e.Add("context", pCtx ? "set" : "null");
    e.Add("callresult", ppCallResult ? "requested" : "null");
    HRESULT hr = S_OK;
    if (FailsAtStep(e, &hr))
        return hr;
    Simulator& sim = Simulator::Instance();
    hr = Reachable();
    if (SUCCEEDED(hr))
        hr = Authorised();
    std::wstring cls, rel;
    if (SUCCEEDED(hr) && !ppObject)
        hr = WBEM_E_INVALID_PARAMETER;
    if (SUCCEEDED(hr))
        hr = ResolvePath(path, &cls, &rel);
    if (SUCCEEDED(hr)) {
        ObjectPtr data;
        {
            std::lock_guard<std::mutex> g(sim.ModelLock());
            Machine* m = sim.FindMachine(m_ctx.machine);
            const bool classOnly = rel == cls;
            if (m && IsWmi() && SameName(cls, Board::kFirmwareClass) && m->board.classPresent) {
                // A class-only path turns the returned copy into the class form. An instance path
                // must equal the machine's own FirmwareRelPath, ignoring case, or the result is
                // not found.
                data = m->FirmwareInstance();
                if (classOnly) {
                    data->isClass = true;
                    data->relPath.clear();
                } else if (!SameName(rel, m->FirmwareRelPath())) {
                    data.reset();
                }
            } else if (m && IsWmi() && SameName(cls, Board::kPackageClass) && m->board.packagePresent && classOnly) {
                data = m->board.PackageClass();
            } else if (m && !IsWmi() && SameName(cls, Machine::kOsClass)) {
                data = m->OsInstance();
                if (classOnly) {
                    data->isClass = true;
                    data->relPath.clear();
                } else if (!SameName(rel, m->OsRelPath())) {
                    data.reset();
                }
            }
        }
        // The wrapper is built after ModelLock is released.
        if (data)
            *ppObject = new SimClassObject(data, m_ctx);
        else
            hr = WBEM_E_NOT_FOUND;
    }
    RecordCall(e, hr);
    return hr;
}

HRESULT STDMETHODCALLTYPE SimServices::ExecQuery(const BSTR strQueryLanguage, const BSTR strQuery, LONG lFlags,
                                                IWbemContext* pCtx, IEnumWbemClassObject** ppEnum)
{
    if (Zombie("ExecQuery"))
        return RPC_E_DISCONNECTED;
    if (ppEnum)
        *ppEnum = nullptr;
    const std::wstring query = BstrText(strQuery);
    const std::wstring cls = QueryClass(query);
    JournalEntry e;
    e.step = "execquery";
    e.target = Narrow(cls.empty() ? query : cls);
    e.machine = m_ctx.machine;
    e.Add("namespace", Narrow(m_ctx.nameSpace));
    e.Add("language", Opt(strQueryLanguage));
    e.Add("query", Narrow(query));
    e.Add("flags", std::to_string(lFlags));
    e.Add("context", pCtx ? "set" : "null");
    HRESULT hr = S_OK;
    if (FailsAtStep(e, &hr))
        return hr;
    Simulator& sim = Simulator::Instance();
    // Reachability and authorisation come before argument checks. A down machine therefore reports
    // unavailable even when ppEnum is null or the query is malformed.
    hr = Reachable();
    if (SUCCEEDED(hr))
        hr = Authorised();
    if (SUCCEEDED(hr) && !ppEnum)
        hr = WBEM_E_INVALID_PARAMETER;
    if (SUCCEEDED(hr) && !SameName(BstrText(strQueryLanguage), L"WQL"))
        hr = WBEM_E_INVALID_QUERY_TYPE;
    if (SUCCEEDED(hr) && cls.empty())
        hr = WBEM_E_INVALID_QUERY;
    if (SUCCEEDED(hr)) {
        std::vector<ObjectPtr> objects;
        HRESULT pending = S_OK;
        {
            std::lock_guard<std::mutex> g(sim.ModelLock());
            Machine* m = sim.FindMachine(m_ctx.machine);
            // The firmware class yields one instance, the package class an empty enumerator, and
            // the OS class one instance. Anything else, including a known class in the wrong
            // namespace, leaves WBEM_E_INVALID_CLASS pending.
            if (m && IsWmi() && SameName(cls, Board::kFirmwareClass) && m->board.classPresent)
                objects.push_back(m->FirmwareInstance());
            else if (m && IsWmi() && SameName(cls, Board::kPackageClass) && m->board.packagePresent)
                pending = S_OK;   // a class without instances
            else if (m && !IsWmi() && SameName(cls, Machine::kOsClass))
                objects.push_back(m->OsInstance());
            else
                pending = WBEM_E_INVALID_CLASS;
        }
        // A semi-synchronous query reports a bad class at its first Next, as WMI does.
        if (FAILED(pending) && !(lFlags & WBEM_FLAG_RETURN_IMMEDIATELY))
            hr = pending;
        else
            *ppEnum = new SimEnumerator(this, Narrow(cls), objects, pending);
    }
    RecordCall(e, hr);
    return hr;
}

HRESULT STDMETHODCALLTYPE SimServices::ExecMethod(const BSTR strObjectPath, const BSTR strMethodName, LONG lFlags,
                                                 IWbemContext* pCtx, IWbemClassObject* pInParams,
                                                 IWbemClassObject** ppOutParams, IWbemCallResult** ppCallResult)
{
    if (Zombie("ExecMethod"))
        return RPC_E_DISCONNECTED;
    if (ppOutParams)
        *ppOutParams = nullptr;
    const std::wstring path = BstrText(strObjectPath);
    const std::wstring method = BstrText(strMethodName);
    JournalEntry e;
    e.step = "execmethod";
    e.target = Narrow(method);
    e.machine = m_ctx.machine;
    e.Add("namespace", Narrow(m_ctx.nameSpace));
    e.Add("path", strObjectPath ? Narrow(path) : "null");
    e.Add("method", strMethodName ? Narrow(method) : "null");
    e.Add("flags", std::to_string(lFlags));
    e.Add("context", pCtx ? "set" : "null");
    e.Add("out", ppOutParams ? "requested" : "null");
    e.Add("callresult", ppCallResult ? "requested" : "null");
    ObjectPtr in;
    // Only a SimClassObject input can be snapshotted. Any other object is journaled as "foreign"
    // and, once reachability and authorisation pass, is rejected with WBEM_E_INVALID_PARAMETER.
    if (pInParams) {
        SimClassObject* obj = nullptr;
        if (SUCCEEDED(pInParams->QueryInterface(IID_ISimClassObject, reinterpret_cast<void**>(&obj)))) {
            in = obj->Snapshot();
            static_cast<IWbemClassObject*>(obj)->Release();
        }
        e.Add("in", in ? ObjectText(*in) : "foreign");
    } else {
        e.Add("in", "null");
    }
    HRESULT hr = S_OK;
    FaultHit f;
    // FailsAtStep either returns early or records a hit in f. The hit's mode then alters the
    // outcome after the real method has run.
    if (FailsAtStep(e, &hr, &f))
        return hr;
    Simulator& sim = Simulator::Instance();
    hr = Reachable();
    if (SUCCEEDED(hr))
        hr = Authorised();
    if (SUCCEEDED(hr) && pInParams && !in)
        hr = WBEM_E_INVALID_PARAMETER;
    std::wstring cls, rel;
    if (SUCCEEDED(hr))
        hr = ResolvePath(path, &cls, &rel);
    ObjectPtr out;
    if (SUCCEEDED(hr)) {
        std::lock_guard<std::mutex> g(sim.ModelLock());
        Machine* m = sim.FindMachine(m_ctx.machine);
        // The machine can disappear between Reachable and this lookup, because the model lock is
        // released in between.
        if (!m) {
            hr = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
        } else if (IsWmi() && SameName(cls, Board::kFirmwareClass)) {
            // For the firmware class the checks run in this order: the class must be present, the
            // path must equal FirmwareRelPath, and only then does board.Execute run.
            if (!m->board.classPresent)
                hr = WBEM_E_NOT_FOUND;
            else if (!SameName(rel, m->FirmwareRelPath()))
                hr = WBEM_E_INVALID_OBJECT_PATH;
            else
                hr = m->board.Execute(method, in.get(), &out);
        } else if (!IsWmi() && SameName(cls, Machine::kOsClass)) {
            if (!SameName(rel, m->OsRelPath()))
                hr = WBEM_E_INVALID_OBJECT_PATH;
            else
                hr = m->ExecOs(method, &out);
        } else {
            hr = WBEM_E_INVALID_OBJECT_PATH;
        }
    }
    // "applied" overrides the outcome whether or not the method itself succeeded, so the model
    // state may have changed while the caller sees f.hr.
    if (f.hit && f.mode == "applied") {
        // The board has done it; the caller only learns of the failure.
        out.reset();
        hr = f.hr;
    } else if (SUCCEEDED(hr) && out && f.hit) {
        // The other modes act only on a successful call that produced output. "noout" returns S_OK
        // with no out object. "lacking" with modeArg "Version" removes "Version" both at top level
        // and inside the "pack" object. "packnotobject" replaces "pack" with the integer 0.
        if (f.mode == "noout") {
            out.reset();
        } else if (f.mode == "lacking") {
            const std::wstring name = Widen(f.modeArg);
            out->Remove(name);
            if (Property* pack = out->Find(L"pack"))
                if (pack->value.obj)
                    pack->value.obj->Remove(name);
        } else if (f.mode == "packnotobject") {
            out->Set(L"pack", PropValue::Int(0));
        }
    }
    // The out object is wrapped only when the caller asked for it, but the journal records the
    // result either way.
    if (SUCCEEDED(hr) && out && ppOutParams)
        *ppOutParams = new SimClassObject(out, m_ctx);
    e.Add("result", out ? ObjectText(*out) : "null");
    RecordCall(e, hr);
    return hr;
}

// Even an unsupported method reports a zombie object as disconnected first.
HRESULT SimServices::NotSupported(const char* method)
{
    return Zombie(method) ? RPC_E_DISCONNECTED : static_cast<HRESULT>(WBEM_E_NOT_SUPPORTED);
}

HRESULT STDMETHODCALLTYPE SimServices::OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**, IWbemCallResult**)
{
    return NotSupported("OpenNamespace");
}
HRESULT STDMETHODCALLTYPE SimServices::CancelAsyncCall(IWbemObjectSink*) { return NotSupported("CancelAsyncCall"); }
HRESULT STDMETHODCALLTYPE SimServices::QueryObjectSink(LONG, IWbemObjectSink**) { return NotSupported("QueryObjectSink"); }
HRESULT STDMETHODCALLTYPE SimServices::GetObjectAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("GetObjectAsync");
}
HRESULT STDMETHODCALLTYPE SimServices::PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**)
{
    return NotSupported("PutClass");
}
HRESULT STDMETHODCALLTYPE SimServices::PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("PutClassAsync");
}
HRESULT STDMETHODCALLTYPE SimServices::DeleteClass(const BSTR, LONG, IWbemContext*, IWbemCallResult**)
{
    return NotSupported("DeleteClass");
}
HRESULT STDMETHODCALLTYPE SimServices::DeleteClassAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("DeleteClassAsync");
}
HRESULT STDMETHODCALLTYPE SimServices::CreateClassEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
{
    return NotSupported("CreateClassEnum");
}
HRESULT STDMETHODCALLTYPE SimServices::CreateClassEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("CreateClassEnumAsync");
}
HRESULT STDMETHODCALLTYPE SimServices::PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**)
{
    return NotSupported("PutInstance");
}
HRESULT STDMETHODCALLTYPE SimServices::PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("PutInstanceAsync");
}
HRESULT STDMETHODCALLTYPE SimServices::DeleteInstance(const BSTR, LONG, IWbemContext*, IWbemCallResult**)
{
    return NotSupported("DeleteInstance");
}
HRESULT STDMETHODCALLTYPE SimServices::DeleteInstanceAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("DeleteInstanceAsync");
}
HRESULT STDMETHODCALLTYPE SimServices::CreateInstanceEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
{
    return NotSupported("CreateInstanceEnum");
}
HRESULT STDMETHODCALLTYPE SimServices::CreateInstanceEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("CreateInstanceEnumAsync");
}
HRESULT STDMETHODCALLTYPE SimServices::ExecQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("ExecQueryAsync");
}
HRESULT STDMETHODCALLTYPE SimServices::ExecNotificationQuery(const BSTR, const BSTR, LONG, IWbemContext*,
                                                            IEnumWbemClassObject**)
{
    return NotSupported("ExecNotificationQuery");
}
HRESULT STDMETHODCALLTYPE SimServices::ExecNotificationQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*,
                                                                 IWbemObjectSink*)
{
    return NotSupported("ExecNotificationQueryAsync");
}
HRESULT STDMETHODCALLTYPE SimServices::ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                                      IWbemObjectSink*)
{
    return NotSupported("ExecMethodAsync");
}

}  // namespace QorvSim
