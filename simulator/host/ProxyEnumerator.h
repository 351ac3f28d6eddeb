// IEnumWbemClassObject (with IClientSecurity) of the locator DLL: a query's answer held by
// the service.
#pragma once

#include <wbemidl.h>

#include "ProxySecurity.h"

namespace QorvSimHost {

// An enumerator proxy that gets its blanket calls and handle plumbing from ProxySecurity.
// QueryInterface hands out IClientSecurity only when the service agrees.
class ProxyEnumerator : public IEnumWbemClassObject, public ProxySecurity {
public:
    using ProxySecurity::ProxySecurity;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    // Both interface views call the same AddRefImpl and ReleaseImpl, so they share one count and
    // one lifetime.
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    // IEnumWbemClassObject
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Next(LONG lTimeout, ULONG uCount, IWbemClassObject** apObjects, ULONG* puReturned) override;
    HRESULT STDMETHODCALLTYPE NextAsync(ULONG uCount, IWbemObjectSink* pSink) override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject** ppEnum) override;
    HRESULT STDMETHODCALLTYPE Skip(LONG lTimeout, ULONG nCount) override;

protected:
    // The name ProxyBase receives for this proxy's interface.
    const char* TypeName() const override { return "IEnumWbemClassObject"; }
};

}  // namespace QorvSimHost
