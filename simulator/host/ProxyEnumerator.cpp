/*
 * Forwards an enumerator's calls to the service object behind its handle. Next, Reset and Skip
 * travel; NextAsync and Clone answer not supported. Every call first checks Zombie and answers
 * RPC_E_DISCONNECTED when it holds. Objects returned by Next become ProxyClassObject proxies at
 * this enumerator's address, with no property copy.
 */
#include "ProxyEnumerator.h"

#include "ProxyClassObject.h"

namespace QorvSimHost {

HRESULT STDMETHODCALLTYPE ProxyEnumerator::QueryInterface(REFIID riid, void** ppv)
{
    HRESULT hr;
    if (QueryStart(riid, ppv, &hr))
        return hr;
    if (riid == IID_IUnknown || riid == IID_IEnumWbemClassObject) {
        *ppv = static_cast<IEnumWbemClassObject*>(this);
    } else if (riid == IID_IClientSecurity) {
        // The service decides: a failure can be injected there.
        Writer w = Request(Op::QueryInterface);
        w.Guid(riid);
        Reader r({});
        hr = Call(w, &r);
        if (FAILED(hr))
            return hr;
        *ppv = static_cast<IClientSecurity*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // Each interface handed out carries one reference for the caller. The IClientSecurity view is
    // granted only after the service accepts it.
    AddRefImpl();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ProxyEnumerator::Next(LONG lTimeout, ULONG uCount, IWbemClassObject** apObjects,
                                               ULONG* puReturned)
{
    if (Zombie("Next"))
        return RPC_E_DISCONNECTED;
    // Zeroed before the call, so a failed or refused Next reports no objects.
    if (puReturned)
        *puReturned = 0;
    Writer w = Request(Op::EnumNext);
    w.I32(lTimeout);
    w.U32(uCount);
    // Presence bytes tell the service which out-arguments the caller supplied.
    w.U8(apObjects ? 1 : 0);
    w.U8(puReturned ? 1 : 0);
    Reader r({});
    const HRESULT hr = Call(w, &r);
    ULONG n = r.U32();
    // A count larger than the caller's array, or no array at all, delivers nothing rather than
    // writing past the array; e.g. uCount 10 with a reply of 12 gives 0 returned objects.
    if (!apObjects || n > uCount)
        n = 0;
    for (ULONG k = 0; k < n; ++k) {
        // Cleared first, so a slot the delivery does not fill is left null.
        apObjects[k] = nullptr;
        Deliver<ProxyClassObject>(r.U64(), Address(), &apObjects[k]);
    }
    if (puReturned)
        *puReturned = n;
    return hr;
}

HRESULT STDMETHODCALLTYPE ProxyEnumerator::Reset()
{
    if (Zombie("Reset"))
        return RPC_E_DISCONNECTED;
    Writer w = Request(Op::EnumReset);
    Reader r({});
    return Call(w, &r);
}

HRESULT STDMETHODCALLTYPE ProxyEnumerator::Skip(LONG lTimeout, ULONG nCount)
{
    if (Zombie("Skip"))
        return RPC_E_DISCONNECTED;
    Writer w = Request(Op::EnumSkip);
    w.I32(lTimeout);
    w.U32(nCount);
    Reader r({});
    return Call(w, &r);
}

HRESULT STDMETHODCALLTYPE ProxyEnumerator::NextAsync(ULONG, IWbemObjectSink*)
{
    return Zombie("NextAsync") ? RPC_E_DISCONNECTED : static_cast<HRESULT>(WBEM_E_NOT_SUPPORTED);
}

HRESULT STDMETHODCALLTYPE ProxyEnumerator::Clone(IEnumWbemClassObject**)
{
    return Zombie("Clone") ? RPC_E_DISCONNECTED : static_cast<HRESULT>(WBEM_E_NOT_SUPPORTED);
}

}  // namespace QorvSimHost
