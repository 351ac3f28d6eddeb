/*
 * Carries IClientSecurity's blanket calls to the service object behind this proxy. QueryBlanket
 * reads the service's blanket back into the caller's out-arguments, SetBlanket sends the target
 * object and every blanket field, and CopyProxy is not implemented.
 */
#include "ProxySecurity.h"

#include <cstring>

namespace QorvSimHost {

HRESULT STDMETHODCALLTYPE ProxySecurity::QueryBlanket(IUnknown*, DWORD* pAuthnSvc, DWORD* pAuthzSvc,
                                                     OLECHAR** pServerPrincName, DWORD* pAuthnLevel, DWORD* pImpLevel,
                                                     void** pAuthInfo, DWORD* pCapabilites)
{
    if (Zombie("QueryBlanket"))
        return RPC_E_DISCONNECTED;
    Writer w = Request(Op::QueryBlanket);
    Reader r({});
    const HRESULT hr = Call(w, &r);
    if (FAILED(hr))
        return hr;
    // All fields are read in reply order before any out-argument is written; hasPrincipal tells a
    // missing principal from an empty one.
    const DWORD authnSvc = r.U32(), authzSvc = r.U32();
    bool hasPrincipal = false;
    const std::wstring principal = r.WStr(&hasPrincipal);
    const DWORD authnLevel = r.U32(), impLevel = r.U32(), caps = r.U32();
    if (pAuthnSvc) *pAuthnSvc = authnSvc;
    if (pAuthzSvc) *pAuthzSvc = authzSvc;
    if (pServerPrincName) {
        *pServerPrincName = nullptr;
        if (hasPrincipal) {
            // The caller receives its own CoTaskMemAlloc copy, terminator included; e.g. a
            // 2-character name needs (2+1)*2 = 6 bytes. If the allocation fails, the name stays
            // null and the call still succeeds.
            const size_t bytes = (principal.size() + 1) * sizeof(OLECHAR);
            *pServerPrincName = static_cast<OLECHAR*>(CoTaskMemAlloc(bytes));
            if (*pServerPrincName)
                std::memcpy(*pServerPrincName, principal.c_str(), bytes);
        }
    }
    if (pAuthnLevel) *pAuthnLevel = authnLevel;
    if (pImpLevel) *pImpLevel = impLevel;
    // The identity is not returned; the caller gets null.
    if (pAuthInfo) *pAuthInfo = nullptr;
    if (pCapabilites) *pCapabilites = caps;
    return hr;
}

HRESULT STDMETHODCALLTYPE ProxySecurity::SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc,
                                                   OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel,
                                                   void* pAuthInfo, DWORD dwCapabilities)
{
    if (Zombie("SetBlanket"))
        return RPC_E_DISCONNECTED;
    Writer w = Request(Op::SetBlanket);
    ProxyCodec codec(Address());
    // An object the codec cannot encode fails the call before anything is sent.
    const HRESULT hr = codec.WriteObject(w, pProxy);
    if (FAILED(hr))
        return hr;
    w.U32(dwAuthnSvc);
    w.U32(dwAuthzSvc);
    WritePrincipal(w, pServerPrincName);
    w.U32(dwAuthnLevel);
    w.U32(dwImpLevel);
    WriteIdentity(w, pAuthInfo);
    w.U32(dwCapabilities);
    Reader r({});
    return Call(w, &r);
}

HRESULT STDMETHODCALLTYPE ProxySecurity::CopyProxy(IUnknown*, IUnknown**)
{
    return Zombie("CopyProxy") ? RPC_E_DISCONNECTED : static_cast<HRESULT>(E_NOTIMPL);
}

}  // namespace QorvSimHost
