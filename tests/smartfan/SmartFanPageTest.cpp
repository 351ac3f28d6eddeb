// The smart fan page as a real window on a stand-in main window, over the simulated board: its
// controls and their places, the fan list, the radios, the drawing of the labels, "Set" through
// its button on its own thread, and closing while a "Set" is under way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "../pages/PageTestBed.h"
#include "CSmartFanPage.h"
#include "StatusText.h"
#include "WindowMessages.h"
#include "WmiMethod.h"

using WMIACCESS::g_WmiMethod;

namespace {

const Gdiplus::ARGB kText = 0xFF1288A1;

struct Child {
    HWND hwnd;
    std::wstring cls;
    RECT rect;   // page coordinates
    bool visible;
};

class SmartFanPageTest : public PageWindowTest {
protected:
    CSmartFanPage* Open() { return OpenPage<CSmartFanPage>(5, L"Smart Fan(C)"); }

    // The page's children with this id and window class ("Button" or "Edit").
    std::vector<Child> Children(UINT id, const wchar_t* cls)
    {
        std::vector<Child> out;
        for (HWND c = ::GetWindow(*m_page, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            wchar_t name[64] = {};
            ::GetClassNameW(c, name, 64);
            if (static_cast<UINT>(::GetDlgCtrlID(c)) != id || _wcsicmp(name, cls) != 0)
                continue;
            RECT r;
            ::GetWindowRect(c, &r);
            ::MapWindowPoints(nullptr, *m_page, reinterpret_cast<POINT*>(&r), 2);
            out.push_back(Child{c, name, r, ::IsWindowVisible(c) != FALSE});
        }
        return out;
    }
    Child One(UINT id, const wchar_t* cls)
    {
        const std::vector<Child> found = Children(id, cls);
        EXPECT_EQ(found.size(), 1u) << id;
        return found.empty() ? Child{nullptr, L"", RECT{}, false} : found[0];
    }
    static std::vector<LONG> Box(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

    std::vector<bool> EditsVisible()
    {
        std::vector<bool> out;
        for (UINT k = 0; k < 8; ++k)
            out.push_back(One(1500 + k, L"Edit").visible);
        return out;
    }

    void PressOnPage(int x, int y) { m_page->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
    void ClickSet() { ::SendMessageW(One(1500, L"Button").hwnd, BM_CLICK, 0, 0); }
    // Serves the messages the "Set" thread sends until it has ended.
    bool WaitSetEnded() { return m_page->m_hThread && PumpUntilSignalled(m_page->m_hThread); }
    // A press of "Set" that met a lost connection has ended: the caption is "Set" again, the
    // main window was told once, with "Server is OFF Line" in the status text, and a frame
    // shows it.
    void ExpectSetEndedOffline(CSmartFanPage* page)
    {
        ASSERT_TRUE(WaitSetEnded());
        EXPECT_EQ(page->m_btnSet.GetCaption(), CString(L"Set"));
        const auto lost = m_main.Received(WM_CONNECTION_LOST);
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_EQ(lost[0].status, L"Server is OFF Line");
        const auto frames = m_main.Received(WM_LAYER_PAINT);
        EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                                [](const CRecordedMessage& m) { return m.status == L"Server is OFF Line"; }));
        EXPECT_FALSE(g_WmiMethod.IsConnected());
    }

};

// With one fan and with five.
class SmartFanListTest : public SmartFanPageTest, public testing::WithParamInterface<int> {};

}  // namespace

TEST_F(SmartFanPageTest, StartUpBuildsTheControlsAndShowsFanZero)
{
    CSmartFanPage* page = Open();
    ASSERT_NE(page, nullptr);
    const Child set = One(1500, L"Button");
    EXPECT_EQ(Box(set.rect), (std::vector<LONG>{404, 284, 513, 324}));
    EXPECT_EQ(page->m_btnSet.GetCaption(), CString(L"Set"));
    EXPECT_EQ(Box(One(1501, L"Button").rect), (std::vector<LONG>{61, 294, 127, 318}));
    EXPECT_EQ(Box(One(1502, L"Button").rect), (std::vector<LONG>{161, 294, 245, 318}));
    for (UINT k = 0; k < 8; ++k) {
        const LONG left = 58 + 88 * (k % 4), top = k < 4 ? 88 : 134;
        EXPECT_EQ(Box(One(1500 + k, L"Edit").rect), (std::vector<LONG>{left, top, left + 81, top + 26})) << k;
    }
    // One tip for each edit's whole window.
    std::vector<std::pair<HWND, std::wstring>> tips;
    for (UINT k = 0; k < 8; ++k)
        tips.emplace_back(One(1500 + k, L"Edit").hwnd, L"Only enter numbers");
    EXPECT_EQ(ToolTexts(), tips);
    EXPECT_EQ(Box(page->m_rcNameBox), (std::vector<LONG>{418, 88, 510, 112}));
    EXPECT_STREQ(page->m_szFanNames[0], L"CPU Smart Fan");
    EXPECT_STREQ(page->m_szFanNames[1], L"System Smart Fan");

    // Fan 0: EC layout, automatic, both modes available.
    EXPECT_TRUE(page->m_chkAuto.m_bChecked);
    EXPECT_FALSE(page->m_chkManual.m_bChecked);
    EXPECT_TRUE(One(1501, L"Button").visible && One(1502, L"Button").visible);
    EXPECT_EQ(EditsVisible(), (std::vector<bool>{true, true, true, true, false, false, false, false}));
    EXPECT_EQ(page->m_pEdits[3]->GetText(), CString(L"2"));
    EXPECT_EQ(page->m_hThread, nullptr) << "no thread before a Set";
}

TEST_P(SmartFanListTest, SelectorButtonsBelowTheNameBox)
{
    const int n = GetParam();
    Sim("board generate smartfan " + std::to_string(n));
    CSmartFanPage* page = Open();
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < n; ++i) {
        const Child b = One(1508 + i, L"Button");
        EXPECT_EQ(Box(b.rect), (std::vector<LONG>{418, 112 + 24 * i, 491, 137 + 24 * i})) << i;
        EXPECT_FALSE(b.visible) << i;
        EXPECT_EQ(page->m_pFanButtons[i]->GetCaption(), CString(page->m_szFanNames[i])) << i;
    }
    EXPECT_TRUE(Children(1508 + n, L"Button").empty());

    PressOnPage(300, 60);   // outside the name box: only the drag
    EXPECT_FALSE(One(1508, L"Button").visible);
    PressOnPage(420, 90);
    EXPECT_TRUE(One(1508 + n - 1, L"Button").visible);
    PressOnPage(509, 111);
    EXPECT_FALSE(One(1508, L"Button").visible);
    EXPECT_EQ(m_main.Received(WM_NCLBUTTONDOWN).size(), 3u) << "every press drags the window";

    PressOnPage(430, 100);
    ::SendMessageW(One(1508 + n - 1, L"Button").hwnd, BM_CLICK, 0, 0);
    EXPECT_EQ(page->Fans().m_nSel, n - 1);
    EXPECT_FALSE(page->Fans().m_bListOpen);
    EXPECT_FALSE(One(1508 + n - 1, L"Button").visible);
}

INSTANTIATE_TEST_SUITE_P(OneAndFive, SmartFanListTest, testing::Values(1, 5));

TEST_F(SmartFanPageTest, RadioClicksAndTheLabelsDrawn)
{
    CSmartFanPage* page = Open();
    ASSERT_NE(page, nullptr);
    auto frame = m_main.Compose();
    // Four EC labels in a row at y 155; the name in the box.
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(CountPixels(*frame, 75 + 90 * k, 155, 75 + 90 * k + 30, 172, kText), 5) << k;
    EXPECT_GT(CountPixels(*frame, 432, 174, 520, 192, kText), 20);

    // "Manual" clicked while unchecked: manual mode with only edit 0 and its one label.
    ::SendMessageW(One(1502, L"Button").hwnd, BM_CLICK, 0, 0);
    PumpPending();
    EXPECT_TRUE(page->m_chkManual.m_bChecked);
    EXPECT_EQ(EditsVisible(), (std::vector<bool>{true, false, false, false, false, false, false, false}));
    EXPECT_EQ(page->m_pEdits[0]->GetText(), CString(L"40"));
    frame = m_main.Compose();
    EXPECT_GT(CountPixels(*frame, 75, 155, 160, 172, kText), 20);
    EXPECT_EQ(CountPixels(*frame, 165, 155, 250, 172, kText), 0);

    // Fan 1 from the list: SIO, manual at 51.
    PressOnPage(430, 100);
    ::SendMessageW(One(1509, L"Button").hwnd, BM_CLICK, 0, 0);
    EXPECT_EQ(page->m_pEdits[0]->GetText(), CString(L"51"));
    // "Auto" on it: both rows of the SIO curve, labels at y 155 and 205.
    ::SendMessageW(One(1501, L"Button").hwnd, BM_CLICK, 0, 0);
    EXPECT_EQ(EditsVisible(), std::vector<bool>(8, true));
    EXPECT_EQ(page->m_pEdits[7]->GetText(), CString(L"255"));
    frame = m_main.Compose();
    EXPECT_GT(CountPixels(*frame, 345, 205, 420, 222, kText), 20);
}

TEST_F(SmartFanPageTest, SetRunsOnItsOwnThreadAndThePageOutlivesIt)
{
    CSmartFanPage* page = Open();
    ASSERT_NE(page, nullptr);
    PressOnPage(430, 100);
    ::SendMessageW(One(1509, L"Button").hwnd, BM_CLICK, 0, 0);
    page->m_pEdits[0]->SetText(L"60");

    Sim("hold execmethod SetValue");
    ClickSet();
    ASSERT_EQ(Sim("wait-held execmethod SetValue 20000"), "held");
    EXPECT_EQ(page->m_btnSet.GetCaption(), CString(L"Setting"));
    // Closing now would wait for the thread: the page is not deleted under it.
    Cpage* pages[] = {page};
    EXPECT_FALSE(Cpage::StopWorkers(pages, 1, 300));
    Sim("release execmethod SetValue");
    ASSERT_TRUE(WaitSetEnded());
    EXPECT_EQ(page->m_btnSet.GetCaption(), CString(L"Set"));
    EXPECT_NE(Sim("get object 0x31").find("mode=manual modes=0 duty=153"), std::string::npos);
    EXPECT_EQ(Sim("journal count step=execmethod target=GetValue"), "2") << "a closing page reads nothing back";
    EXPECT_FALSE(m_main.Received(WM_LAYER_PAINT).empty());
    EXPECT_TRUE(m_main.Received(WM_CONNECTION_LOST).empty());
}

TEST_F(SmartFanPageTest, SetWhileTheConnectionIsLost)
{
    CSmartFanPage* page = Open();
    ASSERT_NE(page, nullptr);
    Sim("fault execmethod SetValue hr=RPC_S_SERVER_UNAVAILABLE times=1");
    ClickSet();
    ExpectSetEndedOffline(page);
}

// A fan whose readings failed is read on the "Set" thread, when selected and when "Set" is
// pressed on it: the page shows it once read, and a lost connection as "Set" shows it.
TEST_F(SmartFanPageTest, AnUnreadFanIsReadOnTheSetThread)
{
    Sim("fault execmethod GetValue hr=E_FAIL after=1 times=1");   // fan 1 at the start
    CSmartFanPage* page = Open();
    ASSERT_NE(page, nullptr);
    auto selectFanOne = [&] {
        PressOnPage(430, 100);
        ::SendMessageW(One(1509, L"Button").hwnd, BM_CLICK, 0, 0);
        return WaitSetEnded();
    };
    Sim("fault execmethod GetValue hr=E_FAIL times=1");
    ASSERT_TRUE(selectFanOne());
    EXPECT_FALSE(One(1501, L"Button").visible || One(1502, L"Button").visible);

    m_main.ClearReceived();
    Sim("fault execmethod GetValue hr=RPC_S_CALL_FAILED times=1");
    ClickSet();
    ExpectSetEndedOffline(page);
    EXPECT_TRUE(Sim("journal step=execmethod target=SetValue").empty());

    ASSERT_EQ(g_WmiMethod.Connect(L"Local(127.0.0.1)", L"", L""), WMI_OK);
    ASSERT_TRUE(selectFanOne());
    EXPECT_TRUE(One(1501, L"Button").visible && One(1502, L"Button").visible);
    EXPECT_TRUE(page->m_chkManual.m_bChecked);
    EXPECT_EQ(EditsVisible(), (std::vector<bool>{true, false, false, false, false, false, false, false}));
    EXPECT_EQ(page->m_pEdits[0]->GetText(), CString(L"51"));
}
