/*
 * Builds the register tables that CTableProbe answers from, and answers CPUID and
 * logical-processor queries out of them. Each builder returns *this, so a test can chain them.
 * Whole-leaf entries live in m_leaves and per-subleaf entries in m_subleaves; Find prefers a
 * subleaf entry over its leaf's. Cpuid counts each request under the leaf asked for, then
 * redirects an out-of-range leaf before the lookup. ProcessorInformation serves Records through
 * the size-query protocol.
 */
#include "CpuTables.h"

#include <cstring>
#include <iterator>

CTableProbe& CTableProbe::Signature(unsigned int family, unsigned int model, unsigned int stepping,
                                    unsigned int extFamily, unsigned int extModel) {
    // Packs the fields at their leaf-1 EAX bit positions: family 6, model 0xA, stepping 3 and
    // extModel 9 give 3 | 0xA0 | 0x600 | 0x90000 = 0x906A3. Only EAX is replaced, so the feature
    // registers set by Features stay.
    m_leaves[1].eax = stepping | model << 4 | family << 8 | extModel << 16 | extFamily << 20;
    return *this;
}

CTableProbe& CTableProbe::Brand(const std::string& brand, unsigned int highestExtended) {
    // Setting the whole leaf 0x80000000 makes Cpuid treat leaves up to highestExtended as present.
    Leaf(0x80000000, Registers{highestExtended, 0, 0, 0});
    char bytes[48] = {};
    // A shorter brand is zero-padded to 48 bytes and a longer one is cut at 48, so a brand of 48
    // or more bytes has no ending zero.
    memcpy(bytes, brand.data(), brand.size() < 48 ? brand.size() : 48);
    for (unsigned int k = 0; k < 3; ++k) {
        unsigned int words[4];
        // Each 16-byte slice fills one leaf's EAX, EBX, ECX and EDX in byte order, the way the
        // processor returns the text.
        memcpy(words, bytes + 16 * k, 16);
        Leaf(0x80000002 + k, Registers{words[0], words[1], words[2], words[3]});
    }
    return *this;
}

CTableProbe& CTableProbe::Caches(const std::vector<CacheSpec>& caches) {
    // Dropping the old leaf-4 subleaves first keeps an earlier, longer list from answering past
    // the new ending entry.
    ForgetSubleaves(4);
    for (unsigned int k = 0; k < caches.size(); ++k) Subleaf(4, k, CacheRegisters(caches[k]));
    // The all-zero entry after the last cache has type 0, which ends the enumeration.
    return Subleaf(4, static_cast<unsigned int>(caches.size()), Registers{0, 0, 0, 0});
}

CTableProbe& CTableProbe::ForgetSubleaves(unsigned int leaf) {
    // erase returns the following iterator, so the loop only advances itself when it keeps an
    // entry.
    for (auto it = m_subleaves.begin(); it != m_subleaves.end();)
        it = it->first.first == leaf ? m_subleaves.erase(it) : std::next(it);
    return *this;
}

CTableProbe& CTableProbe::HighestBasic(unsigned int leaf) {
    Registers r = {leaf, 0x756E6547, 0x6C65746E, 0x49656E69};   // "GenuineIntel"
    return Leaf(0, r);
}

CTableProbe& CTableProbe::Features(unsigned int ecx1, unsigned int edx1, unsigned int edxExt,
                                   unsigned int ebx7) {
    // operator[] creates a missing leaf with zeroed registers. Only the named registers change, so
    // leaf 1's EAX from Signature is kept.
    m_leaves[1].ecx = ecx1;
    m_leaves[1].edx = edx1;
    m_leaves[0x80000001].edx = edxExt;
    m_leaves[7].ebx = ebx7;
    return *this;
}

CTableProbe& CTableProbe::Leaf(unsigned int leaf, const Registers& r) {
    m_leaves[leaf] = r;
    return *this;
}

CTableProbe& CTableProbe::Subleaf(unsigned int leaf, unsigned int subleaf, const Registers& r) {
    m_subleaves[Key(leaf, subleaf)] = r;
    return *this;
}

CCpuProbe::Registers CTableProbe::CacheRegisters(const CacheSpec& c) {
    const unsigned int line = 64, partitions = 1;
    const unsigned long long bytes = 1024ULL * c.kbytes;
    // For a 32 KB, 8-way cache this is 32768 / (8 * 64 * 1) = 64 sets, stored as 63.
    const unsigned int sets = static_cast<unsigned int>(bytes / (c.ways * line * partitions));
    Registers r;
    // Type 1, level 1 shared by 2 gives 1 | 32 | 1 << 14 = 0x4021. With 8 ways, EBX becomes 7 <<
    // 22 | 63 = 0x1C0003F.
    r.eax = c.type | c.level << 5 | (c.sharing - 1) << 14;
    r.ebx = (c.ways - 1) << 22 | (partitions - 1) << 12 | (line - 1);
    r.ecx = sets - 1;
    r.edx = 0;
    return r;
}

CCpuProbe::Registers CTableProbe::Cpuid(unsigned int leaf, unsigned int subleaf) {
    // The request is counted under the leaf asked for, before any redirect.
    ++m_calls[leaf];
    // Like a processor: a leaf above its highest basic or extended leaf answers with the data
    // of its highest basic leaf.
    const unsigned int highestBasic = Find(0, 0).eax;
    const unsigned int highestExtended = Find(0x80000000, 0).eax;
    // Example: with highest basic 0xD, a request for leaf 0x14 gets leaf 0xD's registers. With no
    // leaf 0 entry, highestBasic is 0, so every basic leaf above 0 answers leaf 0's all-zero data.
    // With no 0x80000000 entry, every extended leaf is redirected.
    if (leaf < 0x80000000 ? leaf > highestBasic : leaf > highestExtended) leaf = highestBasic;
    return Find(leaf, subleaf);
}

CCpuProbe::Registers CTableProbe::Find(unsigned int leaf, unsigned int subleaf) const {
    auto exact = m_subleaves.find(Key(leaf, subleaf));
    if (exact != m_subleaves.end()) return exact->second;
    auto whole = m_leaves.find(leaf);
    return whole != m_leaves.end() ? whole->second : Registers{0, 0, 0, 0};
}

std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> CTableProbe::Records() const {
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records;
    SYSTEM_LOGICAL_PROCESSOR_INFORMATION r;
    memset(&r, 0, sizeof r);
    r.Relationship = RelationProcessorPackage;
    records.push_back(r);
    // The cache record reuses r and so carries its core's mask. With m_cores 4 this gives 1 + 8 +
    // 1 = 10 records.
    for (int k = 0; k < m_cores; ++k) {
        r.Relationship = RelationProcessorCore;
        r.ProcessorMask = static_cast<ULONG_PTR>(1) << k;
        records.push_back(r);
        r.Relationship = RelationCache;
        records.push_back(r);
    }
    r.Relationship = RelationNumaNode;
    records.push_back(r);
    return records;
}

DWORD CTableProbe::ProcessorInformation(SYSTEM_LOGICAL_PROCESSOR_INFORMATION* buffer, DWORD* length) {
    // Answers as though the system lacked the function.
    if (!m_hasProcessorInformation) return ERROR_PROC_NOT_FOUND;
    const std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records = Records();
    const DWORD bytes = static_cast<DWORD>(records.size() * sizeof(records[0]));
    // Behaves like GetLogicalProcessorInformation: a null or short buffer gets the size it needs
    // in *length, so a caller queries, allocates, then calls again.
    if (!buffer || *length < bytes) {
        *length = bytes;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    memcpy(buffer, records.data(), bytes);
    *length = bytes;
    return ERROR_SUCCESS;
}
