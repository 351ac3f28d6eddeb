#include "CpuInfo.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

typedef CCpuProbe::Registers Registers;

const unsigned int kExtendedBase = 0x80000000;
const unsigned int kBrandFirst = 0x80000002;
const unsigned int kBrandLast = 0x80000004;
const int kBrandBytes = 48;
const int kNumberChars = 15;
const int kCacheChars = 255;

// At most `limit` characters of the formatted text, always ended with a zero.
void Put(wchar_t* dest, int limit, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = _vsnwprintf(dest, static_cast<size_t>(limit), format, args);
    va_end(args);
    if (n < 0 || n >= limit) dest[limit] = L'\0';
}

unsigned int Word(const Registers& r, int reg) {
    const unsigned int words[4] = {r.eax, r.ebx, r.ecx, r.edx};
    return words[reg];
}

}  // namespace

const CpuFeature g_szCpuFeatures[kCpuFeatureCount] = {
    {L"MMX", 1, 3, 23},     {L"SSE", 1, 3, 25},    {L"SSE2", 1, 3, 26},  {L"SSE3", 1, 2, 0},
    {L"SSSE3", 1, 2, 9},    {L"SSE4.1", 1, 2, 19}, {L"SSE4.2", 1, 2, 20}, {L"EM64T", 0x80000001, 3, 29},
    {L"VT-x", 1, 2, 5},     {L"AES", 1, 2, 25},    {L"AVX", 1, 2, 28},   {L"AVX2", 7, 1, 5},
    {L"FMA3", 0, 0, 0},     {L"TSX", 0, 0, 0},
};

void CpuInfo::Gather(CCpuProbe& probe) {
    // A processor answers a leaf above its highest one with other data: read only what it has.
    const unsigned int highestBasic = probe.Cpuid(0, 0).eax;

    const Registers leaf1 = probe.Cpuid(1, 0);
    const unsigned int stepping = leaf1.eax & 0xF;
    const unsigned int model = (leaf1.eax >> 4) & 0xF;
    const unsigned int family = (leaf1.eax >> 8) & 0xF;
    const unsigned int extModel = (leaf1.eax >> 16) & 0xF;
    const unsigned int extFamily = (leaf1.eax >> 20) & 0xFF;
    const unsigned int displayModel = (family == 6 || family == 15) ? (extModel << 4) + model : model;
    const unsigned int displayFamily = family == 15 ? family + extFamily : family;
    Put(szStepping, kNumberChars, L"%X", stepping);
    Put(szModel, kNumberChars, L"%X", model);
    Put(szFamily, kNumberChars, L"%X", family);
    Put(szExtModel, kNumberChars, L"%X", displayModel);
    Put(szExtFamily, kNumberChars, L"%X", displayFamily);

    const int threads = static_cast<int>(probe.NumberOfProcessors());
    Put(szCores, kNumberChars, L"%d", CountCores(probe));
    Put(szThreads, kNumberChars, L"%d", threads);

    // Leaves past the brand carry nothing shown, so a nonsense highest leaf costs no walk.
    Registers ext1 = {0, 0, 0, 0};
    char brand[kBrandBytes] = {};
    const unsigned int highestExtended = probe.Cpuid(kExtendedBase, 0).eax;
    for (unsigned int leaf = kExtendedBase + 1; leaf <= kBrandLast && leaf <= highestExtended; ++leaf) {
        const Registers r = probe.Cpuid(leaf, 0);
        if (leaf < kBrandFirst) {
            ext1 = r;
            continue;
        }
        const unsigned int words[4] = {r.eax, r.ebx, r.ecx, r.edx};
        memcpy(brand + 16 * (leaf - kBrandFirst), words, sizeof words);
    }
    // The processor need not end its 48 bytes with a zero.
    const size_t brandLength = strnlen(brand, sizeof brand);
    int converted = 0;
    if (brandLength)
        converted = ::MultiByteToWideChar(CP_ACP, 0, brand, static_cast<int>(brandLength), szBrand,
                                          kCpuTextChars - 1);
    szBrand[converted > 0 ? converted : 0] = L'\0';
    const std::string brandText(brand, brandLength);
    const bool atom = brandText.find("Atom") != std::string::npos &&
                      brandText.find_first_of("DN") != std::string::npos;

    // The walk ends at the first answer that is no cache, or once the four texts are taken:
    // some processors and hypervisors never answer with the ending type.
    Registers caches[kCpuCacheTexts];
    int cacheCount = 0;
    if (highestBasic >= 4) {
        for (unsigned int subleaf = 0; cacheCount < kCpuCacheTexts; ++subleaf) {
            const Registers r = probe.Cpuid(4, subleaf);
            const unsigned int type = r.eax & 0x1F;
            if (type < 1 || type > 3) break;
            caches[cacheCount++] = r;
        }
    }
    WriteCaches(caches, cacheCount, atom);

    CleanName(szBrand, szName, kCpuTextChars);

    Registers leaf7 = {0, 0, 0, 0};
    if (highestBasic >= 7) leaf7 = probe.Cpuid(7, 0);

    std::wstring instructions;
    for (const CpuFeature& feature : g_szCpuFeatures) {
        const Registers* regs = feature.leaf == 1 ? &leaf1
                              : feature.leaf == kExtendedBase + 1 ? &ext1
                              : feature.leaf == 7 ? &leaf7
                              : nullptr;
        if (regs && ((Word(*regs, feature.reg) >> feature.bit) & 1)) {
            instructions += feature.name;
            instructions += L", ";
        }
    }
    // The last comma becomes a line feed; its blank stays.
    if (!instructions.empty()) instructions[instructions.size() - 2] = L'\n';
    Put(szInstructions, kCpuTextChars - 1, L"%s", instructions.c_str());
}

void CpuInfo::WriteCaches(const CCpuProbe::Registers* caches, int count, bool atom) {
    for (int j = 0; j < count; ++j) {
        const Registers& r = caches[j];
        const unsigned int ways = (r.ebx >> 22) + 1;
        const unsigned int partitions = ((r.ebx >> 12) & 0x3FF) + 1;
        const unsigned int lineSize = (r.ebx & 0xFFF) + 1;
        const unsigned long long sets = static_cast<unsigned long long>(r.ecx) + 1;
        const unsigned int level = (r.eax >> 5) & 0x7;
        const int sharing = static_cast<int>((r.eax >> 14) & 0xFFF) + 1;
        // In 64 bits: a cache of 2 GB or more must not turn into a negative size.
        const unsigned long long perSet = static_cast<unsigned long long>(ways) * partitions * lineSize;
        const unsigned long long bytes = perSet > ~0ULL / sets ? ~0ULL : perSet * sets;
        const long long kb = static_cast<long long>(bytes / 1024);

        wchar_t* text = szCache[j];
        if (level == 2 && count < kCpuCacheTexts) {
            if (atom)
                Put(text, kCacheChars, L"%d x %I64dKbytes  %d-way\n", sharing, kb, ways);
            else
                Put(text, kCacheChars, L"%d x %I64dKbytes  %d-way", _wtoi(szCores) / 2, kb, ways);
        } else if (level == 3) {
            Put(text, kCacheChars, L"%I64dKbytes  %d-way", kb, ways);
        } else {
            Put(text, kCacheChars, L"%s x %I64dKbytes  %d-way", szCores, kb, ways);
        }
    }
}

int CpuInfo::CountCores(CCpuProbe& probe) {
    DWORD length = 0;
    DWORD capacity = 0;
    SYSTEM_LOGICAL_PROCESSOR_INFORMATION* buffer = nullptr;
    DWORD error = probe.ProcessorInformation(nullptr, &length);
    // A few rounds cover a machine that grows between the calls; a function that keeps asking
    // for more is given up (0 cores) rather than spinning the window thread.
    const int kGrowRounds = 4;
    for (int round = 0; error == ERROR_INSUFFICIENT_BUFFER; ++round) {
        free(buffer);
        buffer = nullptr;
        if (round == kGrowRounds) break;
        capacity = length;
        buffer = static_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION*>(malloc(capacity));
        if (!buffer) return 0;
        error = probe.ProcessorInformation(buffer, &length);
    }
    int cores = 0;
    if (error == ERROR_SUCCESS && buffer) {
        // Whole records inside the returned length only.
        const DWORD used = length < capacity ? length : capacity;
        const size_t records = used / sizeof(*buffer);
        for (size_t k = 0; k < records; ++k) {
            if (buffer[k].Relationship == RelationProcessorCore) ++cores;
        }
    }
    free(buffer);
    return cores;
}

void CpuInfo::CleanName(const wchar_t* brand, wchar_t* name, size_t capacity) {
    size_t out = 0;
    size_t i = 0;
    while (brand[i] && brand[i] != L'@' && out + 1 < capacity) {
        const wchar_t c = brand[i];
        if (c == L'(') {
            // The parenthesised part goes, an '@' inside it too.
            while (brand[i] && brand[i] != L')') ++i;
            if (brand[i]) ++i;
        } else if (c == L'C' && brand[i + 1] == L'P') {
            if (!brand[i + 2]) break;
            i += 3;
        } else {
            name[out++] = c == L'-' ? L' ' : c;
            ++i;
        }
    }
    name[out] = L'\0';
}
