/*
 * Implements the reference counting, zombie handling and wire requests shared by the locator DLL's
 * proxies. The last ReleaseImpl marks the object a zombie, runs OnFinalRelease and tells the
 * service to release the handle, either posted or as a waited call. It then hands the object to a
 * graveyard instead of deleting it. Every later call on it sends a Violation request naming the
 * type and method. ProxyCodec turns client interface pointers into tags and handles, and turns new
 * handles into class-object proxies.
 */
#include "ProxyBase.h"

#include <deque>
#include <mutex>

#include "Channel.h"
#include "ProxyClassObject.h"

namespace QorvSimHost {

const IID IID_IQorvSimProxy = {0x3c9e41a7, 0x5b2d, 0x4e8f, {0x9a, 0x06, 0x7d, 0x1c, 0x8b, 0x5e, 0x2f, 0x93}};

namespace {

// Zombies are kept so that a late call on one is caught, not a crash; only the oldest are
// really freed, which bounds the memory of a long run.
const size_t kGraveyardLimit = 100000;

// The graveyard's lock and queue are never destroyed. The 100001st burial frees the oldest zombie,
// outside the lock.
void Bury(ProxyBase* zombie)
{
    static std::mutex* const lock = new std::mutex();
    static std::deque<ProxyBase*>* const zombies = new std::deque<ProxyBase*>();
    ProxyBase* freed = nullptr;
    {
        std::lock_guard<std::mutex> g(*lock);
        zombies->push_back(zombie);
        if (zombies->size() > kGraveyardLimit) {
            freed = zombies->front();
            zombies->pop_front();
        }
    }
    delete freed;
}

}  // namespace

ULONG ProxyBase::AddRefImpl()
{
    if (Zombie("AddRef"))
        return 0;
    return static_cast<ULONG>(++m_refs);
}

ULONG ProxyBase::ReleaseImpl()
{
    if (Zombie("Release"))
        return 0;
    const long r = --m_refs;
    // Marked a zombie before OnFinalRelease and the service call, so any call made on it from then
    // on is reported.
    if (r == 0) {
        m_zombie = true;
        OnFinalRelease();
        if (m_handle) {
            Writer w = Request(Op::Release);
            if (DeferRelease()) {
                Channel::Instance().Post(m_address, w);
            } else {
                Reader answer({});
                Call(w, &answer);
            }
        }
        Bury(this);
    }
    return static_cast<ULONG>(r);
}

bool ProxyBase::Zombie(const char* method)
{
    if (!m_zombie)
        return false;
    Writer w = Channel::Request(Op::Violation);
    w.Str(std::string(TypeName()) + "::" + method);
    Reader answer({});
    Channel::Instance().Call(m_address, w, &answer);
    return true;
}

// The op and the calling thread's id come first, then this object's handle.
Writer ProxyBase::Request(Op op) const
{
    Writer w = Channel::Request(op);
    w.U64(m_handle);
    return w;
}

HRESULT ProxyBase::Call(const Writer& request, Reader* answer) const
{
    return Channel::Instance().Call(m_address, request, answer);
}

bool ProxyBase::QueryStart(REFIID riid, void** ppv, HRESULT* hr)
{
    *hr = S_OK;
    if (!ppv) {
        *hr = E_POINTER;
        return true;
    }
    *ppv = nullptr;
    if (Zombie("QueryInterface")) {
        *hr = RPC_E_DISCONNECTED;
        return true;
    }
    if (riid != IID_IQorvSimProxy)
        return false;
    *ppv = this;
    AddRefImpl();
    return true;
}

ProxyBase* ProxyBase::From(IUnknown* unk, HRESULT* hr)
{
    *hr = S_OK;
    if (!unk)
        return nullptr;
    void* p = nullptr;
    // E_NOINTERFACE only means a foreign object, which gives null with S_OK.
    const HRESULT q = unk->QueryInterface(IID_IQorvSimProxy, &p);
    if (FAILED(q)) {
        if (q != E_NOINTERFACE)
            *hr = q;
        return nullptr;
    }
    return static_cast<ProxyBase*>(p);
}

HRESULT ProxyCodec::WriteObject(Writer& w, IUnknown* obj)
{
    HRESULT hr = S_OK;
    ProxyBase* p = ProxyBase::From(obj, &hr);
    if (FAILED(hr))
        return hr;
    // The handle is 0 for a null or foreign pointer; the reference From took is dropped once the
    // handle is written.
    w.U8(static_cast<uint8_t>(!obj ? ObjTag::Null : p ? ObjTag::Handle : ObjTag::Foreign));
    w.U64(p ? p->Handle() : 0);
    if (p)
        p->ReleaseImpl();
    return S_OK;
}

HRESULT ProxyCodec::ReadObject(ObjTag tag, uint64_t handle, IUnknown** out)
{
    *out = nullptr;
    if (tag == ObjTag::Handle && handle)
        *out = static_cast<IWbemClassObject*>(new ProxyClassObject(handle, m_address));
    return S_OK;
}

}  // namespace QorvSimHost
