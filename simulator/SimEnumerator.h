// IEnumWbemClassObject (with IClientSecurity) over the answer of one query.
#pragma once

#include <windows.h>
#include <wbemidl.h>

#include <mutex>
#include <string>
#include <vector>

#include "ComBase.h"
#include "SimClassObject.h"

namespace QorvSim {

class SimServices;

// Holds the objects one query answered, with m_next as the read position in m_objects.
class SimEnumerator : public IEnumWbemClassObject, public IClientSecurity, public ComBase {
public:
    // pending: the failure a semi-synchronous query reports at its first Next.
    SimEnumerator(SimServices* services, const std::string& className, const std::vector<ObjectPtr>& objects,
                  HRESULT pending);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    // IEnumWbemClassObject
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Next(LONG lTimeout, ULONG uCount, IWbemClassObject** apObjects, ULONG* puReturned) override;
    HRESULT STDMETHODCALLTYPE NextAsync(ULONG uCount, IWbemObjectSink* pSink) override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject** ppEnum) override;
    HRESULT STDMETHODCALLTYPE Skip(LONG lTimeout, ULONG nCount) override;

    // IClientSecurity
    HRESULT STDMETHODCALLTYPE QueryBlanket(IUnknown* pProxy, DWORD* pAuthnSvc, DWORD* pAuthzSvc,
                                           OLECHAR** pServerPrincName, DWORD* pAuthnLevel, DWORD* pImpLevel,
                                           void** pAuthInfo, DWORD* pCapabilites) override;
    HRESULT STDMETHODCALLTYPE SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc,
                                         OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel,
                                         void* pAuthInfo, DWORD dwCapabilities) override;
    HRESULT STDMETHODCALLTYPE CopyProxy(IUnknown* pProxy, IUnknown** ppCopy) override;

protected:
    void OnZombie() override;
    const char* TypeName() const override { return "IEnumWbemClassObject"; }

private:
    std::mutex m_lock;
    // ExecQuery passes the SimServices that ran the query.
    SimServices* m_services;
    ObjectContext m_ctx;
    std::string m_class;
    std::vector<ObjectPtr> m_objects;
    // Index into m_objects of the next object to hand out; it starts at the first object.
    size_t m_next = 0;
    // Per the constructor comment, this holds the failure a semi-synchronous query reports at its
    // first Next. ExecQuery passes S_OK when the class was found.
    HRESULT m_pending;
};

// {0E2B7C44-8F3D-4F0A-A8B6-51C3D2E9F7A0}: asks one of our services objects for itself.
extern const IID IID_ISimServices;

}  // namespace QorvSim
