#include "CCpuPage.h"

#include <cpuid.h>

#include <cstring>

#include "WmiMethod.h"

void CCpuPage::VendorText(char vendor[13]) {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    memset(vendor, 0, 13);
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return;
    memcpy(vendor, &ebx, 4);
    memcpy(vendor + 4, &edx, 4);
    memcpy(vendor + 8, &ecx, 4);
}

int CCpuPage::DetectVendor(const char* vendor) {
    const size_t n = strlen(vendor);
    return n >= 5 && strcmp(vendor + n - 5, "Intel") == 0 ? 0 : 1;
}

int CCpuPage::Detect(int) {
    if (WMIACCESS::g_WmiMethod.IsRemote()) return 1;
    char vendor[13];
    VendorText(vendor);
    return DetectVendor(vendor);
}
