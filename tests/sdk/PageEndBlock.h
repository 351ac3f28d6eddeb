// A block of memory whose last byte is the last one before an inaccessible page: a read or
// write past its end faults at once.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>

class PageEndBlock {
public:
    explicit PageEndBlock(size_t bytes)
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        const size_t pages = (bytes + si.dwPageSize - 1) / si.dwPageSize + 1;
        m_base = static_cast<unsigned char*>(VirtualAlloc(nullptr, pages * si.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        unsigned char* guard = m_base + (pages - 1) * si.dwPageSize;
        DWORD old;
        VirtualProtect(guard, si.dwPageSize, PAGE_NOACCESS, &old);
        m_block = guard - bytes;
        std::memset(m_block, 0xA5, bytes);
    }
    ~PageEndBlock() { VirtualFree(m_base, 0, MEM_RELEASE); }
    PageEndBlock(const PageEndBlock&) = delete;
    PageEndBlock& operator=(const PageEndBlock&) = delete;
    void* Get() const { return m_block; }

private:
    unsigned char* m_base = nullptr;
    unsigned char* m_block = nullptr;
};
