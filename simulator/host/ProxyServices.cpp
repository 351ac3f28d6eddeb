/*
 * Forwards a namespace connection's calls to the service. GetObject, ExecQuery and ExecMethod send
 * their arguments plus one presence byte per optional pointer, then wrap the handle in the reply
 * as a class-object or enumerator proxy at this connection's address; every other IWbemServices
 * call answers not supported. Each call first checks Zombie, so a released proxy answers
 * RPC_E_DISCONNECTED. ExecMethod also reads a property copy after the out-parameter handle, so its
 * result can answer Get locally.
 */
#include "ProxyServices.h"

#include "ProxyClassObject.h"
#include "ProxyEnumerator.h"

namespace QorvSimHost {

HRESULT STDMETHODCALLTYPE ProxyServices::QueryInterface(REFIID riid, void** ppv)
{
    HRESULT hr;
    if (QueryStart(riid, ppv, &hr))
        return hr;
    // IClientSecurity is granted locally here without asking the service, unlike the enumerator.
    if (riid == IID_IUnknown || riid == IID_IWbemServices)
        *ppv = static_cast<IWbemServices*>(this);
    else if (riid == IID_IClientSecurity)
        *ppv = static_cast<IClientSecurity*>(this);
    else
        return E_NOINTERFACE;
    AddRefImpl();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ProxyServices::GetObject(const BSTR strObjectPath, LONG lFlags, IWbemContext* pCtx,
                                                  IWbemClassObject** ppObject, IWbemCallResult** ppCallResult)
{
    if (Zombie("GetObject"))
        return RPC_E_DISCONNECTED;
    // Cleared before the call, so any failure leaves the caller with null.
    if (ppObject)
        *ppObject = nullptr;
    // The order of the writes below is the wire order; changing it changes what the service
    // receives.
    Writer w = Request(Op::GetObject);
    w.WStr(strObjectPath);
    w.I32(lFlags);
    w.U8(pCtx ? 1 : 0);
    w.U8(ppObject ? 1 : 0);
    // Only whether pCtx and ppCallResult were given is sent; the context's contents do not travel.
    w.U8(ppCallResult ? 1 : 0);
    Reader r({});
    const HRESULT hr = Call(w, &r);
    // The handle becomes a ProxyClassObject bound to this connection's address, and the caller
    // gets the service's HRESULT unchanged.
    Deliver<ProxyClassObject>(r.U64(), Address(), ppObject);
    return hr;
}

HRESULT STDMETHODCALLTYPE ProxyServices::ExecQuery(const BSTR strQueryLanguage, const BSTR strQuery, LONG lFlags,
                                                  IWbemContext* pCtx, IEnumWbemClassObject** ppEnum)
{
    if (Zombie("ExecQuery"))
        return RPC_E_DISCONNECTED;
    if (ppEnum)
        *ppEnum = nullptr;
    Writer w = Request(Op::ExecQuery);
    w.WStr(strQueryLanguage);
    w.WStr(strQuery);
    w.I32(lFlags);
    w.U8(pCtx ? 1 : 0);
    w.U8(ppEnum ? 1 : 0);
    Reader r({});
    const HRESULT hr = Call(w, &r);
    // The query's answer stays with the service; the caller gets an enumerator proxy holding its
    // handle.
    Deliver<ProxyEnumerator>(r.U64(), Address(), ppEnum);
    return hr;
}

HRESULT STDMETHODCALLTYPE ProxyServices::ExecMethod(const BSTR strObjectPath, const BSTR strMethodName, LONG lFlags,
                                                   IWbemContext* pCtx, IWbemClassObject* pInParams,
                                                   IWbemClassObject** ppOutParams, IWbemCallResult** ppCallResult)
{
    if (Zombie("ExecMethod"))
        return RPC_E_DISCONNECTED;
    if (ppOutParams)
        *ppOutParams = nullptr;
    Writer w = Request(Op::ExecMethod);
    w.WStr(strObjectPath);
    w.WStr(strMethodName);
    w.I32(lFlags);
    w.U8(pCtx ? 1 : 0);
    ProxyCodec codec(Address());
    // The in-parameters are encoded into their own writer first, so their tag byte can be checked
    // before anything is appended to the request.
    Writer in;
    HRESULT hr = codec.WriteObject(in, pInParams);
    if (FAILED(hr))
        return hr;
    // In-parameters must be objects the service made (from SpawnInstance).
    if (in.Data()[0] == static_cast<uint8_t>(ObjTag::Foreign))
        return WBEM_E_INVALID_PARAMETER;
    // Placed after the context byte and before the two presence bytes.
    w.Bytes(in.Data().data(), in.Data().size());
    w.U8(ppOutParams ? 1 : 0);
    w.U8(ppCallResult ? 1 : 0);
    Reader r({});
    hr = Call(w, &r);
    // The out-parameters come by value: a copy of their properties follows the handle.
    const uint64_t out = r.U64();
    // A zero handle means no out-parameters. Otherwise the copy is read either way, and without
    // ppOutParams the new proxy is released at once.
    if (out) {
        // Built here rather than through Deliver, because the copy that follows the handle has to
        // be passed to the constructor.
        ProxyClassObject* p = new ProxyClassObject(out, Address(), ObjectCopy::Read(r, Address()));
        if (ppOutParams)
            *ppOutParams = p;
        else
            p->Release();
    }
    return hr;
}

HRESULT ProxyServices::NotSupported(const char* method)
{
    // Zombie is checked first, so a released connection reports disconnection rather than not
    // supported.
    return Zombie(method) ? RPC_E_DISCONNECTED : static_cast<HRESULT>(WBEM_E_NOT_SUPPORTED);
}

HRESULT STDMETHODCALLTYPE ProxyServices::OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**, IWbemCallResult**)
{
    // Each unsupported call below passes its own name to NotSupported, which hands it on to
    // Zombie.
    return NotSupported("OpenNamespace");
}
HRESULT STDMETHODCALLTYPE ProxyServices::CancelAsyncCall(IWbemObjectSink*) { return NotSupported("CancelAsyncCall"); }
HRESULT STDMETHODCALLTYPE ProxyServices::QueryObjectSink(LONG, IWbemObjectSink**) { return NotSupported("QueryObjectSink"); }
HRESULT STDMETHODCALLTYPE ProxyServices::GetObjectAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("GetObjectAsync");
}
HRESULT STDMETHODCALLTYPE ProxyServices::PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**)
{
    return NotSupported("PutClass");
}
HRESULT STDMETHODCALLTYPE ProxyServices::PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("PutClassAsync");
}
HRESULT STDMETHODCALLTYPE ProxyServices::DeleteClass(const BSTR, LONG, IWbemContext*, IWbemCallResult**)
{
    return NotSupported("DeleteClass");
}
HRESULT STDMETHODCALLTYPE ProxyServices::DeleteClassAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("DeleteClassAsync");
}
HRESULT STDMETHODCALLTYPE ProxyServices::CreateClassEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
{
    return NotSupported("CreateClassEnum");
}
HRESULT STDMETHODCALLTYPE ProxyServices::CreateClassEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("CreateClassEnumAsync");
}
HRESULT STDMETHODCALLTYPE ProxyServices::PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**)
{
    return NotSupported("PutInstance");
}
HRESULT STDMETHODCALLTYPE ProxyServices::PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("PutInstanceAsync");
}
HRESULT STDMETHODCALLTYPE ProxyServices::DeleteInstance(const BSTR, LONG, IWbemContext*, IWbemCallResult**)
{
    return NotSupported("DeleteInstance");
}
HRESULT STDMETHODCALLTYPE ProxyServices::DeleteInstanceAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("DeleteInstanceAsync");
}
HRESULT STDMETHODCALLTYPE ProxyServices::CreateInstanceEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
{
    return NotSupported("CreateInstanceEnum");
}
HRESULT STDMETHODCALLTYPE ProxyServices::CreateInstanceEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("CreateInstanceEnumAsync");
}
HRESULT STDMETHODCALLTYPE ProxyServices::ExecQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return NotSupported("ExecQueryAsync");
}
HRESULT STDMETHODCALLTYPE ProxyServices::ExecNotificationQuery(const BSTR, const BSTR, LONG, IWbemContext*,
                                                              IEnumWbemClassObject**)
{
    return NotSupported("ExecNotificationQuery");
}
HRESULT STDMETHODCALLTYPE ProxyServices::ExecNotificationQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*,
                                                                   IWbemObjectSink*)
{
    return NotSupported("ExecNotificationQueryAsync");
}
HRESULT STDMETHODCALLTYPE ProxyServices::ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                                        IWbemObjectSink*)
{
    return NotSupported("ExecMethodAsync");
}

}  // namespace QorvSimHost
