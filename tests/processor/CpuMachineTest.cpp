// The identification on this machine's own processor, through the real instruction and system
// queries. The brand is checked against the processor's own answer, read here with the
// compiler's CPUID intrinsic: the system's processor name is no yardstick, since under a
// hypervisor it can be another text altogether (seen: the kernel's "AMD EPYC" for a virtual
// processor that calls itself otherwise). Counts and signature come from what the operating
// system reports: under Wine on Linux the host's /proc/cpuinfo, by the name Wine gives it
// (whatever drives the prefix maps). That file is always there: a set-up that cannot read it
// fails; only a machine without it (not Wine on Linux) skips those tests.
#include <gtest/gtest.h>

#include <cpuid.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CCpuPage.h"

namespace {

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text);
    return out;
}

// The "key : value" lines of each processor in `text`.
std::vector<std::map<std::string, std::string>> Processors(const std::string& text) {
    std::vector<std::map<std::string, std::string>> processors(1);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (Trim(line).empty()) {
            if (!processors.back().empty()) processors.emplace_back();
            continue;
        }
        const size_t colon = line.find(':');
        if (colon != std::string::npos) processors.back()[Trim(line.substr(0, colon))] = Trim(line.substr(colon + 1));
    }
    if (processors.back().empty()) processors.pop_back();
    return processors;
}

// The brand string as the processor answers it (leaves 0x80000002-4), up to its first zero.
std::string ProcessorBrand() {
    unsigned int highest = __get_cpuid_max(0x80000000, nullptr);
    if (highest < 0x80000004) return std::string();
    unsigned int words[12];
    for (unsigned int k = 0; k < 3; ++k) {
        __get_cpuid(0x80000002 + k, &words[4 * k], &words[4 * k + 1], &words[4 * k + 2], &words[4 * k + 3]);
    }
    const char* bytes = reinterpret_cast<const char*>(words);
    return std::string(bytes, strnlen(bytes, sizeof words));
}

}  // namespace

class CpuOnThisMachine : public testing::Test {
protected:
    // The host's processors into m_host. Skips the test where the machine has no host
    // /proc/cpuinfo; fails where it has one that cannot be read.
    void ReadHost();

    std::vector<std::map<std::string, std::string>> m_host;
};

void CpuOnThisMachine::ReadHost() {
    typedef void(CDECL * HostVersion)(const char** sysname, const char** release);
    typedef WCHAR*(CDECL * DosFileName)(const char* unixName);
    // Wine's own exports, looked up at run time.
    const auto hostVersion = reinterpret_cast<HostVersion>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_host_version")));
    if (!hostVersion) GTEST_SKIP() << "not under Wine: no host /proc/cpuinfo to compare with";
    const char* sysname = nullptr;
    const char* release = nullptr;
    hostVersion(&sysname, &release);
    ASSERT_NE(sysname, nullptr) << "Wine names no host system";
    if (std::string(sysname) != "Linux") GTEST_SKIP() << "Wine on " << sysname << ": no /proc/cpuinfo";

    const auto dosFileName = reinterpret_cast<DosFileName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    ASSERT_NE(dosFileName, nullptr) << "Wine's kernel32 lacks wine_get_dos_file_name";
    WCHAR* name = dosFileName("/proc/cpuinfo");
    ASSERT_NE(name, nullptr) << "Wine gives the host's /proc/cpuinfo no name";
    const std::wstring path = name;
    ::HeapFree(::GetProcessHeap(), 0, name);

    FILE* file = _wfopen(path.c_str(), L"rb");
    ASSERT_NE(file, nullptr) << "the host's /proc/cpuinfo cannot be opened as " << Narrow(path.c_str()) << ": "
                             << strerror(errno);
    std::string text;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    fclose(file);
    m_host = Processors(text);
    ASSERT_FALSE(m_host.empty()) << "no processor in the host's /proc/cpuinfo (" << Narrow(path.c_str()) << ")";
}

TEST_F(CpuOnThisMachine, BrandIsWhatTheProcessorAnswers) {
    CCpuPage page;
    page.GatherCpuInfo();
    const CpuInfo& info = page.m_cpu[0];
    const std::string brand = ProcessorBrand();
    ASSERT_FALSE(brand.empty()) << "every x86-64 processor has the brand leaves";
    EXPECT_EQ(brand, Narrow(info.szBrand));
    for (const wchar_t* c = info.szBrand; *c; ++c) EXPECT_TRUE(*c >= 0x20 && *c < 0x7F) << int(*c);
    EXPECT_NE(nullptr, wcsstr(info.szInstructions, L"SSE2")) << Narrow(info.szInstructions);
}

TEST_F(CpuOnThisMachine, CoresAndThreadsAsTheHostReportsThem) {
    ASSERT_NO_FATAL_FAILURE(ReadHost());
    if (IsSkipped()) return;
    const std::vector<std::map<std::string, std::string>>& host = m_host;
    CCpuPage page;
    page.GatherCpuInfo();
    const CpuInfo& info = page.m_cpu[0];
    // A 32-bit program sees at most 32 logical processors.
    const size_t seen = std::min<size_t>(host.size(), sizeof(void*) == 4 ? 32 : 64);
    std::set<std::pair<std::string, std::string>> cores;
    for (size_t k = 0; k < seen; ++k) {
        const auto package = host[k].find("physical id");
        const auto core = host[k].find("core id");
        cores.insert({package != host[k].end() ? package->second : "", core != host[k].end() ? core->second : ""});
    }
    EXPECT_EQ(std::to_wstring(seen), info.szThreads);
    EXPECT_EQ(std::to_wstring(cores.size()), info.szCores);
}

TEST_F(CpuOnThisMachine, VendorAndSignatureAsTheHostReportsThem) {
    ASSERT_NO_FATAL_FAILURE(ReadHost());
    if (IsSkipped()) return;
    const std::map<std::string, std::string>& host = m_host[0];
    char vendor[13];
    CCpuPage::VendorText(vendor);
    EXPECT_EQ(host.at("vendor_id"), vendor);

    // Linux shows the display family and model in decimal, derived from the signature fields
    // alike for every vendor: an AMD family 26 is 0xF + 0xB, as here. Its model rule adds the
    // extended model for base families 6 to 15, ours for 6 and 15 only: for 7 to 14 ours shows
    // the base model alone.
    const unsigned long family = std::stoul(host.at("cpu family"));
    const unsigned long model = std::stoul(host.at("model"));
    const unsigned long shownModel = family > 6 && family < 15 ? model & 0xF : model;

    CCpuPage page;
    page.GatherCpuInfo();
    const CpuInfo& info = page.m_cpu[0];
    wchar_t text[16];
    swprintf(text, 16, L"%lX", family);
    EXPECT_STREQ(text, info.szExtFamily);
    swprintf(text, 16, L"%lX", shownModel);
    EXPECT_STREQ(text, info.szExtModel);
    swprintf(text, 16, L"%lX", model & 0xF);
    EXPECT_STREQ(text, info.szModel);
    swprintf(text, 16, L"%lX", std::stoul(host.at("stepping")));
    EXPECT_STREQ(text, info.szStepping);
}
