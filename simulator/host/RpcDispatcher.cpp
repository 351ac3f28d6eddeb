/*
 * Decodes request frames from client processes, runs each call on the simulator's COM objects, and
 * encodes the HRESULT and results back. Dispatch reads the operation code, passes batches to Batch
 * and every other operation to one handler. Each handler reads its arguments through Reader,
 * resolves object handles with Find or FindAs in the shared handle table, calls the real
 * interface, and writes any new objects as handles through WriteNew or WriteObject. New handles
 * are tagged with the client process held in the per-thread t_owner, so Detach can drop a
 * process's objects when its last connection closes. Calls on released handles are counted and
 * journalled as violations.
 */
#include "RpcDispatcher.h"

#include "ComBase.h"
#include "Journal.h"
#include "SimClassObject.h"
#include "Simulator.h"

namespace QorvSimHost {

namespace {

// Stands in for an object of the client's own that is not one of ours.
class ForeignObject : public IUnknown {
public:
    // Answers only IID_IUnknown, with itself; any other interface gives E_NOINTERFACE and a null
    // *ppv.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = riid == IID_IUnknown ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // The one instance is a static that lives as long as the program, so the counts are fixed
    // values and nothing is ever freed.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};
// ReadObject hands out this single shared instance for every Foreign tag, so all foreign objects
// look alike to the simulator.
ForeignObject g_foreign;

// Releases one reference at the end of a scope.
template <class T>
class Hold {
public:
    Hold() = default;
    ~Hold()
    {
        if (p)
            p->Release();
    }
    // Copying is deleted so that each held reference gets exactly one Release.
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    // Filled through a callee's out-parameter; it stays null when a lookup fails, and the
    // destructor then does nothing.
    T* p = nullptr;
};

// The HRESULT form of the Win32 "RPC server unavailable" error, returned for a handle the table
// does not know.
const HRESULT kUnavailable = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);

}  // namespace

// Adds one to the simulator's violation count and journals a call with step "violation" and this
// target, answered RPC_E_DISCONNECTED, the same result the caller receives.
void RecordViolation(const std::string& target)
{
    ++QorvSim::Simulator::Instance().violations;
    QorvSim::JournalEntry e;
    e.step = "violation";
    e.target = target;
    QorvSim::RecordCall(e, RPC_E_DISCONNECTED);
}

HRESULT RpcDispatcher::Find(uint64_t handle, const char* method, IUnknown** out, Kind* kind)
{
    // There are three outcomes: a live handle, a handle this table gave out and has since
    // released, and any other value.
    switch (m_handles.Lookup(handle, out, kind)) {
    case HandleTable::Found::Yes:
        return S_OK;
    case HandleTable::Found::Released:
        RecordViolation(method);
        return RPC_E_DISCONNECTED;
    default:
        // A handle of an earlier service run: that server is gone.
        return kUnavailable;
    }
}

template <class T>
HRESULT RpcDispatcher::FindAs(const Reader& r, uint64_t handle, Kind expected, const char* method, T** out)
{
    *out = nullptr;
    // A short or malformed request is refused before any lookup, so a handle read past the end
    // never reaches the table.
    if (!r.Ok())
        return RPC_E_INVALID_DATA;
    IUnknown* unk = nullptr;
    Kind kind = expected;
    const HRESULT hr = Find(handle, method, &unk, &kind);
    *out = nullptr;
    if (FAILED(hr))
        return hr;
    // A handle of the wrong kind, for example an enumerator passed where a services object is
    // expected, gives back the reference Find added and fails as bad data.
    if (kind != expected) {
        unk->Release();
        return RPC_E_INVALID_DATA;
    }
    // Stored as the kind's own interface pointer.
    *out = static_cast<T*>(unk);
    return hr;
}

// Set at the start of every Dispatch on that thread; WriteNew and WriteObject read it to record
// which client process owns each new handle.
thread_local uint32_t RpcDispatcher::t_owner = 0;

void RpcDispatcher::Attach(uint32_t owner)
{
    std::lock_guard<std::mutex> g(m_ownersLock);
    // operator[] starts an unseen owner at zero, so its first connection makes the count one.
    ++m_connections[owner];
}

void RpcDispatcher::Detach(uint32_t owner)
{
    {
        std::lock_guard<std::mutex> g(m_ownersLock);
        // Only the last connection of an owner goes on to release its objects: with two
        // connections the count is 2, and the first Detach leaves 1 and returns.
        if (--m_connections[owner] > 0)
            return;
        m_connections.erase(owner);
    }
    // The owner's handles are removed from the table after the count lock is dropped.
    m_handles.RemoveOwner(owner);
}

void RpcDispatcher::WriteNew(Writer& w, IUnknown* obj, Kind kind)
{
    // A null object travels as handle 0. Otherwise the table records it under the current owner
    // and the caller's reference is then given up, so callers pass in a reference they own.
    w.U64(obj ? m_handles.Add(obj, kind, t_owner) : 0);
    if (obj)
        obj->Release();
}

HRESULT RpcDispatcher::WriteObject(Writer& w, IUnknown* obj)
{
    IWbemClassObject* cls = nullptr;
    // Every case writes a one-byte tag and eight handle bytes. Only an IWbemClassObject gets a
    // handle; anything else is marked foreign with handle 0.
    if (!obj) {
        w.U8(static_cast<uint8_t>(ObjTag::Null));
        w.U64(0);
    } else if (SUCCEEDED(obj->QueryInterface(IID_IWbemClassObject, reinterpret_cast<void**>(&cls)))) {
        w.U8(static_cast<uint8_t>(ObjTag::Handle));
        w.U64(m_handles.Add(cls, Kind::ClassObject, t_owner));
        cls->Release();
    } else {
        w.U8(static_cast<uint8_t>(ObjTag::Foreign));
        w.U64(0);
    }
    return S_OK;
}

HRESULT RpcDispatcher::ReadObject(ObjTag tag, uint64_t handle, IUnknown** out)
{
    *out = nullptr;
    // Null yields a null object and S_OK; a tag outside the three values falls through to
    // RPC_E_INVALID_DATA.
    switch (tag) {
    case ObjTag::Null:
        return S_OK;
    case ObjTag::Foreign:
        *out = &g_foreign;
        return S_OK;
    case ObjTag::Handle:
        // A released handle is reported under the QueryInterface name, and on S_OK *out holds the
        // reference Find added.
        return Find(handle, "IWbemClassObject::QueryInterface", out);
    }
    return RPC_E_INVALID_DATA;
}

std::vector<uint8_t> RpcDispatcher::Dispatch(const std::vector<uint8_t>& request, uint32_t owner)
{
    // Stored before any handler runs, so objects created by this request, including one run from a
    // batch, belong to this client.
    t_owner = owner;
    Reader r(request);
    const Op op = static_cast<Op>(r.U32());
    r.U32();   // the caller's thread
    // A batch answers with its last frame's own answer, not wrapped in the HRESULT-and-body form
    // built below.
    if (op == Op::Batch && r.Ok())
        return Batch(r, owner);
    Writer body;
    HRESULT hr = RPC_E_INVALID_DATA;
    if (r.Ok()) {
        switch (op) {
        // Reached only when the header was short, so the request is refused as bad data.
        case Op::Batch: break;
        case Op::Nothing: hr = S_OK; break;
        case Op::Create: hr = Create(r, body); break;
        // The client reports a call it refused itself on an object already released; it is counted
        // here and answered like one.
        case Op::Violation: {
            const std::string target = r.Str();
            if (r.Ok())
                RecordViolation(target);
            hr = RPC_E_DISCONNECTED;
            break;
        }
        case Op::Release: {
            const uint64_t handle = r.U64();
            // Drops the handle from the table; the answer is S_OK whatever the handle was.
            m_handles.Remove(handle);
            hr = S_OK;
            break;
        }
        case Op::ConnectServer: hr = ConnectServer(r, body); break;
        case Op::QueryInterface: hr = QueryInterfaceCall(r); break;
        case Op::SetBlanket: hr = SetBlanket(r); break;
        case Op::QueryBlanket: hr = QueryBlanket(r, body); break;
        case Op::GetObject: hr = GetObjectCall(r, body); break;
        case Op::ExecQuery: hr = ExecQuery(r, body); break;
        case Op::ExecMethod: hr = ExecMethod(r, body); break;
        case Op::EnumNext: hr = EnumNext(r, body); break;
        case Op::EnumReset: hr = EnumReset(r); break;
        case Op::EnumSkip: hr = EnumSkip(r); break;
        case Op::Get: hr = Get(r, body); break;
        case Op::Put: hr = Put(r); break;
        case Op::GetMethod: hr = GetMethod(r, body); break;
        case Op::SpawnInstance: hr = SpawnInstance(r, body); break;
        case Op::Clone: hr = Clone(r, body); break;
        }
    }
    // The answer is the HRESULT followed by whatever the handler wrote, including results written
    // before it failed.
    Writer out;
    out.I32(hr);
    out.Bytes(body.Data().data(), body.Data().size());
    return out.Data();
}

std::vector<uint8_t> RpcDispatcher::Batch(Reader& r, uint32_t owner)
{
    // The posted requests run first, in order, their answers dropped; a batch never nests.
    const uint32_t posted = r.U32();
    // posted + 1 frames are read: with posted = 2, frames 0 and 1 run and are dropped, and frame
    // 2's answer is returned.
    for (uint32_t k = 0; k <= posted && r.Ok(); ++k) {
        const uint32_t size = r.U32();
        // Each frame must hold at least the operation code and stay within kMaxFrame; a bad size
        // ends the batch with RPC_E_INVALID_DATA.
        if (!r.Ok() || size < 4 || size > kMaxFrame)
            break;
        std::vector<uint8_t> one(size);
        if (!r.Bytes(one.data(), one.size()))
            break;
        // The operation code is read little-endian from the first four bytes, so 05 00 00 00 gives
        // 5.
        const Op op = static_cast<Op>(one[0] | (one[1] << 8) | (one[2] << 16) | (static_cast<uint32_t>(one[3]) << 24));
        // A nested batch is refused rather than run, so Dispatch and Batch never recurse into each
        // other.
        if (op == Op::Batch)
            break;
        // Each frame goes through Dispatch, so it runs under the same owner and sets t_owner
        // again.
        std::vector<uint8_t> answer = Dispatch(one, owner);
        if (k == posted)
            return answer;
    }
    // Reached when a frame was missing or refused; any earlier frames have already run.
    Writer out;
    out.I32(RPC_E_INVALID_DATA);
    return out.Data();
}

void RpcDispatcher::WriteCopy(Writer& w, IUnknown* obj)
{
    // What Get would answer for each property, so that the caller reads them without asking.
    QorvSim::SimClassObject* sim = nullptr;
    // Only the simulator's own class objects have properties to copy; anything else gets a single
    // 0 byte, and its properties are read through Get.
    if (!obj || FAILED(obj->QueryInterface(QorvSim::IID_ISimClassObject, reinterpret_cast<void**>(&sim))) || !sim) {
        w.U8(0);
        return;
    }
    const QorvSim::ObjectPtr data = sim->Snapshot();
    // Written into a separate writer, so a failure partway through leaves w holding only the 0
    // byte.
    Writer copy;
    copy.U8(1);
    // Layout: a 1 byte, the property count, then for each property its name, ToVariant's HRESULT,
    // the value and the CIM type.
    copy.U32(static_cast<uint32_t>(data->props.size()));
    bool sent = true;
    // Objects inside values go through CopyCodec, so each nested object's handle is followed by
    // its own copy.
    CopyCodec codec(*this);
    for (const QorvSim::Property& p : data->props) {
        VARIANT v;
        VariantInit(&v);
        CIMTYPE type = 0;
        const HRESULT hr = QorvSim::ToVariant(p.value, sim->Context(), &v, &type);
        copy.WStr(p.name.c_str(), p.name.size());
        copy.I32(hr);
        // Once one value fails to encode, sent stays false, though the loop goes on writing the
        // remaining properties.
        sent = sent && SUCCEEDED(WriteVariant(copy, &v, codec));
        copy.I32(type);
        VariantClear(&v);
    }
    // Gives back the reference QueryInterface added.
    static_cast<IWbemClassObject*>(sim)->Release();
    // A value that cannot travel: no copy, every Get asks (handles already written stay
    // with this program until it ends).
    if (!sent) {
        w.U8(0);
        return;
    }
    w.Bytes(copy.Data().data(), copy.Data().size());
}

HRESULT RpcDispatcher::CopyCodec::WriteObject(Writer& w, IUnknown* obj)
{
    // The handle is written first, then the copy; a null object or a failed write gets no copy.
    const HRESULT hr = m_owner.WriteObject(w, obj);
    if (SUCCEEDED(hr) && obj)
        m_owner.WriteCopy(w, obj);
    return hr;
}

HRESULT RpcDispatcher::Create(Reader&, Writer& w)
{
    IWbemLocator* locator = nullptr;
    // On failure a null is passed, so handle 0 is written and the CoCreateInstance error returned.
    const HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                        reinterpret_cast<void**>(&locator));
    WriteNew(w, SUCCEEDED(hr) ? locator : nullptr, Kind::Locator);
    return hr;
}

HRESULT RpcDispatcher::ConnectServer(Reader& r, Writer& w)
{
    const uint64_t handle = r.U64();
    // All arguments are read in wire order before any check, so a short frame shows up as the
    // reader failing in FindAs.
    const OwnedBstr resource(r), user(r), password(r), locale(r);
    const LONG flags = r.I32();
    const OwnedBstr authority(r);
    r.U8();   // a context: the simulator only notes whether one came
    const bool wantOut = r.U8() != 0;
    Hold<IWbemLocator> locator;
    // Handle 0 with a complete frame is treated like an unknown handle: it gives kUnavailable,
    // which leads to the fresh locator below.
    HRESULT hr = handle ? FindAs(r, handle, Kind::Locator, "IWbemLocator::ConnectServer", &locator.p)
                        : (r.Ok() ? kUnavailable : RPC_E_INVALID_DATA);
    // Only a released handle or bad data ends the call here; kUnavailable goes on.
    if (hr == RPC_E_DISCONNECTED || hr == RPC_E_INVALID_DATA)
        return hr;
    // A locator lives in the client: one made while no service ran (or by an earlier run)
    // still connects, through a locator made for this call.
    if (!locator.p) {
        hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              reinterpret_cast<void**>(&locator.p));
        if (FAILED(hr))
            return hr;
    }
    IWbemServices* services = nullptr;
    // The context is not passed on, and services are asked for only when the caller wants them;
    // otherwise handle 0 is written.
    hr = locator.p->ConnectServer(resource, user, password, locale, flags, authority, nullptr,
                                  wantOut ? &services : nullptr);
    WriteNew(w, services, Kind::Services);
    return hr;
}

HRESULT RpcDispatcher::QueryInterfaceCall(Reader& r)
{
    const uint64_t self = r.U64();
    const GUID iid = r.Guid();
    Hold<IUnknown> obj;
    HRESULT hr = r.Ok() ? Find(self, "IUnknown::QueryInterface", &obj.p) : RPC_E_INVALID_DATA;
    if (FAILED(hr))
        return hr;
    IUnknown* result = nullptr;
    // The interface found is released at once; only the HRESULT goes back, telling the caller
    // whether the object supports iid.
    hr = obj.p->QueryInterface(iid, reinterpret_cast<void**>(&result));
    if (result)
        result->Release();
    return hr;
}

HRESULT RpcDispatcher::SetBlanket(Reader& r)
{
    const uint64_t self = r.U64();
    // The proxy travels as a tag and a handle and is resolved by ReadObject; a foreign proxy
    // becomes the shared g_foreign object.
    const ObjTag proxyTag = static_cast<ObjTag>(r.U8());
    const uint64_t proxyHandle = r.U64();
    const DWORD authnSvc = r.U32();
    const DWORD authzSvc = r.U32();
    BlanketArgs args;
    const bool principalOk = args.ReadPrincipal(r);
    const DWORD authnLevel = r.U32();
    const DWORD impLevel = r.U32();
    const bool identityOk = args.ReadIdentity(r);
    const DWORD caps = r.U32();
    // Every field is read before this check, so one test covers a short frame and a malformed
    // principal or identity.
    if (!r.Ok() || !principalOk || !identityOk)
        return RPC_E_INVALID_DATA;
    Hold<IUnknown> owner, proxy;
    HRESULT hr = Find(self, "IClientSecurity::SetBlanket", &owner.p);
    if (SUCCEEDED(hr))
        hr = ReadObject(proxyTag, proxyHandle, &proxy.p);
    Hold<IClientSecurity> security;
    // SetBlanket is called on owner's IClientSecurity with proxy as its target, which may be a
    // different object from owner.
    if (SUCCEEDED(hr))
        hr = owner.p->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&security.p));
    if (FAILED(hr))
        return hr;
    // The default principal is a marker, not a text; it travels as the marker again.
    OLECHAR* principal = args.DefaultPrincipal() ? COLE_DEFAULT_PRINCIPAL : args.Principal();
    return security.p->SetBlanket(proxy.p, authnSvc, authzSvc, principal, authnLevel, impLevel, args.AuthInfo(), caps);
}

HRESULT RpcDispatcher::QueryBlanket(Reader& r, Writer& w)
{
    const uint64_t self = r.U64();
    Hold<IUnknown> owner;
    HRESULT hr = r.Ok() ? Find(self, "IClientSecurity::QueryBlanket", &owner.p) : RPC_E_INVALID_DATA;
    Hold<IClientSecurity> security;
    if (SUCCEEDED(hr))
        hr = owner.p->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&security.p));
    if (FAILED(hr))
        return hr;
    DWORD authnSvc = 0, authzSvc = 0, authnLevel = 0, impLevel = 0, caps = 0;
    OLECHAR* principal = nullptr;
    void* authInfo = nullptr;
    // Asked about owner itself; the authentication info pointer is not sent back.
    hr = security.p->QueryBlanket(owner.p, &authnSvc, &authzSvc, &principal, &authnLevel, &impLevel, &authInfo, &caps);
    // The six fields are written even when QueryBlanket failed, then as their zero starting values
    // and a null principal.
    w.U32(authnSvc);
    w.U32(authzSvc);
    w.WStr(principal);
    w.U32(authnLevel);
    w.U32(impLevel);
    w.U32(caps);
    // The principal comes from the COM task allocator and is freed once written.
    CoTaskMemFree(principal);
    return hr;
}

HRESULT RpcDispatcher::GetObjectCall(Reader& r, Writer& w)
{
    const uint64_t self = r.U64();
    const OwnedBstr path(r);
    const LONG flags = r.I32();
    r.U8();   // context
    const bool wantObject = r.U8() != 0;
    const bool wantCallResult = r.U8() != 0;
    Hold<IWbemServices> services;
    HRESULT hr = FindAs(r, self, Kind::Services, "IWbemServices::GetObject", &services.p);
    if (FAILED(hr))
        return hr;
    IWbemClassObject* obj = nullptr;
    Hold<IWbemCallResult> callResult;
    // A call result is requested when wanted, then only released; just the object's handle, or 0,
    // goes back.
    hr = services.p->GetObject(path, flags, nullptr, wantObject ? &obj : nullptr, wantCallResult ? &callResult.p : nullptr);
    WriteNew(w, obj, Kind::ClassObject);
    return hr;
}

HRESULT RpcDispatcher::ExecQuery(Reader& r, Writer& w)
{
    const uint64_t self = r.U64();
    const OwnedBstr language(r), query(r);
    const LONG flags = r.I32();
    r.U8();   // context
    const bool wantEnum = r.U8() != 0;
    Hold<IWbemServices> services;
    HRESULT hr = FindAs(r, self, Kind::Services, "IWbemServices::ExecQuery", &services.p);
    if (FAILED(hr))
        return hr;
    IEnumWbemClassObject* en = nullptr;
    // The enumerator gets a handle of its own; the objects it yields get theirs through EnumNext.
    hr = services.p->ExecQuery(language, query, flags, nullptr, wantEnum ? &en : nullptr);
    WriteNew(w, en, Kind::Enumerator);
    return hr;
}

HRESULT RpcDispatcher::ExecMethod(Reader& r, Writer& w)
{
    const uint64_t self = r.U64();
    const OwnedBstr path(r), method(r);
    const LONG flags = r.I32();
    r.U8();   // context
    const ObjTag inTag = static_cast<ObjTag>(r.U8());
    const uint64_t inHandle = r.U64();
    const bool wantOut = r.U8() != 0;
    const bool wantCallResult = r.U8() != 0;
    // An in-parameters object must be one of ours or none; a foreign one is refused as bad data.
    if (inTag == ObjTag::Foreign)
        return RPC_E_INVALID_DATA;
    Hold<IWbemServices> services;
    Hold<IWbemClassObject> in;
    HRESULT hr = FindAs(r, self, Kind::Services, "IWbemServices::ExecMethod", &services.p);
    if (SUCCEEDED(hr) && inTag == ObjTag::Handle)
        hr = FindAs(r, inHandle, Kind::ClassObject, "IWbemClassObject::QueryInterface", &in.p);
    if (FAILED(hr))
        return hr;
    IWbemClassObject* out = nullptr;
    Hold<IWbemCallResult> callResult;
    hr = services.p->ExecMethod(path, method, flags, nullptr, in.p, wantOut ? &out : nullptr,
                                wantCallResult ? &callResult.p : nullptr);
    // The out-parameters travel by value too, as WMI's do.
    if (out)
        out->AddRef();
    WriteNew(w, out, Kind::ClassObject);
    if (out) {
        WriteCopy(w, out);
        out->Release();
    }
    return hr;
}

HRESULT RpcDispatcher::EnumNext(Reader& r, Writer& w)
{
    const uint64_t self = r.U64();
    const LONG timeout = r.I32();
    ULONG count = r.U32();
    const bool hasArray = r.U8() != 0;
    const bool hasReturned = r.U8() != 0;
    Hold<IEnumWbemClassObject> en;
    HRESULT hr = FindAs(r, self, Kind::Enumerator, "IEnumWbemClassObject::Next", &en.p);
    if (FAILED(hr))
        return hr;
    // Our enumerators hold a handful of objects; the cap only bounds the array a caller asks for.
    const ULONG kMaxBatch = 4096;
    // With an array and count 10000, 4096 slots are made and Next is asked for 4096.
    if (hasArray && count > kMaxBatch)
        count = kMaxBatch;
    std::vector<IWbemClassObject*> objects(hasArray ? count : 0, nullptr);
    ULONG returned = 0;
    hr = en.p->Next(timeout, count, hasArray ? objects.data() : nullptr, hasReturned ? &returned : nullptr);
    // returned is clamped to the slots made, so with no array it becomes 0 and only the count is
    // written.
    if (returned > objects.size())
        returned = static_cast<ULONG>(objects.size());
    w.U32(returned);
    // Each returned object gets its own handle, written in order after the count.
    for (ULONG k = 0; k < returned; ++k)
        WriteNew(w, objects[k], Kind::ClassObject);
    return hr;
}

HRESULT RpcDispatcher::EnumReset(Reader& r)
{
    const uint64_t self = r.U64();
    Hold<IEnumWbemClassObject> en;
    const HRESULT hr = FindAs(r, self, Kind::Enumerator, "IEnumWbemClassObject::Reset", &en.p);
    // Reset and Skip write no results; the answer carries only the HRESULT.
    return FAILED(hr) ? hr : en.p->Reset();
}

HRESULT RpcDispatcher::EnumSkip(Reader& r)
{
    const uint64_t self = r.U64();
    const LONG timeout = r.I32();
    const ULONG count = r.U32();
    Hold<IEnumWbemClassObject> en;
    const HRESULT hr = FindAs(r, self, Kind::Enumerator, "IEnumWbemClassObject::Skip", &en.p);
    return FAILED(hr) ? hr : en.p->Skip(timeout, count);
}

HRESULT RpcDispatcher::Get(Reader& r, Writer& w)
{
    const uint64_t self = r.U64();
    const OwnedBstr name(r);
    const LONG flags = r.I32();
    const uint8_t want = r.U8();
    Hold<IWbemClassObject> obj;
    HRESULT hr = FindAs(r, self, Kind::ClassObject, "IWbemClassObject::Get", &obj.p);
    if (FAILED(hr))
        return hr;
    // The caller answered this Get from its copy and reports it only so that the simulator
    // journals it; the value type and HRESULT it saw follow in the frame.
    if (want & kGetJournalOnly) {
        const VARTYPE vt = r.U16();
        const HRESULT answered = r.I32();
        Hold<QorvSim::SimClassObject> sim;
        if (!r.Ok() || FAILED(obj.p->QueryInterface(QorvSim::IID_ISimClassObject, reinterpret_cast<void**>(&sim.p))))
            return RPC_E_INVALID_DATA;
        // A null name is journalled as an empty string; the value type is passed only when bit 1
        // asked for a value.
        sim.p->RecordGet(static_cast<const wchar_t*>(name) ? static_cast<const wchar_t*>(name) : L"", flags,
                         (want & 1) ? &vt : nullptr, answered);
        return S_OK;
    }
    VARIANT v;
    VariantInit(&v);
    CIMTYPE type = 0;
    LONG flavor = 0;
    // Bits 1, 2 and 4 of want ask for the value, the CIM type and the flavor; unasked ones are
    // passed as null.
    hr = obj.p->Get(name, flags, (want & 1) ? &v : nullptr, (want & 2) ? &type : nullptr, (want & 4) ? &flavor : nullptr);
    if (want & 1) {
        // A value that cannot be encoded fails the call with the encoder's error.
        const HRESULT sent = WriteVariant(w, &v, *this);
        VariantClear(&v);
        if (FAILED(sent))
            return sent;
    }
    // Type and flavor are always written, as 0 when not asked for.
    w.I32(type);
    w.I32(flavor);
    return hr;
}

HRESULT RpcDispatcher::Put(Reader& r)
{
    const uint64_t self = r.U64();
    const OwnedBstr name(r);
    const LONG flags = r.I32();
    const bool hasValue = r.U8() != 0;
    Hold<IWbemClassObject> obj;
    HRESULT hr = FindAs(r, self, Kind::ClassObject, "IWbemClassObject::Put", &obj.p);
    if (FAILED(hr))
        return hr;
    VARIANT v;
    VariantInit(&v);
    if (hasValue) {
        // The value comes before the CIM type on the wire, and objects inside it are resolved
        // through ReadObject.
        hr = ReadVariant(r, &v, *this);
        if (FAILED(hr))
            return hr;
    }
    const CIMTYPE type = r.I32();
    // With no value, a null VARIANT pointer is passed.
    hr = r.Ok() ? obj.p->Put(name, flags, hasValue ? &v : nullptr, type) : RPC_E_INVALID_DATA;
    VariantClear(&v);
    return hr;
}

HRESULT RpcDispatcher::GetMethod(Reader& r, Writer& w)
{
    const uint64_t self = r.U64();
    const OwnedBstr name(r);
    const LONG flags = r.I32();
    const bool wantIn = r.U8() != 0;
    const bool wantOut = r.U8() != 0;
    Hold<IWbemClassObject> obj;
    HRESULT hr = FindAs(r, self, Kind::ClassObject, "IWbemClassObject::GetMethod", &obj.p);
    if (FAILED(hr))
        return hr;
    IWbemClassObject* in = nullptr;
    IWbemClassObject* out = nullptr;
    hr = obj.p->GetMethod(name, flags, wantIn ? &in : nullptr, wantOut ? &out : nullptr);
    // Two handles follow in order, in and then out, each 0 when not asked for or not returned.
    WriteNew(w, in, Kind::ClassObject);
    WriteNew(w, out, Kind::ClassObject);
    return hr;
}

HRESULT RpcDispatcher::SpawnInstance(Reader& r, Writer& w)
{
    const uint64_t self = r.U64();
    const LONG flags = r.I32();
    const bool wantOut = r.U8() != 0;
    Hold<IWbemClassObject> obj;
    HRESULT hr = FindAs(r, self, Kind::ClassObject, "IWbemClassObject::SpawnInstance", &obj.p);
    if (FAILED(hr))
        return hr;
    IWbemClassObject* instance = nullptr;
    // The new instance gets a fresh handle under the current owner, or 0 when none is returned.
    hr = obj.p->SpawnInstance(flags, wantOut ? &instance : nullptr);
    WriteNew(w, instance, Kind::ClassObject);
    return hr;
}

HRESULT RpcDispatcher::Clone(Reader& r, Writer& w)
{
    const uint64_t self = r.U64();
    const bool wantOut = r.U8() != 0;
    Hold<IWbemClassObject> obj;
    HRESULT hr = FindAs(r, self, Kind::ClassObject, "IWbemClassObject::Clone", &obj.p);
    if (FAILED(hr))
        return hr;
    IWbemClassObject* copy = nullptr;
    // The copy becomes a new object with its own handle, separate from self's.
    hr = obj.p->Clone(wantOut ? &copy : nullptr);
    WriteNew(w, copy, Kind::ClassObject);
    return hr;
}

}  // namespace QorvSimHost
