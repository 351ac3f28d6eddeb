// A processor described by tables of register values, answered through the identification's
// seam: the leaves it has, its caches, its cores and logical processors. Like a processor, it
// answers a leaf above its highest basic or extended leaf with its highest basic leaf's data.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CpuProbe.h"

struct CacheSpec {
    unsigned int type;     // 1 data, 2 instruction, 3 unified
    unsigned int level;
    unsigned int kbytes;
    unsigned int ways;
    unsigned int sharing;  // logical processors sharing it
};

class CTableProbe : public CCpuProbe {
public:
    typedef std::pair<unsigned int, unsigned int> Key;

    // Leaf 1's signature; the brand (up to 48 bytes) and the highest extended leaf; the leaf-4
    // caches, then the ending type 0; leaf 0 (highest basic leaf, "GenuineIntel").
    CTableProbe& Signature(unsigned int family, unsigned int model, unsigned int stepping,
                           unsigned int extFamily = 0, unsigned int extModel = 0);
    CTableProbe& Brand(const std::string& brand, unsigned int highestExtended = 0x80000008);
    CTableProbe& Caches(const std::vector<CacheSpec>& caches);
    CTableProbe& HighestBasic(unsigned int leaf);
    // Feature registers: leaf 1 ECX and EDX, leaf 0x80000001 EDX, leaf 7 EBX.
    CTableProbe& Features(unsigned int ecx1, unsigned int edx1, unsigned int edxExt = 0, unsigned int ebx7 = 0);
    // Every subleaf of `leaf` gives `r` (unless a subleaf is set on its own).
    CTableProbe& Leaf(unsigned int leaf, const Registers& r);
    CTableProbe& Subleaf(unsigned int leaf, unsigned int subleaf, const Registers& r);
    CTableProbe& ForgetSubleaves(unsigned int leaf);

    static Registers CacheRegisters(const CacheSpec& cache);

    Registers Cpuid(unsigned int leaf, unsigned int subleaf) override;
    DWORD NumberOfProcessors() override { return m_threads; }
    DWORD ProcessorInformation(SYSTEM_LOGICAL_PROCESSOR_INFORMATION* buffer, DWORD* length) override;

    // The records GetLogicalProcessorInformation gives: m_cores processor cores among caches,
    // a package and a node.
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> Records() const;

    DWORD m_threads = 8;
    int m_cores = 4;
    bool m_hasProcessorInformation = true;
    std::map<unsigned int, int> m_calls;   // by leaf

private:
    Registers Find(unsigned int leaf, unsigned int subleaf) const;

    std::map<Key, Registers> m_subleaves;
    std::map<unsigned int, Registers> m_leaves;
};
