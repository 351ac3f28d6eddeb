// The identification on this machine's own processor, through the real instruction and system
// queries, against what the operating system reports: under Wine the Linux host's
// /proc/cpuinfo (reached as Z:\proc\cpuinfo), elsewhere the system's processor name.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cwchar>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "CCpuPage.h"

namespace {

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The first processor's "key : value" lines of the host's /proc/cpuinfo; empty off Linux.
std::map<std::string, std::string> HostCpuinfo() {
    std::map<std::string, std::string> fields;
    std::ifstream in("Z:\\proc\\cpuinfo");
    std::string line;
    while (std::getline(in, line) && !Trim(line).empty()) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos) fields[Trim(line.substr(0, colon))] = Trim(line.substr(colon + 1));
    }
    return fields;
}

// The processor name the system keeps (Windows).
std::string SystemProcessorName() {
    char name[256] = "";
    DWORD size = sizeof name;
    ::RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                   "ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size);
    return name;
}

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text);
    return out;
}

}  // namespace

TEST(CpuOnThisMachine, BrandIsTheModelNameTheSystemReports) {
    CCpuPage page;
    page.GatherCpuInfo();
    const CpuInfo& info = page.m_cpu[0];
    const std::map<std::string, std::string> host = HostCpuinfo();
    const auto model = host.find("model name");
    // Linux shows the brand without its leading and trailing blanks.
    const std::string reported = model != host.end() ? model->second : Trim(SystemProcessorName());
    ASSERT_FALSE(reported.empty()) << "the system reports no processor name";
    EXPECT_EQ(reported, Trim(Narrow(info.szBrand)));
    EXPECT_NE(nullptr, wcsstr(info.szInstructions, L"SSE2")) << Narrow(info.szInstructions);
    EXPECT_NE(0, _wtoi(info.szCores));
    EXPECT_NE(0, _wtoi(info.szThreads));
}

TEST(CpuOnThisMachine, VendorAndSignatureAsTheHostReportsThem) {
    const std::map<std::string, std::string> host = HostCpuinfo();
    if (host.empty()) GTEST_SKIP() << "no host /proc/cpuinfo (not under Wine on Linux)";
    char vendor[13];
    CCpuPage::VendorText(vendor);
    EXPECT_EQ(host.at("vendor_id"), vendor);
    if (host.at("vendor_id") != "GenuineIntel") return;   // the display values below are Intel's

    CCpuPage page;
    page.GatherCpuInfo();
    const CpuInfo& info = page.m_cpu[0];
    // Linux shows the display family and model in decimal.
    const unsigned long family = std::stoul(host.at("cpu family"));
    const unsigned long model = std::stoul(host.at("model"));
    wchar_t text[16];
    swprintf(text, 16, L"%lX", family);
    EXPECT_STREQ(text, info.szExtFamily);
    swprintf(text, 16, L"%lX", model);
    EXPECT_STREQ(text, info.szExtModel);
    swprintf(text, 16, L"%lX", model & 0xF);
    EXPECT_STREQ(text, info.szModel);
    swprintf(text, 16, L"%lX", std::stoul(host.at("stepping")));
    EXPECT_STREQ(text, info.szStepping);
}
