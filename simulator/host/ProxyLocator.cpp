#include "ProxyLocator.h"

#include "Channel.h"
#include "ProxyServices.h"

namespace QorvSimHost {

namespace {
const char* const kLocal = "127.0.0.1";
}

std::string ProxyLocator::AddressOf(const BSTR strNetworkResource)
{
    const std::wstring resource = strNetworkResource ? strNetworkResource : L"";
    // A path without a leading server part, or a null BSTR read as empty, goes to the local
    // service; e.g. root\cimv2 gives 127.0.0.1.
    if (resource.compare(0, 2, L"\\\\") != 0)
        return kLocal;
    const size_t slash = resource.find(L'\\', 2);
    const std::wstring server = resource.substr(2, slash == std::wstring::npos ? std::wstring::npos : slash - 2);
    if (!IsLoopbackText(server))
        return kLocal;
    return std::string(server.begin(), server.end());
}

HRESULT STDMETHODCALLTYPE ProxyLocator::QueryInterface(REFIID riid, void** ppv)
{
    HRESULT hr;
    if (QueryStart(riid, ppv, &hr))
        return hr;
    if (riid != IID_IUnknown && riid != IID_IWbemLocator)
        return E_NOINTERFACE;
    *ppv = static_cast<IWbemLocator*>(this);
    AddRefImpl();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ProxyLocator::ConnectServer(const BSTR strNetworkResource, const BSTR strUser,
                                                     const BSTR strPassword, const BSTR strLocale, LONG lSecurityFlags,
                                                     const BSTR strAuthority, IWbemContext* pCtx,
                                                     IWbemServices** ppNamespace)
{
    if (Zombie("ConnectServer"))
        return RPC_E_DISCONNECTED;
    if (ppNamespace)
        *ppNamespace = nullptr;
    Writer w = Request(Op::ConnectServer);
    w.WStr(strNetworkResource);
    w.WStr(strUser);
    w.WStr(strPassword);
    w.WStr(strLocale);
    w.I32(lSecurityFlags);
    w.WStr(strAuthority);
    w.U8(pCtx ? 1 : 0);
    w.U8(ppNamespace ? 1 : 0);
    const std::string address = AddressOf(strNetworkResource);
    Reader r({});
    // Sent on Channel directly rather than through this locator's own Call, because the connection
    // lives at the address chosen from the path, not at the locator's.
    const HRESULT hr = Channel::Instance().Call(address, w, &r);
    Deliver<ProxyServices>(r.U64(), address, ppNamespace);
    return hr;
}

HRESULT STDMETHODCALLTYPE ProxyLocatorFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE ProxyLocatorFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    // The service makes (and counts) the locator; without a service the locator is still
    // made, as the system's is, and its connections fail until the service runs.
    Writer w = Channel::Request(Op::Create);
    Reader r({});
    HRESULT hr = Channel::Instance().Call(kLocal, w, &r);
    const uint64_t handle = r.U64();
    // A failure with a readable reply is the service's answer and is returned. A failure with no
    // readable reply still yields a locator, with handle 0.
    if (FAILED(hr) && r.Ok())
        return hr;
    ProxyLocator* locator = new ProxyLocator(SUCCEEDED(hr) ? handle : 0, kLocal);
    hr = locator->QueryInterface(riid, ppv);
    // Drops this function's own reference, leaving only the one QueryInterface handed to the
    // caller.
    locator->Release();
    return hr;
}

}  // namespace QorvSimHost
