/*
 * Keeps the service's objects reachable by 64-bit handles, each holding one reference, with the
 * run's instance id in the upper half and a counter in the lower. Lookup checks that id before it
 * takes the lock, so a handle from another run is told apart from one already removed. Remove and
 * RemoveOwner drop their references only after leaving the lock.
 */
#include "HandleTable.h"

#include <vector>

namespace QorvSimHost {

namespace {

// Folds the timer, the process id and the tick count into 32 bits. A result of 0 becomes 1, so the
// upper half of every handle is nonzero.
uint32_t NewInstance()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    const uint64_t mix = static_cast<uint64_t>(t.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 20) ^
                         GetTickCount64();
    const uint32_t id = static_cast<uint32_t>(mix ^ (mix >> 32));
    return id ? id : 1;
}

}  // namespace

HandleTable::HandleTable() : m_instance(NewInstance()) {}

uint64_t HandleTable::Add(IUnknown* obj, Kind kind, uint32_t owner)
{
    obj->AddRef();
    std::lock_guard<std::mutex> g(m_lock);
    // E.g. instance 0x1234ABCD with counter 7 gives 0x1234ABCD00000007.
    const uint64_t handle = (static_cast<uint64_t>(m_instance) << 32) | m_next++;
    m_entries[handle] = Entry{obj, kind, owner};
    return handle;
}

HandleTable::Found HandleTable::Lookup(uint64_t handle, IUnknown** out, Kind* kind)
{
    *out = nullptr;
    if (static_cast<uint32_t>(handle >> 32) != m_instance)
        return Found::OtherRun;
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_entries.find(handle);
    if (it == m_entries.end())
        return Found::Released;
    // Taken under the lock: a concurrent Remove cannot drop the last reference first.
    it->second.obj->AddRef();
    *out = it->second.obj;
    if (kind)
        *kind = it->second.kind;
    return Found::Yes;
}

bool HandleTable::Remove(uint64_t handle)
{
    IUnknown* obj = nullptr;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_entries.find(handle);
        if (it == m_entries.end())
            return false;
        obj = it->second.obj;
        m_entries.erase(it);
    }
    // Released outside the lock, so an object's destruction never runs while the table is locked.
    obj->Release();
    return true;
}

void HandleTable::RemoveOwner(uint32_t owner)
{
    std::vector<IUnknown*> dropped;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->second.owner == owner) {
                dropped.push_back(it->second.obj);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (IUnknown* obj : dropped)
        obj->Release();
}

}  // namespace QorvSimHost
