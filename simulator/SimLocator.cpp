/*
 * Implements the simulated WMI locator and its class factory. CreateInstance builds a SimLocator
 * and hands out the requested interface. ConnectServer works in this order: it splits the resource
 * into server and namespace, journals every argument, and lets FailsAtStep inject a fault. It then
 * checks the parameters, and checks the machine model under the simulator's ModelLock. Only after
 * all of that does it create a SimServices bound to the machine key, namespace, epoch and
 * credentials. Except for the early fault return, each journaled call ends with RecordCall
 * carrying the final HRESULT.
 */
#include "SimLocator.h"

#include "SimServices.h"
#include "Simulator.h"

namespace QorvSim {

namespace {

bool LocalName(const std::wstring& server)
{
    return server.empty() || server == L"." || SameName(server, L"localhost") || server == L"127.0.0.1";
}

// Compares the prefix case-insensitively through SameName. The size test comes first so that
// substr never yields a shorter string that could match by accident. For example, "MS_409" starts
// with "MS_", and "ms_409" does too.
bool Starts(const std::wstring& s, const wchar_t* prefix)
{
    const std::wstring p(prefix);
    return s.size() >= p.size() && SameName(s.substr(0, p.size()), p);
}

}  // namespace

HRESULT STDMETHODCALLTYPE SimLocator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // A zombie object answers every call with RPC_E_DISCONNECTED before anything else is examined.
    if (Zombie("QueryInterface"))
        return RPC_E_DISCONNECTED;
    if (riid != IID_IUnknown && riid != IID_IWbemLocator)
        return E_NOINTERFACE;
    *ppv = static_cast<IWbemLocator*>(this);
    AddRefImpl();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SimLocator::ConnectServer(const BSTR strNetworkResource, const BSTR strUser,
                                                   const BSTR strPassword, const BSTR strLocale, LONG lSecurityFlags,
                                                   const BSTR strAuthority, IWbemContext* pCtx,
                                                   IWbemServices** ppNamespace)
{
    if (Zombie("ConnectServer"))
        return RPC_E_DISCONNECTED;
    if (ppNamespace)
        *ppNamespace = nullptr;
    const std::wstring resource = BstrText(strNetworkResource);
    std::wstring server, ns = resource;
    // "\\\\host\\root\\wmi" gives server "host" and ns "root\\wmi". "\\\\host" with no further
    // backslash gives an empty ns, which fails the namespace check later. A resource without the
    // leading backslashes is taken whole as the namespace, with an empty server, so it is treated
    // as local.
    if (resource.compare(0, 2, L"\\\\") == 0) {
        const size_t slash = resource.find(L'\\', 2);
        server = resource.substr(2, slash == std::wstring::npos ? std::wstring::npos : slash - 2);
        ns = slash == std::wstring::npos ? L"" : resource.substr(slash + 1);
    }
    const std::string key = LocalName(server) ? "local" : Narrow(server);
    const std::wstring user = BstrText(strUser);
    const std::wstring password = BstrText(strPassword);
    const std::wstring authority = BstrText(strAuthority);
    const std::wstring locale = BstrText(strLocale);
    JournalEntry e;
    e.step = "connect";
    e.target = Narrow(Lower(ns));
    e.machine = key;
    e.Add("resource", Narrow(resource));
    // Null BSTRs are journaled as "null" so that they stay distinguishable from empty strings.
    e.Add("user", strUser ? Narrow(user) : "null");
    e.Add("password", strPassword ? Narrow(password) : "null");
    e.Add("locale", strLocale ? Narrow(locale) : "null");
    e.Add("flags", std::to_string(lSecurityFlags));
    e.Add("authority", strAuthority ? Narrow(authority) : "null");
    e.Add("context", pCtx ? "set" : "null");
    HRESULT hr = S_OK;
    // On an injected fault the call returns here without reaching RecordCall.
    if (FailsAtStep(e, &hr))
        return hr;
    Simulator& sim = Simulator::Instance();
    if (!ppNamespace)
        hr = WBEM_E_INVALID_PARAMETER;
    // Only these two namespaces exist. The comparison ignores case, and both spellings are stored
    // lowercased in the context.
    if (SUCCEEDED(hr) && !SameName(ns, L"root\\wmi") && !SameName(ns, L"root\\cimv2"))
        hr = WBEM_E_INVALID_NAMESPACE;
    // A null or empty locale is accepted; any other locale must begin with "MS_"
    // (case-insensitive).
    if (SUCCEEDED(hr) && strLocale && !locale.empty() && !Starts(locale, L"MS_"))
        hr = WBEM_E_INVALID_PARAMETER;
    if (SUCCEEDED(hr) && strAuthority && !authority.empty() && !Starts(authority, L"ntlmdomain:") &&
        !Starts(authority, L"kerberos:"))
        hr = WBEM_E_INVALID_PARAMETER;
    if (SUCCEEDED(hr)) {
        ObjectContext ctx;
        bool remote = false;
        uint32_t epoch = 0;
        {
            std::lock_guard<std::mutex> g(sim.ModelLock());
            Machine* m = sim.FindMachine(key);
            // The checks run in this order: a missing or unpowered machine reports server
            // unavailable. A remote machine needs the user to match case-insensitively and the
            // password to match exactly. A local machine rejects any user name with
            // WBEM_E_LOCAL_CREDENTIALS.
            if (!m || m->power != Power::On) {
                hr = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
            } else if (m->remote && (!SameName(user, m->user) || password != m->password)) {
                hr = E_ACCESSDENIED;
            } else if (!m->remote && !user.empty()) {
                hr = WBEM_E_LOCAL_CREDENTIALS;
            } else {
                ctx.machine = key;
                ctx.server = m->hostName;
                ctx.nameSpace = Lower(ns);
                remote = m->remote;
                // The epoch is captured here so that SimServices::Reachable can later notice that
                // the machine has restarted since this connection.
                epoch = m->epoch;
            }
        }
        // The services object is created after the model lock is released.
        if (SUCCEEDED(hr))
            *ppNamespace = new SimServices(ctx, remote, epoch, user, password);
    }
    RecordCall(e, hr);
    return hr;
}

HRESULT STDMETHODCALLTYPE SimLocatorFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // No AddRef is needed because this factory's AddRef does nothing.
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE SimLocatorFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    JournalEntry e;
    e.step = "create";
    e.machine = "local";
    HRESULT hr = S_OK;
    if (FailsAtStep(e, &hr))
        return hr;
    if (pUnkOuter)
        hr = CLASS_E_NOAGGREGATION;
    if (SUCCEEDED(hr)) {
        SimLocator* locator = new SimLocator();
        // QueryInterface gives the caller its own reference. The Release then drops this
        // function's hold on the new locator, so the caller keeps only the reference
        // QueryInterface gave.
        hr = locator->QueryInterface(riid, ppv);
        locator->Release();
    }
    RecordCall(e, hr);
    return hr;
}

}  // namespace QorvSim
