// The processor identification over tables of register values: display family and model, the
// brand and its cleaned name, the feature text, the four cache texts, cores and threads, and
// the processors that answer leaves they do not have.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CpuInfo.h"
#include "CpuTables.h"

namespace {

typedef CCpuProbe::Registers Registers;

// As the expected texts show, the first field is the cache type, the third the size in kilobytes
// and the fourth the ways; for an Atom's last cache the fifth field is the count before the x.
const CacheSpec kL1Data = {1, 1, 32, 8, 2};
const CacheSpec kL1Inst = {2, 1, 32, 8, 2};
const CacheSpec kL2 = {3, 2, 256, 4, 2};
const CacheSpec kL3 = {3, 3, 8192, 16, 16};
const char kCoreBrand[] = "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";

// SSE3 (leaf 1 ECX bit 0); MMX, SSE, SSE2 (EDX bits 23, 25, 26).
const unsigned int kBaseEcx = 1u << 0;
const unsigned int kBaseEdx = 1u << 23 | 1u << 25 | 1u << 26;

// A four-core processor with every leaf up to 0x16 and the four common caches.
void Base(CTableProbe& p) {
    // Signature takes family, model, stepping, extended family and extended model in that order,
    // as the family and model cases show; highest leaf 0x16 makes leaves 4 and 7 readable.
    p.HighestBasic(0x16).Signature(6, 0xE, 9, 0, 9).Features(kBaseEcx, kBaseEdx)
        .Brand(kCoreBrand).Caches({kL1Data, kL1Inst, kL2, kL3});
}

// An unknown name records a failure and returns an empty string, so a misspelt field fails the
// case instead of crashing it.
const wchar_t* Field(const CpuInfo& info, const std::string& name) {
    const std::pair<const char*, const wchar_t*> fields[] = {
        {"Name", info.szName}, {"Brand", info.szBrand}, {"Family", info.szFamily},
        {"Model", info.szModel}, {"Stepping", info.szStepping}, {"ExtFamily", info.szExtFamily},
        {"ExtModel", info.szExtModel}, {"Instructions", info.szInstructions},
        {"Cache0", info.szCache[0]}, {"Cache1", info.szCache[1]}, {"Cache2", info.szCache[2]},
        {"Cache3", info.szCache[3]}, {"Cores", info.szCores}, {"Threads", info.szThreads}};
    for (const auto& f : fields) {
        if (name == f.first) return f.second;
    }
    ADD_FAILURE() << "no field " << name;
    return L"";
}

CpuInfo Gather(CTableProbe& probe) {
    CpuInfo info;
    info.Gather(probe);
    return info;
}

struct Case {
    const char* what;
    std::function<void(CTableProbe&)> processor;   // applied over Base
    std::vector<std::pair<const char*, std::wstring>> expected;
};

// Each case lists only the fields it checks. Worked examples: family 15 with extended family 1
// gives F + 1 = 0x10, and with extended model 2 and model 1 gives 21; family 6 puts the extended
// model in front of the model (9E) but keeps the family; family 5 keeps model 4. The names drop
// parenthesised parts and "CPU", turn '-' into a blank and stop at '@'.
const Case kCases[] = {
    {"family 6, extended model 9, model E; the extended family is not added",
     [](CTableProbe& p) { p.Signature(6, 0xE, 0xA, 1, 9); },
     {{"Family", L"6"}, {"Model", L"E"}, {"Stepping", L"A"}, {"ExtModel", L"9E"}, {"ExtFamily", L"6"}}},
    {"family 15 with extended family 1, extended model 2 and model 1",
     [](CTableProbe& p) { p.Signature(15, 1, 3, 1, 2); },
     {{"Family", L"F"}, {"ExtFamily", L"10"}, {"Model", L"1"}, {"ExtModel", L"21"}}},
    {"another family keeps its own model",
     [](CTableProbe& p) { p.Signature(5, 4, 3, 0, 2); },
     {{"Model", L"4"}, {"ExtModel", L"4"}, {"ExtFamily", L"5"}}},
    {"highest extended leaf exactly 0x80000004: the whole brand",
     [](CTableProbe& p) { p.Brand(kCoreBrand, 0x80000004); },
     {{"Brand", L"Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"}, {"Name", L"Intel Core i7 8700  "}}},
    {"highest extended leaf 0x80000003: the first 32 bytes",
     [](CTableProbe& p) { p.Brand(kCoreBrand, 0x80000003); },
     {{"Brand", L"Intel(R) Core(TM) i7-8700 CPU @ "}, {"Name", L"Intel Core i7 8700  "}}},
    {"no extended leaves: no brand, no name, no EM64T",
     [](CTableProbe& p) { p.Features(0, 0, 1u << 29).Brand(kCoreBrand, 0x80000000); },
     {{"Brand", L""}, {"Name", L""}, {"Instructions", L""}}},
    {"a brand without an at sign is cleaned to its end",
     [](CTableProbe& p) { p.Brand("Intel(R) Pentium(R) 4 CPU 3.00-X"); },
     {{"Name", L"Intel Pentium 4  3.00 X"}}},
    {"a brand that is one parenthesised part, an at sign inside",
     [](CTableProbe& p) { p.Brand("(Engineering Sample @ 2GHz)"); },
     {{"Brand", L"(Engineering Sample @ 2GHz)"}, {"Name", L""}}},
    {"leading blanks stay in brand and name",
     [](CTableProbe& p) { p.Brand("      Intel(R) Xeon(TM) CPU 3.00GHz"); },
     {{"Brand", L"      Intel(R) Xeon(TM) CPU 3.00GHz"}, {"Name", L"      Intel Xeon  3.00GHz"}}},
    {"CP at the end of the brand ends the name",
     [](CTableProbe& p) { p.Brand("Model CP"); },
     {{"Name", L"Model "}}},
    {"an unclosed parenthesis drops the rest",
     [](CTableProbe& p) { p.Brand("Intel (unclosed @ 1GHz"); },
     {{"Name", L"Intel "}}},
    {"four caches on four cores: three formats",
     [](CTableProbe&) {},
     {{"Cores", L"4"}, {"Threads", L"8"}, {"Cache0", L"4 x 32Kbytes  8-way"}, {"Cache1", L"4 x 32Kbytes  8-way"},
      {"Cache2", L"4 x 256Kbytes  4-way"}, {"Cache3", L"8192Kbytes  16-way"}}},
    {"three caches on a two-core processor: half the cores on the L2",
     [](CTableProbe& p) {
         // Two cores and four threads; with no L3 the L2 text counts 2 / 2 = 1 and the fourth text
         // stays empty.
         p.m_cores = 2;
         p.m_threads = 4;
         p.Caches({kL1Data, kL1Inst, kL2});
     },
     {{"Cores", L"2"}, {"Threads", L"4"}, {"Cache0", L"2 x 32Kbytes  8-way"}, {"Cache2", L"1 x 256Kbytes  4-way"},
      {"Cache3", L""}}},
    {"five caches: only the first four are described",
     [](CTableProbe& p) { p.Caches({kL1Data, kL1Inst, kL2, kL3, {3, 4, 131072, 16, 16}}); },
     {{"Cache2", L"4 x 256Kbytes  4-way"}, {"Cache3", L"8192Kbytes  16-way"}}},
    {"a cache type above 3 ends the walk",
     [](CTableProbe& p) { p.Caches({kL1Data, {4, 1, 32, 8, 2}, kL2}); },
     {{"Cache0", L"4 x 32Kbytes  8-way"}, {"Cache1", L""}, {"Cache2", L""}}},
    {"caches by slot in leaf-4 order, whatever their level",
     [](CTableProbe& p) { p.Caches({kL3, kL1Data}); },
     {{"Cache0", L"8192Kbytes  16-way"}, {"Cache1", L"4 x 32Kbytes  8-way"}}},
    {"an Atom with N and no L3: the L2 names its sharing and ends in a line feed",
     [](CTableProbe& p) {
         // One core, two threads and an N in the brand: the L2 text takes its count, 2, from the
         // fifth field of its spec and ends in a line feed.
         p.m_cores = 1;
         p.m_threads = 2;
         p.Brand("Intel(R) Atom(TM) CPU N270   @ 1.60GHz");
         p.Caches({{1, 1, 24, 6, 2}, {2, 1, 32, 8, 2}, {3, 2, 512, 8, 2}});
     },
     {{"Cache0", L"1 x 24Kbytes  6-way"}, {"Cache2", L"2 x 512Kbytes  8-way\n"}, {"Name", L"Intel Atom  N270   "}}},
    {"an Atom with D",
     [](CTableProbe& p) {
         // With a D brand the fifth field, 4, becomes the count in the L2 text.
         p.Brand("Intel(R) Atom(TM) CPU D525   @ 1.80GHz");
         p.Caches({kL1Data, kL1Inst, {3, 2, 512, 8, 4}});
     },
     {{"Cache2", L"4 x 512Kbytes  8-way\n"}}},
    {"an Atom without D or N is no Atom here",
     [](CTableProbe& p) {
         // A Z brand gets no Atom treatment, so the usual halving gives 1 / 2 = 0 for the L2.
         p.m_cores = 1;
         p.Brand("Intel(R) Atom(TM) CPU Z530   @ 1.60GHz");
         p.Caches({kL1Data, kL1Inst, {3, 2, 512, 8, 2}});
     },
     {{"Cache2", L"0 x 512Kbytes  8-way"}}},
    {"an Atom with an L3: four caches, no line feed",
     [](CTableProbe& p) { p.Brand("Intel(R) Atom(TM) CPU N450 @ 1.66GHz"); },
     {{"Cache2", L"4 x 256Kbytes  4-way"}}},
    {"GetLogicalProcessorInformation absent: 0 cores",
     [](CTableProbe& p) { p.m_hasProcessorInformation = false; },
     {{"Cores", L"0"}, {"Threads", L"8"}, {"Cache0", L"0 x 32Kbytes  8-way"}, {"Cache1", L"0 x 32Kbytes  8-way"}}},
    {"a cache of 4 GB keeps its size",
     [](CTableProbe& p) { p.Caches({{3, 3, 4u * 1024 * 1024, 16, 16}}); },
     {{"Cache0", L"4194304Kbytes  16-way"}}},
    {"only MMX, SSE and SSE2",
     [](CTableProbe& p) { p.Features(0, kBaseEdx); },
     {{"Instructions", L"MMX, SSE, SSE2\n "}}},
    {"every bit set: FMA3 and TSX are never named",
     [](CTableProbe& p) { p.Features(~0u, ~0u, ~0u, ~0u); },
     {{"Instructions", L"MMX, SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2, EM64T, VT-x, AES, AVX, AVX2\n "}}},
};

}  // namespace

// Every case starts from a fresh probe with Base applied and then its own changes, so later calls
// override Base and no case leaks settings into the next.
TEST(CpuInfo, RegisterTables) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CTableProbe probe;
        Base(probe);
        c.processor(probe);
        const CpuInfo info = Gather(probe);
        for (const auto& e : c.expected) EXPECT_EQ(e.second, Field(info, e.first)) << e.first;
    }
}

// Features replaces Base's feature registers, so each run sets exactly one bit and expects only
// that name, followed by the line feed and blank that end every non-empty feature text in these
// cases.
TEST(CpuInfo, EachFeatureFromItsOwnBit) {
    struct Bit {
        const wchar_t* name;
        unsigned int ecx1, edx1, edxExt, ebx7;
    };
    const Bit bits[] = {
        {L"MMX", 0, 1u << 23, 0, 0},    {L"SSE", 0, 1u << 25, 0, 0},     {L"SSE2", 0, 1u << 26, 0, 0},
        {L"SSE3", 1u << 0, 0, 0, 0},    {L"SSSE3", 1u << 9, 0, 0, 0},    {L"SSE4.1", 1u << 19, 0, 0, 0},
        {L"SSE4.2", 1u << 20, 0, 0, 0}, {L"EM64T", 0, 0, 1u << 29, 0},   {L"VT-x", 1u << 5, 0, 0, 0},
        {L"AES", 1u << 25, 0, 0, 0},    {L"AVX", 1u << 28, 0, 0, 0},     {L"AVX2", 0, 0, 0, 1u << 5},
    };
    for (const Bit& b : bits) {
        CTableProbe probe;
        Base(probe);
        probe.Features(b.ecx1, b.edx1, b.edxExt, b.ebx7);
        EXPECT_EQ(std::wstring(b.name) + L"\n ", Gather(probe).szInstructions);
    }
}

TEST(CpuInfo, LeafFourWalkEndsWhereTheEndingTypeNeverComes) {
    CTableProbe probe;
    Base(probe);
    // Every subleaf of leaf 4 answers with the same data cache, so a type that ends the walk never
    // comes.
    probe.ForgetSubleaves(4).Leaf(4, CTableProbe::CacheRegisters(kL1Data));   // every subleaf: a data cache
    const CpuInfo info = Gather(probe);
    for (int j = 0; j < kCpuCacheTexts; ++j) EXPECT_STREQ(L"4 x 32Kbytes  8-way", info.szCache[j]) << j;
    // The walk stops after four reads, one for each cache text, and all four texts describe the L1
    // data cache.
    EXPECT_EQ(4, probe.m_calls[4]);
}

TEST(CpuInfo, BrandOfFortyEightBytesWithoutZero) {
    // 48 characters fill the three brand leaves exactly, leaving no room for a terminating zero.
    const std::string brand = "Intel(R) Xeon(R) Gold 6148 CPU Sample - 48 chars";
    ASSERT_EQ(48u, brand.size());
    CTableProbe probe;
    Base(probe);
    probe.Brand(brand);
    // What follows the brand in memory is never read: text and name end with the 48 bytes.
    const CpuInfo info = Gather(probe);
    EXPECT_EQ(std::wstring(brand.begin(), brand.end()), info.szBrand);
    // "(R)" is dropped, "CPU" leaves two blanks and " - " becomes three blanks.
    EXPECT_STREQ(L"Intel Xeon Gold 6148  Sample   48 chars", info.szName);
}

TEST(CpuInfo, HighestBasicLeafTwoReadsNoCacheAndNoLeafSeven) {
    CTableProbe probe;
    Base(probe);
    // Leaf 7's AVX2 bit is offered, so any read of leaf 7 would show AVX2 in the feature text.
    probe.Features(kBaseEcx, kBaseEdx, 0, 1u << 5);
    // Leaf 2 of such a processor: its first descriptor byte reads as a data cache, EBX bit 5
    // as AVX2; the processor answers leaves 4 and 7 with this very data.
    probe.HighestBasic(2).Leaf(2, Registers{0x665B5001, 0x20, 0, 0x007A7000});
    const CpuInfo info = Gather(probe);
    for (int j = 0; j < kCpuCacheTexts; ++j) EXPECT_STREQ(L"", info.szCache[j]) << j;
    EXPECT_STREQ(L"MMX, SSE, SSE2, SSE3\n ", info.szInstructions);
    // Both counters at zero show leaves 4 and 7 were never read, not just read and ignored.
    EXPECT_EQ(0, probe.m_calls[4]);
    EXPECT_EQ(0, probe.m_calls[7]);
}

namespace {

// GetLogicalProcessorInformation answering from a script: one step per call.
class ScriptedProbe : public CTableProbe {
public:
    struct Step {
        DWORD error;
        int cores;           // records: cores, each followed by a cache record
        DWORD shortBy;       // the returned length falls short of the records by this much
    };
    std::vector<Step> steps;
    size_t calls = 0;

    // Plays one step per call and repeats the last step once the script runs out; the records
    // follow the step's cores, so the needed length can change between calls.
    DWORD ProcessorInformation(SYSTEM_LOGICAL_PROCESSOR_INFORMATION* buffer, DWORD* length) override {
        const Step step = steps[calls < steps.size() ? calls : steps.size() - 1];
        ++calls;
        m_cores = step.cores;
        std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records = Records();
        const DWORD bytes = static_cast<DWORD>(records.size() * sizeof(records[0]));
        // The buffer-too-small answer only reports the needed length, whatever the caller passed
        // in.
        if (step.error == ERROR_INSUFFICIENT_BUFFER) {
            *length = bytes;
            return step.error;
        }
        if (step.error != ERROR_SUCCESS) return step.error;
        // A call with no buffer or one too small for all records fails, so the caller must size
        // the buffer first.
        if (!buffer || *length < bytes) return ERROR_INVALID_PARAMETER;
        memcpy(buffer, records.data(), bytes);
        *length = bytes - step.shortBy;
        return ERROR_SUCCESS;
    }
};

}  // namespace

// Worked example for the cut case: 3 cores give 8 records (package, three core and cache pairs,
// node); a length short by 2.5 records covers 5.5 of them, so only 2 whole core records count.
TEST(CpuInfo, CoresGrowAndRetryAndCountWholeRecordsOnly) {
    const DWORD record = sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION);
    struct CoresCase {
        const char* what;
        std::vector<ScriptedProbe::Step> steps;
        int cores;
        size_t calls;
    };
    const CoresCase cases[] = {
        {"asked, then answered", {{ERROR_INSUFFICIENT_BUFFER, 4, 0}, {ERROR_SUCCESS, 4, 0}}, 4, 2},
        {"the machine grew between the calls",
         {{ERROR_INSUFFICIENT_BUFFER, 4, 0}, {ERROR_INSUFFICIENT_BUFFER, 6, 0}, {ERROR_SUCCESS, 6, 0}}, 6, 3},
        // Records: package, then core and cache pairs, then the node; half of the last core's
        // record and everything after it lie outside the returned length.
        {"a record cut by the returned length does not count",
         {{ERROR_INSUFFICIENT_BUFFER, 3, 0}, {ERROR_SUCCESS, 3, 2 * record + record / 2}}, 2, 2},
        {"another failure gives 0", {{ERROR_INVALID_FUNCTION, 4, 0}}, 0, 1},
        {"a failure after the buffer gives 0", {{ERROR_INSUFFICIENT_BUFFER, 4, 0}, {ERROR_GEN_FAILURE, 4, 0}}, 0, 2},
        // The last step repeats: the function asks for a bigger buffer for ever.
        {"a function that keeps asking for more is given up", {{ERROR_INSUFFICIENT_BUFFER, 4, 0}}, 0, 5},
    };
    for (const CoresCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProbe probe;
        probe.steps = c.steps;
        // The calls count pins the retries: one sizing call before success, one more each time the
        // machine grows, and a give-up after 5 calls.
        EXPECT_EQ(c.cores, CpuInfo::CountCores(probe));
        EXPECT_EQ(c.calls, probe.calls);
    }
}
