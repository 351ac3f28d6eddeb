// The identification of the processor that runs the program, as display texts: name and
// brand, family, model and stepping with their display values, the instruction-set features
// present, four cache descriptions, cores and logical processors.
#pragma once

#include "CpuProbe.h"

const int kCpuTextChars = 260;
const int kCpuCacheTexts = 4;
const int kCpuFeatureCount = 14;

// One entry of the feature table: its name and the CPUID bit that marks it present (leaf 0
// for a feature that is never marked).
struct CpuFeature {
    wchar_t name[8];
    unsigned int leaf;
    int reg;     // 0 EAX, 1 EBX, 2 ECX, 3 EDX
    int bit;
};
extern const CpuFeature g_szCpuFeatures[kCpuFeatureCount];

class CpuInfo {
public:
    wchar_t szName[kCpuTextChars] = {};
    wchar_t szBrand[kCpuTextChars] = {};
    wchar_t szFamily[kCpuTextChars] = {};
    wchar_t szModel[kCpuTextChars] = {};
    wchar_t szStepping[kCpuTextChars] = {};
    wchar_t szExtFamily[kCpuTextChars] = {};
    wchar_t szExtModel[kCpuTextChars] = {};
    wchar_t szInstructions[kCpuTextChars] = {};
    wchar_t szCache[kCpuCacheTexts][kCpuTextChars] = {};
    wchar_t szCores[kCpuTextChars] = {};
    wchar_t szThreads[kCpuTextChars] = {};

    // Identifies the processor through `probe` and writes every text.
    void Gather(CCpuProbe& probe);

    // The number of processor cores GetLogicalProcessorInformation reports; 0 when it is
    // missing or fails.
    static int CountCores(CCpuProbe& probe);
    // The brand with its parenthesised parts and "CPU" dropped, '-' as a blank, up to the
    // first '@' outside parentheses.
    static void CleanName(const wchar_t* brand, wchar_t* name, size_t capacity);

private:
    void WriteCaches(const CCpuProbe::Registers* caches, int count, bool atom);
};
