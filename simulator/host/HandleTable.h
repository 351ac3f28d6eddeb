// The service's objects by handle: one reference held per handle until the client releases it.
// A handle carries the service instance in its upper half, so that a handle of an earlier
// service run is told apart from one the client already released.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace QorvSimHost {

enum class Kind : uint8_t { Locator = 1, Services, Enumerator, ClassObject };

class HandleTable {
public:
    HandleTable();

    enum class Found { Yes, Released, OtherRun };

    // Takes a reference of its own to obj, on behalf of the client process owner.
    uint64_t Add(IUnknown* obj, Kind kind, uint32_t owner);
    // On Yes, *out holds one reference (the caller releases it) and *kind the object's kind.
    Found Lookup(uint64_t handle, IUnknown** out, Kind* kind = nullptr);
    // Drops the handle and its reference; false when it was not there.
    bool Remove(uint64_t handle);
    // Drops every handle of a client process that has gone.
    void RemoveOwner(uint32_t owner);

    uint32_t Instance() const { return m_instance; }

private:
    struct Entry {
        IUnknown* obj;
        Kind kind;
        uint32_t owner;
    };
    const uint32_t m_instance;
    std::mutex m_lock;
    uint32_t m_next = 1;
    std::unordered_map<uint64_t, Entry> m_entries;
};

}  // namespace QorvSimHost
