// IWbemServices (with IClientSecurity) of one namespace of one simulated machine.
#pragma once

#include <windows.h>
#include <wbemidl.h>

#include <mutex>
#include <string>

#include "ComBase.h"
#include "SimClassObject.h"

namespace QorvSim {

// One connection to one namespace of one simulated machine, created by SimLocator::ConnectServer.
// Reachable, Authorised and ApplyBlanket each lock the simulator's ModelLock themselves. Because
// std::mutex is not recursive, none of them may be called while that lock is held.
class SimServices : public IWbemServices, public IClientSecurity, public ComBase {
public:
    // The epoch must be the machine's epoch at connect time. Otherwise Reachable fails on the
    // first call.
    SimServices(const ObjectContext& ctx, bool remote, uint32_t epoch, const std::wstring& user,
                const std::wstring& password);

    // Holds the machine key, host name and lowercased namespace set by ConnectServer.
    const ObjectContext& Context() const { return m_ctx; }
    // RPC_S_SERVER_UNAVAILABLE once the machine is gone, off or restarted since the connection.
    HRESULT Reachable();
    // E_ACCESSDENIED for a remote call without the caller's identity on the proxy.
    HRESULT Authorised();
    // The blanket of this proxy, from CoSetProxyBlanket or an enumerator's SetBlanket.
    void ApplyBlanket(DWORD authnLevel, DWORD impLevel, void* authInfo, JournalEntry& e);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    // IClientSecurity
    HRESULT STDMETHODCALLTYPE QueryBlanket(IUnknown* pProxy, DWORD* pAuthnSvc, DWORD* pAuthzSvc,
                                           OLECHAR** pServerPrincName, DWORD* pAuthnLevel, DWORD* pImpLevel,
                                           void** pAuthInfo, DWORD* pCapabilites) override;
    // pProxy must answer IID_ISimServices. The blanket is stored on that proxy, not necessarily on
    // this object.
    HRESULT STDMETHODCALLTYPE SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc,
                                         OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel,
                                         void* pAuthInfo, DWORD dwCapabilities) override;
    // Always returns E_NOTIMPL, unless the object is a zombie.
    HRESULT STDMETHODCALLTYPE CopyProxy(IUnknown* pProxy, IUnknown** ppCopy) override;

    // IWbemServices
    HRESULT STDMETHODCALLTYPE OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**, IWbemCallResult**) override;
    HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink*) override;
    HRESULT STDMETHODCALLTYPE QueryObjectSink(LONG, IWbemObjectSink**) override;
    HRESULT STDMETHODCALLTYPE GetObject(const BSTR strObjectPath, LONG lFlags, IWbemContext* pCtx,
                                        IWbemClassObject** ppObject, IWbemCallResult** ppCallResult) override;
    HRESULT STDMETHODCALLTYPE GetObjectAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override;
    HRESULT STDMETHODCALLTYPE PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override;
    HRESULT STDMETHODCALLTYPE PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override;
    HRESULT STDMETHODCALLTYPE DeleteClass(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override;
    HRESULT STDMETHODCALLTYPE DeleteClassAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override;
    HRESULT STDMETHODCALLTYPE CreateClassEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override;
    HRESULT STDMETHODCALLTYPE CreateClassEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override;
    HRESULT STDMETHODCALLTYPE PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override;
    HRESULT STDMETHODCALLTYPE PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override;
    HRESULT STDMETHODCALLTYPE DeleteInstance(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override;
    HRESULT STDMETHODCALLTYPE DeleteInstanceAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override;
    HRESULT STDMETHODCALLTYPE CreateInstanceEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override;
    HRESULT STDMETHODCALLTYPE CreateInstanceEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override;
    HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR strQueryLanguage, const BSTR strQuery, LONG lFlags,
                                        IWbemContext* pCtx, IEnumWbemClassObject** ppEnum) override;
    HRESULT STDMETHODCALLTYPE ExecQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override;
    HRESULT STDMETHODCALLTYPE ExecNotificationQuery(const BSTR, const BSTR, LONG, IWbemContext*,
                                                    IEnumWbemClassObject**) override;
    HRESULT STDMETHODCALLTYPE ExecNotificationQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*,
                                                         IWbemObjectSink*) override;
    HRESULT STDMETHODCALLTYPE ExecMethod(const BSTR strObjectPath, const BSTR strMethodName, LONG lFlags,
                                         IWbemContext* pCtx, IWbemClassObject* pInParams,
                                         IWbemClassObject** ppOutParams, IWbemCallResult** ppCallResult) override;
    HRESULT STDMETHODCALLTYPE ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                              IWbemObjectSink*) override;

protected:
    const char* TypeName() const override { return "IWbemServices"; }

private:
    // Returns RPC_E_DISCONNECTED for a zombie and WBEM_E_NOT_SUPPORTED otherwise, with nothing
    // journaled.
    HRESULT NotSupported(const char* method);
    bool IsWmi() const;
    // Accepts a relative path or a full "\\\\server\\namespace:" path whose namespace equals this
    // connection's. It fills the class and the whole relative path.
    HRESULT ResolvePath(const std::wstring& path, std::wstring* className, std::wstring* relPath);

    // Every model lookup goes through m_ctx.machine, so all calls see the machine this connection
    // chose.
    ObjectContext m_ctx;
    // Only remote connections are subject to the blanket check in Authorised.
    bool m_remote;
    // A mismatch with the machine's current epoch makes every served call fail as unavailable.
    uint32_t m_epoch;
    std::wstring m_user;
    std::wstring m_password;
    // Guards only m_identityOk, and is never held together with ModelLock.
    std::mutex m_lock;
    // Starts false, so on a strict remote machine every served call is denied until SetBlanket
    // supplies a matching Unicode identity at impersonate level or higher.
    bool m_identityOk = false;
};

// A null BSTR becomes an empty string. The text is read up to the terminator, so plain wide
// strings work too.
std::wstring BstrText(const BSTR b);

}  // namespace QorvSim
