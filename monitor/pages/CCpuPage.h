// The processor page: the identification of this machine's processor, read once when the page
// is created. Present under local management on a processor whose vendor text ends in "Intel".
#pragma once

#include "CMyButton.h"
#include "Cpage.h"
#include "CpuInfo.h"

// The labels of the page, by row (a row with fewer labels has empty entries).
extern const wchar_t g_szCpuLabels[10][3][20];

class CCpuPage : public Cpage {
public:
    static const int kCaptions = 5;
    static const int kRecords = 4;
    static const UINT kSelectorId = 1600;

    CCpuPage();
    ~CCpuPage() override;

    int Detect(int nIndex) override;
    BOOL OnInitDialog() override;
    void DrawPage() override;

    // Fills the first record from this machine's processor.
    void GatherCpuInfo();

    // The twelve characters of the processor's vendor identification (CPUID leaf 0).
    static void VendorText(char vendor[13]);
    // 0 when a processor with this vendor text gets the page, else 1.
    static int DetectVendor(const char* vendor);

    wchar_t m_szCpuCaptions[kCaptions][260];
    int m_nCpuSel = 0;
    CMyButton* m_pCpuButtons[kCaptions] = {};
    CpuInfo m_cpu[kRecords];
};
