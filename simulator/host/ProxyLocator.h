// IWbemLocator of the locator DLL. ConnectServer goes to the machine's own address: a remote
// machine named by a 127.0.0.0/8 address is a real connection to that address; every other
// name goes to the service on 127.0.0.1, whose model answers for it.
#pragma once

#include <wbemidl.h>

#include "ProxyBase.h"

namespace QorvSimHost {

class ProxyLocator : public IWbemLocator, public ProxyBase {
public:
    // handle 0: made while the service was not running (it connects once it runs).
    using ProxyBase::ProxyBase;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR strNetworkResource, const BSTR strUser, const BSTR strPassword,
                                            const BSTR strLocale, LONG lSecurityFlags, const BSTR strAuthority,
                                            IWbemContext* pCtx, IWbemServices** ppNamespace) override;

    // The address a namespace path's server is reached at.
    static std::string AddressOf(const BSTR strNetworkResource);

protected:
    const char* TypeName() const override { return "IWbemLocator"; }
};

// The class factory the DLL hands out for CLSID_WbemLocator; one static object, not counted.
class ProxyLocatorFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace QorvSimHost
