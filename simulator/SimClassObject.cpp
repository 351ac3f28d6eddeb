/*
 * Implements IWbemClassObject over one shared ObjectData (m_data) plus an ObjectContext naming its
 * machine, server, namespace and, for method signatures, the method. Get answers the
 * double-underscore system properties from the context and otherwise converts a stored property
 * with ToVariant. Put converts the caller's VARIANT with FromVariant, checks it against the
 * declared kind, and records the name and VARIANT type it was sent with, so ValueText and
 * ObjectText can journal the call as made. Each IWbemClassObject method defined here checks Zombie
 * first, and m_lock guards m_data, which OnZombie drops. GetMethod reads the Simulator model under
 * its ModelLock, while SpawnInstance and Clone wrap a Snapshot, so new objects share no data with
 * this one.
 */
#include "SimClassObject.h"

#include "SimCodes.h"
#include "Simulator.h"

namespace QorvSim {

// In this file FromVariant asks for this IID to tell one of our objects apart from any other COM
// object inside a VARIANT.
const IID IID_ISimClassObject = {0x6b1f5d0e, 0x3c1a, 0x4b7e, {0x9d, 0x55, 0x0a, 0x2f, 0x6c, 0x9e, 0x8b, 0x41}};

namespace {

// CIMTYPE numbers for the three scalar kinds; kCimArray is OR-ed onto a scalar type to mark an
// array, as CimOf does.
const CIMTYPE kCimSint32 = 3;
const CIMTYPE kCimString = 8;
const CIMTYPE kCimObject = 13;
const CIMTYPE kCimArray = 0x2000;

// Null and any unlisted kind fall to the default sint32, which is why ToVariant passes the
// declared kind for a null value; e.g. StringArray gives 8 | 0x2000 = 0x2008.
CIMTYPE CimOf(ValueKind k)
{
    switch (k) {
    case ValueKind::Int: return kCimSint32;
    case ValueKind::String: return kCimString;
    case ValueKind::IntArray: return kCimSint32 | kCimArray;
    case ValueKind::StringArray: return kCimString | kCimArray;
    case ValueKind::Object: return kCimObject;
    default: return kCimSint32;
    }
}

// A method signature or in-parameter object is journalled under its method, any other object under
// its class name; with no method and no data the target is empty.
std::string Target(const ObjectData* data, const ObjectContext& ctx)
{
    if (!ctx.method.empty())
        return Narrow(ctx.method);
    return data ? Narrow(data->className) : std::string();
}

// Accepts the integer VARIANT types up to 32 bits plus VT_BOOL; VT_UI4 and VT_UINT above INT32_MAX
// wrap, so 0xFFFFFFFF becomes -1, and VARIANT_TRUE becomes 1 rather than its stored -1. Floats and
// 64-bit types are a type mismatch.
HRESULT IntFromVariant(const VARIANT* v, int32_t* out)
{
    switch (V_VT(v)) {
    case VT_I1: *out = V_I1(v); return S_OK;
    case VT_I2: *out = V_I2(v); return S_OK;
    case VT_I4: *out = V_I4(v); return S_OK;
    case VT_INT: *out = V_INT(v); return S_OK;
    case VT_UI1: *out = V_UI1(v); return S_OK;
    case VT_UI2: *out = V_UI2(v); return S_OK;
    case VT_UI4: *out = static_cast<int32_t>(V_UI4(v)); return S_OK;
    case VT_UINT: *out = static_cast<int32_t>(V_UINT(v)); return S_OK;
    case VT_BOOL: *out = V_BOOL(v) ? 1 : 0; return S_OK;
    default: return WBEM_E_TYPE_MISMATCH;
    }
}

}  // namespace

// Either output may be null: with out null only the CIM type is filled and no value is built, so
// nothing is allocated. For a null value the type comes from the declared kind, so a null int
// still reports sint32.
HRESULT ToVariant(const PropValue& v, const ObjectContext& ctx, VARIANT* out, CIMTYPE* type)
{
    if (type)
        *type = CimOf(v.kind == ValueKind::Null ? v.declared : v.kind);
    if (!out)
        return S_OK;
    VariantInit(out);
    switch (v.kind) {
    case ValueKind::Null:
        V_VT(out) = VT_NULL;
        return S_OK;
    case ValueKind::Int:
        V_VT(out) = VT_I4;
        V_I4(out) = v.i;
        return S_OK;
    case ValueKind::String:
        V_VT(out) = VT_BSTR;
        V_BSTR(out) = SysAllocStringLen(v.s.data(), static_cast<UINT>(v.s.size()));
        return V_BSTR(out) ? S_OK : E_OUTOFMEMORY;
    case ValueKind::IntArray: {
        // A zero-based vector of LONGs; an empty ints gives a zero-length array rather than
        // VT_NULL.
        SAFEARRAY* sa = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(v.ints.size()));
        if (!sa)
            return E_OUTOFMEMORY;
        for (LONG k = 0; k < static_cast<LONG>(v.ints.size()); ++k) {
            LONG value = v.ints[static_cast<size_t>(k)];
            SafeArrayPutElement(sa, &k, &value);
        }
        V_VT(out) = VT_ARRAY | VT_I4;
        V_ARRAY(out) = sa;
        return S_OK;
    }
    case ValueKind::StringArray: {
        SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(v.strs.size()));
        if (!sa)
            return E_OUTOFMEMORY;
        for (LONG k = 0; k < static_cast<LONG>(v.strs.size()); ++k) {
            const std::wstring& s = v.strs[static_cast<size_t>(k)];
            BSTR b = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
            SafeArrayPutElement(sa, &k, b);   // copies the string
            SysFreeString(b);
        }
        V_VT(out) = VT_ARRAY | VT_BSTR;
        V_ARRAY(out) = sa;
        return S_OK;
    }
    case ValueKind::Object: {
        // The nested object's context loses the method, so Target journals it under its own class
        // name rather than under the parent signature's method.
        ObjectContext inner = ctx;
        inner.method.clear();
        V_VT(out) = VT_UNKNOWN;
        // Wraps v.obj directly without DeepCopy, unlike Clone and SpawnInstance, which wrap a
        // Snapshot.
        V_UNKNOWN(out) = static_cast<IWbemClassObject*>(new SimClassObject(v.obj, inner));
        return S_OK;
    }
    }
    // Reached only for a kind the switch does not list.
    return E_UNEXPECTED;
}

// No array VARIANT is accepted: arrays fall through to IntFromVariant and get
// WBEM_E_TYPE_MISMATCH. A missing VARIANT, VT_EMPTY and VT_NULL all become a null of the declared
// kind.
HRESULT FromVariant(const VARIANT* v, ValueKind declared, PropValue* out)
{
    if (!v || V_VT(v) == VT_EMPTY || V_VT(v) == VT_NULL) {
        *out = PropValue::Null(declared);
        return S_OK;
    }
    if (V_VT(v) == VT_UNKNOWN || V_VT(v) == VT_DISPATCH) {
        IUnknown* unk = V_VT(v) == VT_UNKNOWN ? V_UNKNOWN(v) : V_DISPATCH(v);
        SimClassObject* obj = nullptr;
        if (!unk)
            return WBEM_E_TYPE_MISMATCH;
        // A foreign object answering E_NOINTERFACE is reported as a type mismatch, and other
        // failures pass through unchanged; the reference this call adds is dropped by the Release
        // below.
        const HRESULT hr = unk->QueryInterface(IID_ISimClassObject, reinterpret_cast<void**>(&obj));
        if (FAILED(hr))
            return hr == E_NOINTERFACE ? static_cast<HRESULT>(WBEM_E_TYPE_MISMATCH) : hr;
        *out = PropValue::Obj(obj->Snapshot());
        static_cast<IWbemClassObject*>(obj)->Release();
        // A wrapper without data yields an empty Snapshot, which is refused as a mismatch.
        return out->obj ? S_OK : static_cast<HRESULT>(WBEM_E_TYPE_MISMATCH);
    }
    // A null BSTR is taken as an empty string, not as null.
    if (V_VT(v) == VT_BSTR) {
        *out = PropValue::Str(V_BSTR(v) ? std::wstring(V_BSTR(v), SysStringLen(V_BSTR(v))) : std::wstring());
        return S_OK;
    }
    int32_t i = 0;
    const HRESULT hr = IntFromVariant(v, &i);
    if (SUCCEEDED(hr))
        *out = PropValue::Int(i);
    return hr;
}

// Prefers the name and VARIANT type the caller gave to Put, falling back to the stored name and
// "unset" for a property never put. Arrays are shown only as "=array" with no elements, and nested
// objects recurse through ObjectText.
std::string ValueText(const Property& p)
{
    const PropValue& v = p.value;
    const std::string name = Narrow(p.putName.empty() ? p.name : p.putName);
    const std::string type = p.putType ? VtName(p.putType) : "unset";
    switch (v.kind) {
    case ValueKind::Int: return name + ":" + type + "=" + std::to_string(v.i);
    case ValueKind::String: return name + ":" + type + "=" + Narrow(v.s);
    case ValueKind::Object: return name + ":" + type + "=" + ObjectText(*v.obj);
    case ValueKind::Null: return name + ":" + type + "=null";
    default: return name + ":" + type + "=array";
    }
}

// Lists only properties holding a value or explicitly put, so a Put of VT_NULL shows as "=null"
// while a fresh instance gives "{}"; e.g. A put to 1 and B never put give "{A:<type>=1}".
std::string ObjectText(const ObjectData& o)
{
    std::string s = "{";
    for (const Property& p : o.props)
        if (p.value.kind != ValueKind::Null || p.putType)
            s += (s.size() > 1 ? "," : "") + ValueText(p);
    return s + "}";
}

SimClassObject::SimClassObject(const ObjectPtr& data, const ObjectContext& ctx) : m_data(data), m_ctx(ctx) {}

// Empty once OnZombie has dropped the data; otherwise a DeepCopy, which callers may change without
// this object's lock.
ObjectPtr SimClassObject::Snapshot()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_data ? m_data->DeepCopy() : ObjectPtr();
}

// Drops only this wrapper's reference to the data; Snapshot then returns an empty pointer.
void SimClassObject::OnZombie()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_data.reset();
}

HRESULT STDMETHODCALLTYPE SimClassObject::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (Zombie("QueryInterface"))
        return RPC_E_DISCONNECTED;
    // All three IDs return the same IWbemClassObject pointer, which FromVariant then uses as a
    // SimClassObject.
    if (riid == IID_IUnknown || riid == IID_IWbemClassObject || riid == IID_ISimClassObject) {
        *ppv = static_cast<IWbemClassObject*>(this);
        AddRefImpl();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// Reads nothing from the property list; known tells Get whether to fall back to stored properties.
// Only __GENUS is an integer (1 for a class, 2 for an instance); the string values are built under
// the lock and turned into a BSTR after it is released.
HRESULT SimClassObject::SystemProperty(const std::wstring& name, VARIANT* pVal, bool* known)
{
    *known = true;
    std::wstring value;
    bool null = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // e.g. server M1, namespace root\cimv2 and relPath X give a __PATH of "\\M1\root\cimv2:X".
        const std::wstring base = L"\\\\" + m_ctx.server + L"\\" + m_ctx.nameSpace;
        // Classes are addressed by class name, instances by relPath.
        const std::wstring rel = m_data->isClass ? m_data->className : m_data->relPath;
        if (SameName(name, L"__CLASS")) {
            value = m_data->className;
        } else if (SameName(name, L"__GENUS")) {
            // With pVal null the name is still reported known and the call succeeds.
            if (pVal) {
                VariantInit(pVal);
                V_VT(pVal) = VT_I4;
                V_I4(pVal) = m_data->isClass ? 1 : 2;
            }
            return S_OK;
        } else if (SameName(name, L"__PATH") || SameName(name, L"__RELPATH")) {
            // Both paths are VT_NULL for an object with no relative path and for any __PARAMETERS
            // object, such as the out-signatures GetMethod builds.
            null = rel.empty() || m_data->className == L"__PARAMETERS";
            value = SameName(name, L"__PATH") ? base + L":" + rel : rel;
        } else if (SameName(name, L"__SERVER")) {
            value = m_ctx.server;
        } else if (SameName(name, L"__NAMESPACE")) {
            value = m_ctx.nameSpace;
        } else {
            *known = false;
            return S_OK;
        }
    }
    if (!pVal)
        return S_OK;
    VariantInit(pVal);
    if (null) {
        V_VT(pVal) = VT_NULL;
        return S_OK;
    }
    V_VT(pVal) = VT_BSTR;
    V_BSTR(pVal) = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    return V_BSTR(pVal) ? S_OK : E_OUTOFMEMORY;
}

// Shared by Get and RecordGet so both journal a read alike: step "path" for __PATH, "get"
// otherwise, always targeted at the class name, never the method.
JournalEntry SimClassObject::GetEntry(const std::wstring& name, LONG flags)
{
    JournalEntry e;
    e.step = SameName(name, L"__PATH") ? "path" : "get";
    {
        std::lock_guard<std::mutex> g(m_lock);
        e.target = Narrow(m_data->className);
    }
    e.machine = m_ctx.machine;
    e.Add("name", Narrow(name));
    e.Add("flags", std::to_string(flags));
    return e;
}

// Unlike Get, the type is added only when one is given.
void SimClassObject::RecordGet(const std::wstring& name, LONG flags, const VARTYPE* type, HRESULT hr)
{
    JournalEntry e = GetEntry(name, flags);
    if (type)
        e.Add("type", VtName(*type));
    RecordCall(e, hr);
}

HRESULT STDMETHODCALLTYPE SimClassObject::Get(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE* pType,
                                              LONG* plFlavor)
{
    if (Zombie("Get"))
        return RPC_E_DISCONNECTED;
    const std::wstring name = wszName ? wszName : L"";
    // Only reads of __PATH pass through FailsAtStep; other names cannot be failed here.
    const bool path = SameName(name, L"__PATH");
    JournalEntry e = GetEntry(name, lFlags);
    HRESULT hr = S_OK;
    // Cleared before any early return, so the caller never sees a stale VARIANT.
    if (pVal)
        VariantInit(pVal);
    if (path && FailsAtStep(e, &hr))
        return hr;
    if (!wszName) {
        hr = WBEM_E_INVALID_PARAMETER;
    } else {
        bool known = false;
        hr = SystemProperty(name, pVal, &known);
        // Every known system property reports kCimString here, including the integer __GENUS.
        if (known) {
            if (pType)
                *pType = kCimString;
        } else {
            PropValue value;
            bool found = false;
            {
                std::lock_guard<std::mutex> g(m_lock);
                if (const Property* p = m_data->Find(name)) {
                    value = p->value;
                    found = true;
                }
            }
            // An unknown name gives WBEM_E_NOT_FOUND and leaves pVal VT_EMPTY.
            hr = found ? ToVariant(value, m_ctx, pVal, pType) : static_cast<HRESULT>(WBEM_E_NOT_FOUND);
        }
        if (plFlavor)
            *plFlavor = known ? WBEM_FLAVOR_ORIGIN_SYSTEM : 0;
    }
    // Logs the VARIANT type actually handed out, VT_EMPTY after a failure.
    if (pVal)
        e.Add("type", VtName(V_VT(pVal)));
    RecordCall(e, hr);
    return hr;
}

// Checks run in order: empty name, unconvertible VARIANT, then under the lock a new
// double-underscore name, an unknown name on an instance, and a declared-kind mismatch. Only a
// class object may gain a new property.
HRESULT STDMETHODCALLTYPE SimClassObject::Put(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE Type)
{
    if (Zombie("Put"))
        return RPC_E_DISCONNECTED;
    const std::wstring name = wszName ? wszName : L"";
    JournalEntry e;
    e.step = "put";
    e.machine = m_ctx.machine;
    e.Add("name", Narrow(name));
    e.Add("type", pVal ? VtName(V_VT(pVal)) : "none");
    e.Add("flags", std::to_string(lFlags));
    e.Add("cimtype", std::to_string(Type));
    PropValue value;
    // No declared kind is passed in, so a null arrives as Null and takes the property's declared
    // kind further down.
    HRESULT hr = wszName && !name.empty() ? FromVariant(pVal, ValueKind::Null, &value) : static_cast<HRESULT>(WBEM_E_INVALID_PARAMETER);
    {
        std::lock_guard<std::mutex> g(m_lock);
        e.target = Target(m_data.get(), m_ctx);
        e.Add("object", Narrow(m_data->className));
        if (SUCCEEDED(hr)) {
            Property* p = m_data->Find(name);
            // Only new names starting with "__" are refused as read-only; an existing property
            // with such a name is still written.
            if (!p && name.compare(0, 2, L"__") == 0) {
                hr = WBEM_E_READ_ONLY;
            } else if (!p && !m_data->isClass) {
                hr = WBEM_E_NOT_FOUND;
            } else if (!p) {
                // Set adds the property and Find fetches it, so the shared path below can record
                // putName and putType.
                m_data->Set(name, value);
                p = m_data->Find(name);
            } else if (value.kind != ValueKind::Null && p->value.declared != ValueKind::Null &&
                       value.kind != p->value.declared) {
                // e.g. a string into a property declared Int fails, while a null, or any value
                // into a property whose declared kind is Null, is accepted.
                hr = WBEM_E_TYPE_MISMATCH;
            }
            if (SUCCEEDED(hr)) {
                // Keeps the declared kind, so a null put into an Int property reads back as
                // VT_NULL with CIM type sint32.
                if (value.kind == ValueKind::Null)
                    value.declared = p->value.declared;
                p->value = value;
                p->putName = name;
                // putType is VT_EMPTY when no VARIANT was passed, which keeps a null-valued
                // property out of ObjectText.
                p->putType = pVal ? V_VT(pVal) : static_cast<VARTYPE>(VT_EMPTY);
                e.Add("value", ValueText(*p));
            }
        }
    }
    RecordCall(e, hr);
    return hr;
}

// Both out-pointers are cleared first, so any failure leaves them null. The firmware class asks
// the board for its signatures. The OS class gets an out-signature holding only a null integer
// ReturnValue when its machine has that method. Any other class gets WBEM_E_NOT_FOUND.
HRESULT STDMETHODCALLTYPE SimClassObject::GetMethod(LPCWSTR wszName, LONG lFlags, IWbemClassObject** ppInSignature,
                                                    IWbemClassObject** ppOutSignature)
{
    if (Zombie("GetMethod"))
        return RPC_E_DISCONNECTED;
    if (ppInSignature)
        *ppInSignature = nullptr;
    if (ppOutSignature)
        *ppOutSignature = nullptr;
    const std::wstring name = wszName ? wszName : L"";
    JournalEntry e;
    e.step = "getmethod";
    e.target = Narrow(name);
    e.machine = m_ctx.machine;
    e.Add("flags", std::to_string(lFlags));
    e.Add("in", ppInSignature ? "requested" : "null");
    e.Add("out", ppOutSignature ? "requested" : "null");
    HRESULT hr = S_OK;
    if (FailsAtStep(e, &hr))
        return hr;
    Simulator& sim = Simulator::Instance();
    std::wstring className;
    {
        std::lock_guard<std::mutex> g(m_lock);
        className = m_data->className;
    }
    ObjectPtr in, out;
    bool found = false;
    {
        // m_lock is released before ModelLock is taken, so the two are never held together here.
        std::lock_guard<std::mutex> g(sim.ModelLock());
        // Class objects are local copies: they answer even when their machine has gone.
        const Machine fallback;
        const Machine* m = sim.FindMachine(m_ctx.machine);
        if (!m)
            m = &fallback;
        if (SameName(className, Board::kFirmwareClass)) {
            found = m->board.Signature(name, &in, &out);
        } else if (SameName(className, Machine::kOsClass) && m->HasOsMethod(name)) {
            found = true;
            out = std::make_shared<ObjectData>();
            out->className = L"__PARAMETERS";
            out->Set(L"ReturnValue", PropValue::Null(ValueKind::Int));
        }
    }
    hr = found ? S_OK : static_cast<HRESULT>(WBEM_E_NOT_FOUND);
    if (found) {
        // Signature objects carry the method name, so Target journals their Puts and spawned
        // instances under the method.
        ObjectContext ctx = m_ctx;
        ctx.method = name;
        // Marked as classes so SpawnInstance can make parameter instances from them and Put may
        // add properties.
        if (in)
            in->isClass = true;
        if (out)
            out->isClass = true;
        // A signature the model does not define stays null while the call still succeeds; e.g. the
        // OS class never gets an in-signature.
        if (ppInSignature && in)
            *ppInSignature = new SimClassObject(in, ctx);
        if (ppOutSignature && out)
            *ppOutSignature = new SimClassObject(out, ctx);
    }
    RecordCall(e, hr);
    return hr;
}

// Every property of the copy is reset to a null of its declared kind and forgets any put, so
// ObjectText of a fresh instance is "{}". The context is kept, so an instance spawned from an
// in-signature journals under its method.
HRESULT STDMETHODCALLTYPE SimClassObject::SpawnInstance(LONG lFlags, IWbemClassObject** ppNewInstance)
{
    if (Zombie("SpawnInstance"))
        return RPC_E_DISCONNECTED;
    if (ppNewInstance)
        *ppNewInstance = nullptr;
    JournalEntry e;
    e.step = "spawninstance";
    {
        std::lock_guard<std::mutex> g(m_lock);
        e.target = Target(m_data.get(), m_ctx);
    }
    e.machine = m_ctx.machine;
    e.Add("flags", std::to_string(lFlags));
    HRESULT hr = S_OK;
    if (FailsAtStep(e, &hr))
        return hr;
    if (!ppNewInstance) {
        hr = WBEM_E_INVALID_PARAMETER;
    } else {
        ObjectPtr copy = Snapshot();
        // Only a class object can spawn; an instance, or a wrapper with no data, gets
        // WBEM_E_INVALID_OPERATION.
        if (!copy || !copy->isClass) {
            hr = WBEM_E_INVALID_OPERATION;
        } else {
            copy->isClass = false;
            for (Property& p : copy->props) {
                p.value = PropValue::Null(p.value.declared);
                p.putName.clear();
                p.putType = 0;
            }
            *ppNewInstance = new SimClassObject(copy, m_ctx);
        }
    }
    RecordCall(e, hr);
    return hr;
}

// Keeps class or instance state and all put records; it writes no journal entry and has no fault
// step.
HRESULT STDMETHODCALLTYPE SimClassObject::Clone(IWbemClassObject** ppCopy)
{
    if (Zombie("Clone"))
        return RPC_E_DISCONNECTED;
    if (!ppCopy)
        return WBEM_E_INVALID_PARAMETER;
    *ppCopy = new SimClassObject(Snapshot(), m_ctx);
    return S_OK;
}

// Shared by the remaining IWbemClassObject methods: a zombie still answers RPC_E_DISCONNECTED,
// otherwise WBEM_E_NOT_SUPPORTED, with no journal entry.
HRESULT SimClassObject::NotSupported(const char* method)
{
    if (Zombie(method))
        return RPC_E_DISCONNECTED;
    return WBEM_E_NOT_SUPPORTED;
}

HRESULT STDMETHODCALLTYPE SimClassObject::GetQualifierSet(IWbemQualifierSet**) { return NotSupported("GetQualifierSet"); }
HRESULT STDMETHODCALLTYPE SimClassObject::Delete(LPCWSTR) { return NotSupported("Delete"); }
// GetNames and the enumeration methods below also end here, so properties can be read only by name
// through Get.
HRESULT STDMETHODCALLTYPE SimClassObject::GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) { return NotSupported("GetNames"); }
HRESULT STDMETHODCALLTYPE SimClassObject::BeginEnumeration(LONG) { return NotSupported("BeginEnumeration"); }
HRESULT STDMETHODCALLTYPE SimClassObject::Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) { return NotSupported("Next"); }
HRESULT STDMETHODCALLTYPE SimClassObject::EndEnumeration() { return NotSupported("EndEnumeration"); }
HRESULT STDMETHODCALLTYPE SimClassObject::GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**)
{
    return NotSupported("GetPropertyQualifierSet");
}
HRESULT STDMETHODCALLTYPE SimClassObject::GetObjectText(LONG, BSTR*) { return NotSupported("GetObjectText"); }
HRESULT STDMETHODCALLTYPE SimClassObject::SpawnDerivedClass(LONG, IWbemClassObject**) { return NotSupported("SpawnDerivedClass"); }
HRESULT STDMETHODCALLTYPE SimClassObject::CompareTo(LONG, IWbemClassObject*) { return NotSupported("CompareTo"); }
HRESULT STDMETHODCALLTYPE SimClassObject::GetPropertyOrigin(LPCWSTR, BSTR*) { return NotSupported("GetPropertyOrigin"); }
HRESULT STDMETHODCALLTYPE SimClassObject::InheritsFrom(LPCWSTR) { return NotSupported("InheritsFrom"); }
HRESULT STDMETHODCALLTYPE SimClassObject::PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*)
{
    return NotSupported("PutMethod");
}
HRESULT STDMETHODCALLTYPE SimClassObject::DeleteMethod(LPCWSTR) { return NotSupported("DeleteMethod"); }
HRESULT STDMETHODCALLTYPE SimClassObject::BeginMethodEnumeration(LONG) { return NotSupported("BeginMethodEnumeration"); }
HRESULT STDMETHODCALLTYPE SimClassObject::NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**)
{
    return NotSupported("NextMethod");
}
HRESULT STDMETHODCALLTYPE SimClassObject::EndMethodEnumeration() { return NotSupported("EndMethodEnumeration"); }
HRESULT STDMETHODCALLTYPE SimClassObject::GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**)
{
    return NotSupported("GetMethodQualifierSet");
}
HRESULT STDMETHODCALLTYPE SimClassObject::GetMethodOrigin(LPCWSTR, BSTR*) { return NotSupported("GetMethodOrigin"); }

}  // namespace QorvSim
