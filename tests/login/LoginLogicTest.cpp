// Window-free decisions: the login message table, the page table and bar packing, and what
// "Set.ini" makes the automatic login do.
#include <gtest/gtest.h>

#include <map>

#include "CLogin.h"
#include "CredentialKey.h"
#include "CredentialStore.h"
#include "PageTable.h"
#include "ScratchDir.h"
#include "SettingsFile.h"

// Codes -2 through 30 are swept, so every code not in the map, zero and negatives included, must
// give a null pointer rather than a default text; several codes share one text, e.g. 7, 12, 13 and
// 14 all give the connection message.
TEST(LoginMessageTable, EveryCodeShowsItsTextOrNothing) {
    const std::map<int, std::wstring> texts = {
        {1, L"Other Unknow Error"}, {2, L"Other Unknow Error"}, {5, L"Other Unknow Error"},
        {19, L"Other Unknow Error"}, {7, L"Can't connect to server"},
        {12, L"Can't connect to server"}, {13, L"Can't connect to server"},
        {14, L"Can't connect to server"}, {15, L"Not Support Qorv"}, {16, L"Illegal IP-Address"},
        {17, L"Server is OFF Line"}, {18, L"Username&Password error or insufficient privileges"},
    };
    for (int code = -2; code <= 30; ++code) {
        const wchar_t* text = LoginMessageText(code);
        auto it = texts.find(code);
        if (it == texts.end()) {
            EXPECT_EQ(nullptr, text) << "code " << code;
        } else {
            // ASSERT rather than EXPECT: a null here ends the test, so the next line never
            // compares against a null pointer.
            ASSERT_NE(nullptr, text) << "code " << code;
            EXPECT_EQ(it->second, text) << "code " << code;
        }
    }
}

namespace {

// Bit p stands for page p; e.g. {6, 7} gives 64 | 128 = 192.
int Mask(std::initializer_list<int> pages) {
    int mask = 0;
    for (int p : pages) mask |= 1 << p;
    return mask;
}

// Returns the left/right pair of each present page in page order, after checking that each present
// page spans rows 49 to 86 and each absent page gets an empty rectangle, so callers compare only
// horizontal positions.
std::vector<std::pair<int, int>> Spans(int mask) {
    RECT rects[kPageCount];
    LayoutPageBar(mask, rects);
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < kPageCount; ++i) {
        if (mask & (1 << i)) {
            EXPECT_EQ(49, rects[i].top);
            EXPECT_EQ(86, rects[i].bottom);
            out.push_back({rects[i].left, rects[i].right});
        } else {
            EXPECT_TRUE(IsRectEmpty(&rects[i])) << "absent page " << i;
        }
    }
    return out;
}

}  // namespace

// Each page is 49 wide with gaps of 1 or 2; the two masks differ only in having page 9 or page 8
// last, and the row ends at 538 or 539, so the row is placed from its right end.
TEST(PageBar, LocalAndRemoteExamplesPackFromTheRight) {
    // pages 0, 1, 3, 4, 5, 6, 7, 9
    EXPECT_EQ((std::vector<std::pair<int, int>>{{135, 184}, {185, 234}, {236, 285}, {287, 336},
                                                 {337, 386}, {388, 437}, {438, 487}, {489, 538}}),
              Spans(Mask({0, 1, 3, 4, 5, 6, 7, 9})));
    // pages 0, 1, 3, 4, 5, 6, 7, 8
    EXPECT_EQ((std::vector<std::pair<int, int>>{{136, 185}, {186, 235}, {237, 286}, {288, 337},
                                                 {338, 387}, {389, 438}, {439, 488}, {490, 539}}),
              Spans(Mask({0, 1, 3, 4, 5, 6, 7, 8})));
}

// Mask 192 still ends at 538; a zero mask gives no spans, and Spans checks that all ten rectangles
// are empty.
TEST(PageBar, OnlyTheAlwaysPresentPages) {
    EXPECT_EQ((std::vector<std::pair<int, int>>{{439, 488}, {489, 538}}), Spans(Mask({6, 7})));
    EXPECT_TRUE(Spans(0).empty());
}

// Commands outside the table map to -1, e.g. 1015 between 1014 and 1026, and 1003 below 1007.
// EXPECT_STREQ tells a null pointer from an empty string, so the CPU title must be an empty
// string.
TEST(PageTable, CommandsTitlesAndCaptions) {
    const UINT commands[kPageCount] = {1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1026, 2000};
    for (int i = 0; i < kPageCount; ++i) {
        EXPECT_EQ(commands[i], g_PageTable[i].command);
        EXPECT_EQ(i, PageIndexFromCommand(commands[i]));
    }
    EXPECT_EQ(-1, PageIndexFromCommand(1015));
    EXPECT_EQ(-1, PageIndexFromCommand(1003));
    EXPECT_STREQ(L"Temperature Sensors", g_PageTable[kPageTemp].title);
    EXPECT_STREQ(L"Smart Fan", g_PageTable[kPageSmartFan].caption);
    EXPECT_STREQ(L"Watch Dog Timer(WDT)", g_PageTable[kPageWdt].title);
    EXPECT_STREQ(L"", g_PageTable[kPageCpu].title);
}

// Plan reads Set.ini from the scratch directory and looks for the key file in that same directory.
class AutoLoginPlanTest : public testing::Test {
protected:
    void Ini(const std::string& text) { m_dir.WriteFile(L"Set.ini", text); }
    CLogin::AutoLoginPlan Plan() {
        return CLogin::PlanAutoLogin(CSettingsFile(m_dir.File(L"Set.ini")), m_dir.Dir());
    }
    // Stores `password` the way the SETUP page does, under this directory's key file.
    void StorePassword(const std::wstring& password) {
        ASSERT_TRUE(CSettingsFile(m_dir.File(L"Set.ini")).StorePassword(m_dir.Dir(), password));
    }

    CScratchDir m_dir;
};

// None of these values has bit 0 set (14 is 8 + 4 + 2); empty and non-numeric texts wait too.
TEST_F(AutoLoginPlanTest, NoFileOrNoAutoBitWaits) {
    EXPECT_EQ(CLogin::AutoLoginPlan::kWait, Plan().action);
    for (const char* value : {"", "0", "2", "4", "14", "abc"}) {
        Ini(std::string("[SETUP]\r\nValue=") + value + "\r\n");
        EXPECT_EQ(CLogin::AutoLoginPlan::kWait, Plan().action) << value;
    }
}

// Value 13 (8 + 4 + 1) is also local but gives logging 4, like the 4 bit in Value 7 below.
TEST_F(AutoLoginPlanTest, LocalWithAndWithoutLogging) {
    Ini("[SETUP]\r\nValue=1\r\nConnectInfo1=10.0.0.2 bob\r\n");
    CLogin::AutoLoginPlan plan = Plan();
    EXPECT_EQ(CLogin::AutoLoginPlan::kLocal, plan.action);
    EXPECT_EQ(0, plan.logging);
    Ini("[SETUP]\r\nValue=13\r\n");
    plan = Plan();
    EXPECT_EQ(CLogin::AutoLoginPlan::kLocal, plan.action);
    EXPECT_EQ(4, plan.logging);
}

// Value 7 (4 + 2 + 1) asks for remote; with no ConnectInfo1 the plan is kRemoteNoServer.
TEST_F(AutoLoginPlanTest, RemoteWithoutServerWaits) {
    Ini("[SETUP]\r\nValue=7\r\n");
    CLogin::AutoLoginPlan plan = Plan();
    EXPECT_EQ(CLogin::AutoLoginPlan::kRemoteNoServer, plan.action);
    EXPECT_EQ(4, plan.logging);
}

TEST_F(AutoLoginPlanTest, RemoteWithTheStoredPassword) {
    Ini("[SETUP]\r\nValue=3\r\nConnectInfo1=192.0.2.20 operator\r\n");
    StorePassword(L"Qorv%42pw");
    CLogin::AutoLoginPlan plan = Plan();
    EXPECT_EQ(CLogin::AutoLoginPlan::kRemote, plan.action);
    EXPECT_EQ(L"192.0.2.20", plan.server);
    EXPECT_EQ(L"operator", plan.user);
    EXPECT_EQ(L"Qorv%42pw", plan.password);
}

// Only the first blank splits the line; a line with no blank is all server and still plans
// kRemote.
TEST_F(AutoLoginPlanTest, UserNameKeepsItsBlanksAndAServerAloneHasNoUser) {
    Ini("[SETUP]\r\nValue=3\r\nConnectInfo1=10.1.2.3 Domain User\r\n");
    CLogin::AutoLoginPlan plan = Plan();
    EXPECT_EQ(L"10.1.2.3", plan.server);
    EXPECT_EQ(L"Domain User", plan.user);
    Ini("[SETUP]\r\nValue=3\r\nConnectInfo1=10.1.2.3\r\n");
    plan = Plan();
    EXPECT_EQ(CLogin::AutoLoginPlan::kRemote, plan.action);
    EXPECT_EQ(L"10.1.2.3", plan.server);
    EXPECT_EQ(L"", plan.user);
}

// The password is first read back to prove the setup works; after the key file is deleted, the
// plan stays kRemote with an empty password.
TEST_F(AutoLoginPlanTest, NoKeyFileOrHostileValuesGiveAnEmptyPassword) {
    Ini("[SETUP]\r\nValue=3\r\nConnectInfo1=10.0.0.9 bob\r\n");
    StorePassword(L"secret");
    ASSERT_EQ(L"secret", Plan().password);
    ASSERT_EQ(0, _wremove(CCredentialKey::PathIn(m_dir.Dir()).c_str()));
    CLogin::AutoLoginPlan plan = Plan();
    EXPECT_EQ(CLogin::AutoLoginPlan::kRemote, plan.action);
    EXPECT_EQ(L"", plan.password);

    // Each length text, huge, negative or not a number, must still give kRemote with an empty
    // password, not another action.
    for (const char* len : {"17", "99999999", "-16", "x", "32"}) {
        Ini(std::string("[SETUP]\r\nValue=3\r\nConnectInfo1=10.0.0.9 bob\r\nConnectInfo2=zz00\r\nps_block_len=") +
            len + "\r\n");
        plan = Plan();
        EXPECT_EQ(CLogin::AutoLoginPlan::kRemote, plan.action) << len;
        EXPECT_EQ(L"", plan.password) << len;
    }
}
