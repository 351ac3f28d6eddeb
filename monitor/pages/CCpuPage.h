// The processor page: present under local management on a processor whose vendor text ends in "Intel".
#pragma once

#include "Cpage.h"

class CCpuPage : public Cpage {
public:
    int Detect(int nIndex) override;

    // The twelve characters of the processor's vendor identification (CPUID leaf 0).
    static void VendorText(char vendor[13]);
    // 0 when a processor with this vendor text gets the page, else 1.
    static int DetectVendor(const char* vendor);
};
