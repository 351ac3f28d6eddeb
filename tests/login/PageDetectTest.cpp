// Each page's Detect against the simulated board, and the page mask a login gives.
#include <gtest/gtest.h>

#include <memory>

#include "CBeepPage.h"
#include "CCpuPage.h"
#include "CDioPage.h"
#include "CFanPage.h"
#include "CLogPage.h"
#include "CPowerPage.h"
#include "CSmartFanPage.h"
#include "CTempPage.h"
#include "CVoltagePage.h"
#include "CWdtPage.h"
#include "LoginTestBed.h"
#include "PageTable.h"
#include "WmiMethod.h"

using WMIACCESS::g_WmiMethod;

// Every test starts from a reset simulator and a local connection. TearDown clears the remote flag
// again, so a test that switches to remote leaves no trace in the next one.
class PageDetectTest : public testing::Test {
protected:
    void SetUp() override {
        Sim("reset");
        g_WmiMethod.SetRemote(false);
        ASSERT_EQ(WMI_OK, g_WmiMethod.Connect(L"Local(127.0.0.1)", L"", L""));
    }
    void TearDown() override { g_WmiMethod.SetRemote(false); }

    // The ten pages in the main window's construction order, at their indexes.
    void MakePages() {
        // The slots must be filled before Detect. Any slot left empty would hand a null page to
        // DetectPages.
        m_pages[kPageWdt].reset(new CWdtPage);
        m_pages[kPageTemp].reset(new CTempPage);
        m_pages[kPageFan].reset(new CFanPage);
        m_pages[kPageVoltage].reset(new CVoltagePage);
        m_pages[kPagePower].reset(new CPowerPage);
        m_pages[kPageDio].reset(new CDioPage);
        m_pages[kPageSmartFan].reset(new CSmartFanPage);
        m_pages[kPageSetup].reset(new CBeepPage);
        m_pages[kPageLog].reset(new CLogPage);
        m_pages[kPageCpu].reset(new CCpuPage);
    }
    // Copies the owned pages into a plain pointer array in page-index order for DetectPages. The
    // tests read its result as a mask in which bit i stands for page i.
    int Detect() {
        Cpage* pages[kPageCount];
        for (int i = 0; i < kPageCount; ++i) pages[i] = m_pages[i].get();
        return DetectPages(pages);
    }
    // The processor page depends on the host processor, so expected masks get its bit only when
    // DetectVendor returns 0 for the host's vendor text. The buffer holds 12 characters and a
    // terminator.
    static int CpuBit() {
        char vendor[13];
        CCpuPage::VendorText(vendor);
        return CCpuPage::DetectVendor(vendor) == 0 ? 1 << kPageCpu : 0;
    }

    std::unique_ptr<Cpage> m_pages[kPageCount];
};

TEST_F(PageDetectTest, DemoBoardLocalAndRemote) {
    MakePages();
    // Everything but voltage and power; the processor page on an Intel processor only.
    EXPECT_EQ(0xFB | CpuBit(), Detect());
    // In remote mode the power page's Detect returns 0 and the processor page's returns 1. The
    // power bit is added and the host's vendor no longer counts.
    g_WmiMethod.SetRemote(true);
    EXPECT_EQ(0xFB | (1 << kPagePower), Detect());
}

TEST_F(PageDetectTest, BareBoardKeepsOnlyTheAlwaysPresentPages) {
    // With the board cleared and DIO and watchdog marked absent, only log, setup and the
    // host-dependent processor bit remain.
    Sim("board clear all");
    Sim("board dio absent");
    Sim("board wdt absent");
    MakePages();
    EXPECT_EQ((1 << kPageLog) | (1 << kPageSetup) | CpuBit(), Detect());
}

TEST(CpuVendor, OnlyAnIntelVendorTextGetsThePage) {
    EXPECT_EQ(0, CCpuPage::DetectVendor("GenuineIntel"));
    EXPECT_EQ(1, CCpuPage::DetectVendor("AuthenticAMD"));
    EXPECT_EQ(1, CCpuPage::DetectVendor(""));
    // A trailing space already fails the match, so only the exact text returns 0.
    EXPECT_EQ(1, CCpuPage::DetectVendor("Intel "));
}

TEST_F(PageDetectTest, WatchdogQueryGivesPresenceAndMaximum) {
    Sim("board wdt present max=120");
    CWdtPage page;
    EXPECT_EQ(0, page.Detect(kPageWdt));
    EXPECT_EQ(120, page.m_nMaxTimeout);
    EXPECT_EQ(2u, page.m_value[0].Id);

    // A reported maximum of 0 comes back as 255, as the second page shows.
    Sim("board wdt present max=0");
    CWdtPage unbounded;
    EXPECT_EQ(0, unbounded.Detect(kPageWdt));
    EXPECT_EQ(255, unbounded.m_nMaxTimeout);

    Sim("board wdt absent");
    CWdtPage none;
    EXPECT_EQ(-1, none.Detect(kPageWdt));
}

TEST_F(PageDetectTest, WatchdogQueryThatFailsCountsAsPresent) {
    // A failing query still returns 0 with the 255 default, so a failure never hides the watchdog
    // page.
    Sim("fault execmethod SetWDT hr=WBEM_E_FAILED");
    CWdtPage page;
    EXPECT_EQ(0, page.Detect(kPageWdt));
    EXPECT_EQ(255, page.m_nMaxTimeout);
}

TEST_F(PageDetectTest, DioReadDecidesAndStaysInRecordZero) {
    Sim("board dio present in=8 out=8 inputs=0xA5 outputs=0x0F");
    CDioPage page;
    EXPECT_EQ(0, page.Detect(kPageDio));
    // The input byte read while detecting is kept in the low byte of record 0's Value1.
    EXPECT_EQ(0xA5u, page.m_value[0].Value1 & 0xFFu);

    Sim("board dio absent");
    CDioPage none;
    // An absent board only has to give some nonzero result.
    EXPECT_NE(0, none.Detect(kPageDio));

    Sim("board dio present");
    Sim("fault execmethod SetDIO hr=WBEM_E_FAILED");
    CDioPage failing;
    // A failing call returns its own error code rather than -1.
    EXPECT_EQ(WMI_EXEC_FAILED, failing.Detect(kPageDio));
}

TEST_F(PageDetectTest, SmartFansListedOrTheCallsResult) {
    CSmartFanPage page;
    // The default simulated board lists two smart fans.
    EXPECT_EQ(0, page.Detect(kPageSmartFan));
    EXPECT_EQ(2, page.m_idList.count);

    Sim("board clear smartfan");
    CSmartFanPage none;
    EXPECT_EQ(-1, none.Detect(kPageSmartFan));

    Sim("fault execmethod GetObjectID hr=WBEM_E_FAILED");
    CSmartFanPage failing;
    EXPECT_EQ(WMI_EXEC_FAILED, failing.Detect(kPageSmartFan));
}

TEST_F(PageDetectTest, PowerAndProcessorFollowTheRemoteFlag) {
    CPowerPage power;
    CCpuPage cpu;
    // Detect returns 0 to show a page and nonzero to hide it. Locally the power page is hidden;
    // remotely the processor page is hidden; the voltage page is hidden in both cases.
    EXPECT_EQ(1, power.Detect(kPagePower));
    g_WmiMethod.SetRemote(true);
    EXPECT_EQ(0, power.Detect(kPagePower));
    EXPECT_EQ(1, cpu.Detect(kPageCpu));
    CVoltagePage voltage;
    EXPECT_EQ(1, voltage.Detect(kPageVoltage));
}
