// What every object of the locator DLL shares: the service object it stands for (a handle),
// the address its calls go to, and reference counting. After its last Release an object
// stays as a zombie (only the oldest of very many are freed): a later call on it is counted by
// the service as a violation and answered with RPC_E_DISCONNECTED, as in-process.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "VariantWire.h"

namespace QorvSimHost {

// {3C9E41A7-5B2D-4E8F-9A06-7D1C8B5E2F93}: asks an object of ours for its ProxyBase.
extern const IID IID_IQorvSimProxy;

class ProxyBase {
public:
    ProxyBase(uint64_t handle, const std::string& address) : m_handle(handle), m_address(address) {}
    virtual ~ProxyBase() = default;
    ProxyBase(const ProxyBase&) = delete;
    ProxyBase& operator=(const ProxyBase&) = delete;

    uint64_t Handle() const { return m_handle; }
    const std::string& Address() const { return m_address; }
    ULONG AddRefImpl();
    ULONG ReleaseImpl();

    // Ours (one reference taken: ReleaseImpl it), null for any other object; a failure of
    // the object's own QueryInterface (a zombie's) in *hr.
    static ProxyBase* From(IUnknown* unk, HRESULT* hr);

protected:
    // True (the violation sent) when the caller uses an object it already released.
    bool Zombie(const char* method);
    virtual const char* TypeName() const = 0;
    // True when the service may learn of the last Release with the next call (nobody waits
    // for its answer).
    virtual bool DeferRelease() const { return false; }
    // Runs once, at the last Release, before the object becomes a zombie.
    virtual void OnFinalRelease() {}
    // A request of op on this object.
    Writer Request(Op op) const;
    HRESULT Call(const Writer& request, Reader* answer) const;
    // The start every QueryInterface shares: true, with *hr, when it is answered already (no
    // out pointer, a zombie, or IID_IQorvSimProxy).
    bool QueryStart(REFIID riid, void** ppv, HRESULT* hr);

private:
    const uint64_t m_handle;
    const std::string m_address;
    std::atomic<long> m_refs{1};
    std::atomic<bool> m_zombie{false};
};

// Interface pointers of the client on the wire: our objects by handle, new handles as new
// class-object proxies at the given address.
class ProxyCodec : public ObjectCodec {
public:
    explicit ProxyCodec(const std::string& address) : m_address(address) {}
    HRESULT WriteObject(Writer& w, IUnknown* obj) override;
    HRESULT ReadObject(ObjTag tag, uint64_t handle, IUnknown** out) override;

private:
    std::string m_address;
};

// Wraps a handle of a new service object as proxy P and hands it out through out (released
// again when the caller did not ask for it, so that the service's object is not kept).
template <class P, class I>
void Deliver(uint64_t handle, const std::string& address, I** out)
{
    if (!handle)
        return;
    P* p = new P(handle, address);
    if (out)
        *out = p;
    else
        p->Release();
}

}  // namespace QorvSimHost
