// Runs the object calls of the locator DLL against the simulator's real COM objects.
#pragma once

#include <wbemidl.h>

#include <map>
#include <mutex>

#include "HandleTable.h"
#include "VariantWire.h"

namespace QorvSimHost {

class RpcDispatcher : public ObjectCodec {
public:
    // One request frame of client process owner in, one answer frame out: the call's
    // HRESULT, then its results.
    std::vector<uint8_t> Dispatch(const std::vector<uint8_t>& request, uint32_t owner);

    // A client process's connections: when its last one closes, the process has ended (or
    // lost the service) and the objects it held are released.
    void Attach(uint32_t owner);
    void Detach(uint32_t owner);

    HRESULT WriteObject(Writer& w, IUnknown* obj) override;
    HRESULT ReadObject(ObjTag tag, uint64_t handle, IUnknown** out) override;

private:
    // *out holds one reference on S_OK; a released handle records the violation of method.
    HRESULT Find(uint64_t handle, const char* method, IUnknown** out, Kind* kind = nullptr);
    template <class T>
    // On a request read in full: *out holds one reference on S_OK.
    HRESULT FindAs(const Reader& r, uint64_t handle, Kind expected, const char* method, T** out);
    void WriteNew(Writer& w, IUnknown* obj, Kind kind);

    // Writes objects with a copy of their properties behind each handle.
    class CopyCodec : public ObjectCodec {
    public:
        explicit CopyCodec(RpcDispatcher& owner) : m_owner(owner) {}
        HRESULT WriteObject(Writer& w, IUnknown* obj) override;
        HRESULT ReadObject(ObjTag tag, uint64_t handle, IUnknown** out) override { return m_owner.ReadObject(tag, handle, out); }

    private:
        RpcDispatcher& m_owner;
    };

    std::vector<uint8_t> Batch(Reader& r, uint32_t owner);
    // A copy of obj's properties (nested objects as handles with their own copies), or a 0
    // byte when obj is not one of the simulator's objects.
    void WriteCopy(Writer& w, IUnknown* obj);
    HRESULT Create(Reader& r, Writer& w);
    HRESULT ConnectServer(Reader& r, Writer& w);
    HRESULT QueryInterfaceCall(Reader& r);
    HRESULT SetBlanket(Reader& r);
    HRESULT QueryBlanket(Reader& r, Writer& w);
    HRESULT GetObjectCall(Reader& r, Writer& w);
    HRESULT ExecQuery(Reader& r, Writer& w);
    HRESULT ExecMethod(Reader& r, Writer& w);
    HRESULT EnumNext(Reader& r, Writer& w);
    HRESULT EnumReset(Reader& r);
    HRESULT EnumSkip(Reader& r);
    HRESULT Get(Reader& r, Writer& w);
    HRESULT Put(Reader& r);
    HRESULT GetMethod(Reader& r, Writer& w);
    HRESULT SpawnInstance(Reader& r, Writer& w);
    HRESULT Clone(Reader& r, Writer& w);

    HandleTable m_handles;
    std::mutex m_ownersLock;
    std::map<uint32_t, int> m_connections;
    // Per dispatching thread: the client process whose request runs.
    static thread_local uint32_t t_owner;
};

// Counts a call on a released object as the in-process simulator does.
void RecordViolation(const std::string& target);

}  // namespace QorvSimHost
