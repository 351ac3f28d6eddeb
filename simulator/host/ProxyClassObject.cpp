/*
 * Implements IWbemClassObject for the locator DLL by forwarding each call to the service object
 * behind the handle. A proxy may hold a snapshot of the object's properties, read once from the
 * wire; nested objects arrive as proxies with snapshots of their own. Get answers plain reads from
 * that snapshot and posts a journal-only request, so the service still records each read. Put
 * drops the snapshot before changing the object, and the final release drops it outside the lock.
 * Calls that return new objects wrap their handles with Deliver, and unsupported methods answer
 * WBEM_E_NOT_SUPPORTED after the zombie check.
 */
#include "ProxyClassObject.h"

#include "Channel.h"
#include "SimValue.h"

namespace QorvSimHost {

namespace {

// Nested objects of a copy: each handle is followed by that object's own copy.
class CopyReader : public ObjectCodec {
public:
    CopyReader(Reader& r, const std::string& address) : m_r(r), m_address(address) {}
    HRESULT WriteObject(Writer&, IUnknown*) override { return E_NOTIMPL; }
    // Each Handle tag is followed on the stream by that object's own copy, read here recursively
    // before the outer read goes on.
    HRESULT ReadObject(ObjTag tag, uint64_t handle, IUnknown** out) override
    {
        *out = nullptr;
        if (tag == ObjTag::Handle && handle)
            *out = static_cast<IWbemClassObject*>(new ProxyClassObject(handle, m_address, ObjectCopy::Read(m_r, m_address)));
        return S_OK;
    }

private:
    Reader& m_r;
    std::string m_address;
};

}  // namespace

// Clears every value, which releases any nested proxies the copy holds.
ObjectCopy::~ObjectCopy()
{
    for (PropertyCopy& p : m_props)
        VariantClear(&p.value);
}

// The wire form is a marker byte (anything but 1 means no copy), a count of at most 4096, then for
// each property its name, HRESULT, variant and CIM type. Any failure returns null, and the partly
// built copy is destroyed with its values cleared.
std::shared_ptr<const ObjectCopy> ObjectCopy::Read(Reader& r, const std::string& address)
{
    if (r.U8() != 1)
        return nullptr;
    const uint32_t count = r.U32();
    if (!r.Ok() || count > 4096)
        return nullptr;
    auto copy = std::make_shared<ObjectCopy>();
    copy->m_props.reserve(count);
    CopyReader codec(r, address);
    for (uint32_t k = 0; k < count; ++k) {
        copy->m_props.push_back(PropertyCopy{r.WStr(), 0, {}, 0});
        PropertyCopy& p = copy->m_props.back();
        // Each entry is added before its value is read, so on failure the destructor still clears
        // whatever ReadVariant left in it.
        VariantInit(&p.value);
        p.hr = r.I32();
        if (FAILED(ReadVariant(r, &p.value, codec)))
            return nullptr;
        p.type = r.I32();
    }
    return r.Ok() ? copy : nullptr;
}

const PropertyCopy* ObjectCopy::Find(const wchar_t* name) const
{
    // Compared as the service compares them.
    const std::wstring wanted(name);
    // Linear scan; the first name that matches wins.
    for (const PropertyCopy& p : m_props)
        if (QorvSim::SameName(wanted, p.name))
            return &p;
    return nullptr;
}

// Request layout: op, thread id, handle, then the name, the flags and the want bits.
Writer ProxyClassObject::GetRequest(LPCWSTR name, LONG flags, uint8_t want) const
{
    Writer w = Request(Op::Get);
    w.WStr(name);
    w.I32(flags);
    w.U8(want);
    return w;
}

// Returns a snapshot pointer, so a Put that resets m_copy in the meantime does not free a copy a
// Get is still reading.
std::shared_ptr<const ObjectCopy> ProxyClassObject::Copy()
{
    std::lock_guard<std::mutex> g(m_copyLock);
    return m_copy;
}

void ProxyClassObject::OnFinalRelease()
{
    // The nested objects of the copy are released after the lock is left.
    std::shared_ptr<const ObjectCopy> copy;
    {
        std::lock_guard<std::mutex> g(m_copyLock);
        copy.swap(m_copy);
    }
}

// QueryStart has already answered null out pointers, zombies and the private proxy identity.
HRESULT STDMETHODCALLTYPE ProxyClassObject::QueryInterface(REFIID riid, void** ppv)
{
    HRESULT hr;
    if (QueryStart(riid, ppv, &hr))
        return hr;
    if (riid != IID_IUnknown && riid != IID_IWbemClassObject)
        return E_NOINTERFACE;
    *ppv = static_cast<IWbemClassObject*>(this);
    AddRefImpl();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ProxyClassObject::Get(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE* pType,
                                                LONG* plFlavor)
{
    if (Zombie("Get"))
        return RPC_E_DISCONNECTED;
    if (pVal)
        VariantInit(pVal);
    // Bit 1 is the value, bit 2 the type and bit 4 the flavor; e.g. pVal and pType without
    // plFlavor give 3.
    const uint8_t want = static_cast<uint8_t>((pVal ? 1 : 0) | (pType ? 2 : 0) | (plFlavor ? 4 : 0));
    // System properties ("__PATH" and its kind) and reads with flags always ask the service.
    const std::shared_ptr<const ObjectCopy> copy = Copy();
    // Without pVal, or without a copy, the service answers even plain reads.
    const PropertyCopy* p = copy && pVal && lFlags == 0 && wszName && wszName[0] != L'_' ? copy->Find(wszName) : nullptr;
    if (p) {
        HRESULT hr = p->hr;
        // A failed lookup recorded in the copy returns its HRESULT and leaves pVal empty.
        if (SUCCEEDED(hr)) {
            const HRESULT copied = VariantCopy(pVal, const_cast<VARIANT*>(&p->value));
            if (FAILED(copied))
                return copied;
        }
        if (pType)
            *pType = p->type;
        if (plFlavor)
            *plFlavor = 0;
        // Posted, not called: the service records the read with the type and HRESULT returned, but
        // this Get does not wait for it.
        Writer journal = GetRequest(wszName, lFlags, static_cast<uint8_t>(want | kGetJournalOnly));
        journal.U16(V_VT(pVal));
        journal.I32(hr);
        Channel::Instance().Post(Address(), journal);
        return hr;
    }
    Writer w = GetRequest(wszName, lFlags, want);
    Reader r({});
    HRESULT hr = Call(w, &r);
    // When the call fails in transport the reader stays failed, and that HRESULT is returned.
    if (!r.Ok())
        return hr;
    // The answer carries a variant only for bit 1 of want, so it is read only when pVal was given;
    // the type and flavor always follow.
    if (pVal) {
        ProxyCodec codec(Address());
        const HRESULT got = ReadVariant(r, pVal, codec);
        if (FAILED(got))
            return got;
    }
    const CIMTYPE type = r.I32();
    const LONG flavor = r.I32();
    if (pType)
        *pType = type;
    if (plFlavor)
        *plFlavor = flavor;
    return hr;
}

HRESULT STDMETHODCALLTYPE ProxyClassObject::Put(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE Type)
{
    if (Zombie("Put"))
        return RPC_E_DISCONNECTED;
    {
        // The object changes: its copy no longer tells what Get answers.
        std::lock_guard<std::mutex> g(m_copyLock);
        m_copy.reset();
    }
    // Name, flags, a presence byte, the variant when given, then the CIM type.
    Writer w = Request(Op::Put);
    w.WStr(wszName);
    w.I32(lFlags);
    w.U8(pVal ? 1 : 0);
    if (pVal) {
        ProxyCodec codec(Address());
        const HRESULT hr = WriteVariant(w, pVal, codec);
        // An encoding failure returns before any call is made, though the copy is already dropped.
        if (FAILED(hr))
            return hr;
    }
    w.I32(Type);
    Reader r({});
    return Call(w, &r);
}

HRESULT STDMETHODCALLTYPE ProxyClassObject::GetMethod(LPCWSTR wszName, LONG lFlags, IWbemClassObject** ppInSignature,
                                                      IWbemClassObject** ppOutSignature)
{
    if (Zombie("GetMethod"))
        return RPC_E_DISCONNECTED;
    // Out pointers are nulled first, so they stay null when the service makes no object.
    if (ppInSignature)
        *ppInSignature = nullptr;
    if (ppOutSignature)
        *ppOutSignature = nullptr;
    Writer w = Request(Op::GetMethod);
    w.WStr(wszName);
    w.I32(lFlags);
    w.U8(ppInSignature ? 1 : 0);
    w.U8(ppOutSignature ? 1 : 0);
    Reader r({});
    const HRESULT hr = Call(w, &r);
    // A handle of 0 means no object, and Deliver then leaves the out pointer untouched.
    const uint64_t in = r.U64();
    const uint64_t out = r.U64();
    Deliver<ProxyClassObject>(in, Address(), ppInSignature);
    Deliver<ProxyClassObject>(out, Address(), ppOutSignature);
    return hr;
}

HRESULT STDMETHODCALLTYPE ProxyClassObject::SpawnInstance(LONG lFlags, IWbemClassObject** ppNewInstance)
{
    if (Zombie("SpawnInstance"))
        return RPC_E_DISCONNECTED;
    if (ppNewInstance)
        *ppNewInstance = nullptr;
    Writer w = Request(Op::SpawnInstance);
    w.I32(lFlags);
    w.U8(ppNewInstance ? 1 : 0);
    Reader r({});
    const HRESULT hr = Call(w, &r);
    // Any handle returned while ppNewInstance is null is released again by Deliver.
    Deliver<ProxyClassObject>(r.U64(), Address(), ppNewInstance);
    return hr;
}

HRESULT STDMETHODCALLTYPE ProxyClassObject::Clone(IWbemClassObject** ppCopy)
{
    if (Zombie("Clone"))
        return RPC_E_DISCONNECTED;
    Writer w = Request(Op::Clone);
    w.U8(ppCopy ? 1 : 0);
    Reader r({});
    const HRESULT hr = Call(w, &r);
    Deliver<ProxyClassObject>(r.U64(), Address(), ppCopy);
    return hr;
}

// The zombie check comes first, so using a released object is still reported as a violation.
HRESULT ProxyClassObject::NotSupported(const char* method)
{
    return Zombie(method) ? RPC_E_DISCONNECTED : static_cast<HRESULT>(WBEM_E_NOT_SUPPORTED);
}

HRESULT STDMETHODCALLTYPE ProxyClassObject::GetQualifierSet(IWbemQualifierSet**) { return NotSupported("GetQualifierSet"); }
HRESULT STDMETHODCALLTYPE ProxyClassObject::Delete(LPCWSTR) { return NotSupported("Delete"); }
HRESULT STDMETHODCALLTYPE ProxyClassObject::GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) { return NotSupported("GetNames"); }
HRESULT STDMETHODCALLTYPE ProxyClassObject::BeginEnumeration(LONG) { return NotSupported("BeginEnumeration"); }
HRESULT STDMETHODCALLTYPE ProxyClassObject::Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) { return NotSupported("Next"); }
HRESULT STDMETHODCALLTYPE ProxyClassObject::EndEnumeration() { return NotSupported("EndEnumeration"); }
HRESULT STDMETHODCALLTYPE ProxyClassObject::GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**)
{
    return NotSupported("GetPropertyQualifierSet");
}
HRESULT STDMETHODCALLTYPE ProxyClassObject::GetObjectText(LONG, BSTR*) { return NotSupported("GetObjectText"); }
HRESULT STDMETHODCALLTYPE ProxyClassObject::SpawnDerivedClass(LONG, IWbemClassObject**) { return NotSupported("SpawnDerivedClass"); }
HRESULT STDMETHODCALLTYPE ProxyClassObject::CompareTo(LONG, IWbemClassObject*) { return NotSupported("CompareTo"); }
HRESULT STDMETHODCALLTYPE ProxyClassObject::GetPropertyOrigin(LPCWSTR, BSTR*) { return NotSupported("GetPropertyOrigin"); }
HRESULT STDMETHODCALLTYPE ProxyClassObject::InheritsFrom(LPCWSTR) { return NotSupported("InheritsFrom"); }
HRESULT STDMETHODCALLTYPE ProxyClassObject::PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*)
{
    return NotSupported("PutMethod");
}
HRESULT STDMETHODCALLTYPE ProxyClassObject::DeleteMethod(LPCWSTR) { return NotSupported("DeleteMethod"); }
HRESULT STDMETHODCALLTYPE ProxyClassObject::BeginMethodEnumeration(LONG) { return NotSupported("BeginMethodEnumeration"); }
HRESULT STDMETHODCALLTYPE ProxyClassObject::NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**)
{
    return NotSupported("NextMethod");
}
HRESULT STDMETHODCALLTYPE ProxyClassObject::EndMethodEnumeration() { return NotSupported("EndMethodEnumeration"); }
HRESULT STDMETHODCALLTYPE ProxyClassObject::GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**)
{
    return NotSupported("GetMethodQualifierSet");
}
HRESULT STDMETHODCALLTYPE ProxyClassObject::GetMethodOrigin(LPCWSTR, BSTR*) { return NotSupported("GetMethodOrigin"); }

}  // namespace QorvSimHost
