/*
 * Hands out one query result as IEnumWbemClassObject, each object as a fresh SimClassObject over a
 * DeepCopy, so callers never share data with the list. The enumerator holds a reference on the
 * SimServices it came from and asks it for Reachable before each batch. m_pending, fixed at
 * construction, lets a failed query still yield an enumerator that reports the failure from Next.
 * m_lock guards the list, the cursor and m_services. OnZombie empties the list and releases the
 * services.
 */
#include "SimEnumerator.h"

#include <algorithm>

#include "SimServices.h"
#include "Simulator.h"

namespace QorvSim {

// services must be non-null, since Context is read in the initialiser; the reference taken here is
// dropped in OnZombie.
SimEnumerator::SimEnumerator(SimServices* services, const std::string& className, const std::vector<ObjectPtr>& objects,
                             HRESULT pending)
    : m_services(services), m_ctx(services->Context()), m_class(className), m_objects(objects), m_pending(pending)
{
    m_services->AddRef();
}

void SimEnumerator::OnZombie()
{
    // Release runs after the lock is dropped, so whatever the last Release does happens without
    // m_lock held.
    SimServices* s = nullptr;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_objects.clear();
        s = m_services;
        m_services = nullptr;
    }
    if (s)
        s->Release();
}

HRESULT STDMETHODCALLTYPE SimEnumerator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (Zombie("QueryInterface"))
        return RPC_E_DISCONNECTED;
    if (riid == IID_IUnknown || riid == IID_IEnumWbemClassObject) {
        *ppv = static_cast<IEnumWbemClassObject*>(this);
    } else if (riid == IID_IClientSecurity) {
        // Asking for IClientSecurity is itself a journalled step that FailsAtStep can fail.
        JournalEntry e;
        e.step = "clientsecurity";
        e.target = m_class;
        e.machine = m_ctx.machine;
        HRESULT hr = S_OK;
        if (FailsAtStep(e, &hr))
            return hr;
        *ppv = static_cast<IClientSecurity*>(this);
        AddRefImpl();
        RecordCall(e, S_OK);
        return S_OK;
    } else {
        return E_NOINTERFACE;
    }
    // Reached only for IUnknown and IEnumWbemClassObject; the IClientSecurity branch takes its own
    // reference.
    AddRefImpl();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SimEnumerator::Next(LONG lTimeout, ULONG uCount, IWbemClassObject** apObjects,
                                             ULONG* puReturned)
{
    if (Zombie("Next"))
        return RPC_E_DISCONNECTED;
    JournalEntry e;
    e.step = "next";
    e.target = m_class;
    e.machine = m_ctx.machine;
    e.Add("timeout", std::to_string(lTimeout));
    e.Add("count", std::to_string(uCount));
    if (puReturned)
        *puReturned = 0;
    HRESULT hr = S_OK;
    FaultHit f;
    if (FailsAtStep(e, &hr, &f))
        return hr;
    ULONG n = 0;
    // A fault in mode "empty" does not fail the call: it reports WBEM_S_FALSE with nothing
    // returned.
    if (f.hit && f.mode == "empty") {
        hr = WBEM_S_FALSE;
    } else if (!apObjects || !puReturned || uCount == 0) {
        hr = WBEM_E_INVALID_PARAMETER;
    } else {
        SimServices* services = nullptr;
        {
            std::lock_guard<std::mutex> g(m_lock);
            services = m_services;
        }
        // Reachability is checked before m_pending, so a lost connection hides a failed query.
        hr = services ? services->Reachable() : RPC_E_DISCONNECTED;
        if (SUCCEEDED(hr)) {
            std::lock_guard<std::mutex> g(m_lock);
            if (FAILED(m_pending)) {
                hr = m_pending;
            } else {
                // e.g. with 3 objects and uCount 2, the first call returns 2 and WBEM_S_NO_ERROR,
                // the second 1 and WBEM_S_FALSE, later calls 0 and WBEM_S_FALSE.
                while (n < uCount && m_next < m_objects.size())
                    apObjects[n++] = new SimClassObject(m_objects[m_next++]->DeepCopy(), m_ctx);
                *puReturned = n;
                hr = n == uCount ? static_cast<HRESULT>(WBEM_S_NO_ERROR) : static_cast<HRESULT>(WBEM_S_FALSE);
            }
        }
    }
    // Logged as 0 on every failure path.
    e.Add("returned", std::to_string(n));
    RecordCall(e, hr);
    return hr;
}

// Rewinds to the first object; m_pending is kept, so a failed query fails again.
HRESULT STDMETHODCALLTYPE SimEnumerator::Reset()
{
    if (Zombie("Reset"))
        return RPC_E_DISCONNECTED;
    std::lock_guard<std::mutex> g(m_lock);
    m_next = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SimEnumerator::NextAsync(ULONG, IWbemObjectSink*)
{
    return Zombie("NextAsync") ? RPC_E_DISCONNECTED : static_cast<HRESULT>(WBEM_E_NOT_SUPPORTED);
}

HRESULT STDMETHODCALLTYPE SimEnumerator::Clone(IEnumWbemClassObject**)
{
    return Zombie("Clone") ? RPC_E_DISCONNECTED : static_cast<HRESULT>(WBEM_E_NOT_SUPPORTED);
}

// Clamps at the end: skipping 5 of 3 leaves m_next at 3 and returns WBEM_S_FALSE, skipping 2 of 3
// returns WBEM_S_NO_ERROR. It does not consult m_pending.
HRESULT STDMETHODCALLTYPE SimEnumerator::Skip(LONG, ULONG nCount)
{
    if (Zombie("Skip"))
        return RPC_E_DISCONNECTED;
    std::lock_guard<std::mutex> g(m_lock);
    m_next = std::min(m_objects.size(), m_next + static_cast<size_t>(nCount));
    return m_next < m_objects.size() ? static_cast<HRESULT>(WBEM_S_NO_ERROR) : static_cast<HRESULT>(WBEM_S_FALSE);
}

// Reports DefaultBlanket values whatever SetBlanket was given earlier, and writes no journal
// entry.
HRESULT STDMETHODCALLTYPE SimEnumerator::QueryBlanket(IUnknown*, DWORD* pAuthnSvc, DWORD* pAuthzSvc,
                                                     OLECHAR** pServerPrincName, DWORD* pAuthnLevel,
                                                     DWORD* pImpLevel, void** pAuthInfo, DWORD* pCapabilites)
{
    if (Zombie("QueryBlanket"))
        return RPC_E_DISCONNECTED;
    return DefaultBlanket(pAuthnSvc, pAuthzSvc, pServerPrincName, pAuthnLevel, pImpLevel, pAuthInfo, pCapabilites);
}

// pProxy may be any SimServices, whose ApplyBlanket takes the levels and auth info, or this
// enumerator itself, for which the levels are only journalled; anything else is E_INVALIDARG.
HRESULT STDMETHODCALLTYPE SimEnumerator::SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc,
                                                   OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel,
                                                   void* pAuthInfo, DWORD dwCapabilities)
{
    if (Zombie("SetBlanket"))
        return RPC_E_DISCONNECTED;
    JournalEntry e;
    e.step = "setblanket";
    e.target = m_class;
    e.machine = m_ctx.machine;
    e.Add("authn-svc", std::to_string(dwAuthnSvc));
    e.Add("authz-svc", std::to_string(dwAuthzSvc));
    e.Add("principal", PrincipalText(pServerPrincName));
    e.Add("caps", std::to_string(dwCapabilities));
    HRESULT hr = S_OK;
    if (FailsAtStep(e, &hr))
        return hr;
    SimServices* services = nullptr;
    IEnumWbemClassObject* self = nullptr;
    if (!pProxy) {
        hr = E_INVALIDARG;
    } else if (SUCCEEDED(pProxy->QueryInterface(IID_ISimServices, reinterpret_cast<void**>(&services)))) {
        e.Add("proxy", "services");
        services->ApplyBlanket(dwAuthnLevel, dwImpLevel, pAuthInfo, e);
        // Drops the reference QueryInterface added.
        static_cast<IWbemServices*>(services)->Release();
    } else if (SUCCEEDED(pProxy->QueryInterface(IID_IEnumWbemClassObject, reinterpret_cast<void**>(&self))) &&
               self == static_cast<IEnumWbemClassObject*>(this)) {
        e.Add("proxy", "enumerator");
        e.Add("authn-level", std::to_string(dwAuthnLevel));
        e.Add("imp-level", std::to_string(dwImpLevel));
    } else {
        hr = E_INVALIDARG;
    }
    // self keeps its QueryInterface reference even when it is a different enumerator, so it is
    // released on every path.
    if (self)
        self->Release();
    RecordCall(e, hr);
    return hr;
}

// Not implemented, and not journalled.
HRESULT STDMETHODCALLTYPE SimEnumerator::CopyProxy(IUnknown*, IUnknown**)
{
    return Zombie("CopyProxy") ? RPC_E_DISCONNECTED : static_cast<HRESULT>(E_NOTIMPL);
}

}  // namespace QorvSim
