// IClientSecurity of the locator DLL's services and enumerators: the blanket calls go to the
// service's object, with the caller's identity.
#pragma once

#include "ProxyBase.h"

namespace QorvSimHost {

class ProxySecurity : public IClientSecurity, public ProxyBase {
public:
    using ProxyBase::ProxyBase;

    HRESULT STDMETHODCALLTYPE QueryBlanket(IUnknown* pProxy, DWORD* pAuthnSvc, DWORD* pAuthzSvc,
                                           OLECHAR** pServerPrincName, DWORD* pAuthnLevel, DWORD* pImpLevel,
                                           void** pAuthInfo, DWORD* pCapabilites) override;
    HRESULT STDMETHODCALLTYPE SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc,
                                         OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel,
                                         void* pAuthInfo, DWORD dwCapabilities) override;
    HRESULT STDMETHODCALLTYPE CopyProxy(IUnknown* pProxy, IUnknown** ppCopy) override;
};

}  // namespace QorvSimHost
