// The Wake-on-LAN dialog. What sends nothing runs anywhere; what reads a prepared ARP entry or
// may send a broadcast runs only inside the network namespace that wake_netns.py makes for it
// (ctest entry power_wake_on_lan, which also checks the datagrams captured there).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "CLogin.h"
#include "CPowerOn.h"
#include "LoginTestBed.h"

namespace {

const UINT WM_SCRIPT = WM_APP + 40;
const UINT_PTR kSecondClickTimer = 77;

// Set by wake_netns.py: the namespace's neighbour address (its entry: 00:1A:2B:3C:4D:5E).
std::wstring Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::wstring(value, value + strlen(value)) : std::wstring();
}

bool InTestNamespace() { return !Environment("QORV_WAKE_NETNS").empty(); }

#define REQUIRE_TEST_NAMESPACE()                                                                  \
    if (!InTestNamespace())                                                                       \
    GTEST_SKIP() << "may broadcast or needs a prepared ARP entry: runs in ctest entry "          \
                    "power_wake_on_lan, inside a network namespace of its own"

std::wstring FieldText(HWND dlg, int k) {
    wchar_t text[16] = {};
    ::GetDlgItemTextW(dlg, static_cast<int>(CPowerOn::kFirstFieldId) + k, text, 16);
    return text;
}

void SetField(HWND dlg, int k, const wchar_t* text) {
    ::SetDlgItemTextW(dlg, static_cast<int>(CPowerOn::kFirstFieldId) + k, text);
}

// The dialog with a script that runs once it shows (the platform has given the focus by
// then), while its modal loop serves it.
class CScriptedPowerOn : public CPowerOn {
public:
    explicit CScriptedPowerOn(std::function<void(CScriptedPowerOn&)> script) : m_script(std::move(script)) {}

    void ClickPowerOn() {
        m_clicks.push_back(::GetTickCount64());
        SendMessage(WM_COMMAND, MAKEWPARAM(kPowerOnId, BN_CLICKED),
                    reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, kPowerOnId)));
    }
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }

    std::vector<ULONGLONG> m_clicks;
    std::function<void(CScriptedPowerOn&)> m_onSecondTimer;

protected:
    BOOL OnInitDialog() override {
        BOOL result = CPowerOn::OnInitDialog();
        PostMessage(WM_SCRIPT);
        return result;
    }
    LRESULT OnScript(WPARAM, LPARAM) {
        m_script(*this);
        return 0;
    }
    void OnTimer(UINT_PTR id) {
        if (id == kSecondClickTimer) {
            KillTimer(id);
            if (m_onSecondTimer) m_onSecondTimer(*this);
            return;
        }
        CPowerOn::OnTimer(id);
    }
    DECLARE_MESSAGE_MAP()

private:
    std::function<void(CScriptedPowerOn&)> m_script;
};

BEGIN_MESSAGE_MAP(CScriptedPowerOn, CPowerOn)
    ON_MESSAGE(WM_SCRIPT, OnScript)
    ON_WM_TIMER()
END_MESSAGE_MAP()

// The loader as a lookup sees it: the real one, with every call and the references it holds
// counted; `refused` makes the form with the system-folder search flag fail with that error,
// as a loader that does not know the flag does.
struct LoaderLog {
    std::vector<std::pair<std::wstring, DWORD>> loads;   // name and flags of each call
    int held = 0;                                        // references loaded, not yet freed
    DWORD refused = ERROR_SUCCESS;
};
LoaderLog g_loader;

HMODULE WINAPI CountingLoad(LPCWSTR name, HANDLE reserved, DWORD flags) {
    g_loader.loads.emplace_back(name, flags);
    if (g_loader.refused != ERROR_SUCCESS && (flags & LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        ::SetLastError(g_loader.refused);
        return nullptr;
    }
    HMODULE module = ::LoadLibraryExW(name, reserved, flags);
    if (module) ++g_loader.held;
    return module;
}

BOOL WINAPI CountingFree(HMODULE module) {
    --g_loader.held;
    return ::FreeLibrary(module);
}

void CountLoads(CPowerOn& dialog, DWORD refused = ERROR_SUCCESS) {
    g_loader = LoaderLog();
    g_loader.refused = refused;
    dialog.m_pfnLoadLibraryEx = CountingLoad;
    dialog.m_pfnFreeLibrary = CountingFree;
}

std::wstring SystemFolderIpHelper() {
    wchar_t folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\iphlpapi.dll";
}

class PowerOnTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SocketsStartup());
        TestMain();   // the owner of the dialog
    }
    void TearDown() override {
        g_strServerIP.Clear();
        SocketsCleanup();
    }
};

}  // namespace

TEST_F(PowerOnTest, TheLocalAddressIsExplainedAndNotLookedUp) {
    CMessageBoxWatcher box;
    CPowerOn dialog;
    CountLoads(dialog);
    EXPECT_TRUE(dialog.LookupMacAddress(L"127.0.0.1").IsEmpty());
    EXPECT_TRUE(g_loader.loads.empty()) << "the library is not needed";
    const std::wstring text = box.Text();
    EXPECT_EQ(0u, text.find(L"Can't return local MAC address!")) << text;
    EXPECT_GT(text.size(), wcslen(L"Can't return local MAC address!") + 10) << "a hint follows";
}

TEST_F(PowerOnTest, TextsThatAreNoAddressMatchNoRowAndShowNothing) {
    // Where nothing else of the process holds the library, none of it may be left loaded.
    const bool heldElsewhere = ::GetModuleHandleW(L"iphlpapi.dll") != nullptr;
    for (const wchar_t* text : {L"not an address", L"", L"10.0.0", L"127.0.0.1 "}) {
        CMessageBoxWatcher box;
        CPowerOn dialog;
        CountLoads(dialog);
        EXPECT_TRUE(dialog.LookupMacAddress(text).IsEmpty()) << text;
        EXPECT_FALSE(box.Seen()) << text;   // a box would have held the lookup until answered
        // The table was read through the library, and the library was let go.
        EXPECT_EQ(1u, g_loader.loads.size()) << text;
        EXPECT_EQ(0, g_loader.held) << text << ": nothing of the library stays in use";
        if (!heldElsewhere) {
            EXPECT_EQ(nullptr, ::GetModuleHandleW(L"iphlpapi.dll")) << text;
        }
        EXPECT_EQ(nullptr, g_pfnGetIpNetTable) << text;
    }
}

TEST_F(PowerOnTest, ALoaderWithoutTheSearchFlagLoadsTheLibraryByItsPathInTheSystemFolder) {
    const struct {
        DWORD refused;
        size_t loads;
        bool linked;
    } cases[] = {
        {ERROR_SUCCESS, 1, true},
        // The flag unknown (Windows 7 without the loader update): the full path, nothing else.
        {ERROR_INVALID_PARAMETER, 2, true},
        // Any other failure is the library's own: no second try.
        {ERROR_MOD_NOT_FOUND, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        CMessageBoxWatcher box;
        CPowerOn dialog;
        CountLoads(dialog, c.refused);
        EXPECT_TRUE(dialog.LookupMacAddress(L"not an address").IsEmpty());
        ASSERT_EQ(c.loads, g_loader.loads.size());
        EXPECT_EQ(L"iphlpapi.dll", g_loader.loads[0].first);
        EXPECT_EQ(static_cast<DWORD>(LOAD_LIBRARY_SEARCH_SYSTEM32), g_loader.loads[0].second);
        if (c.loads == 2) {
            EXPECT_EQ(0, _wcsicmp(SystemFolderIpHelper().c_str(), g_loader.loads[1].first.c_str()))
                << "never the program's folder or the search path";
            EXPECT_EQ(static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH), g_loader.loads[1].second)
                << "its dependencies from the system folder too";
        }
        if (c.linked)
            EXPECT_FALSE(box.Seen()) << box.Text(0);
        else
            EXPECT_EQ(L"Unable to link to module", box.Text());
        EXPECT_EQ(0, g_loader.held);
    }
}

TEST_F(PowerOnTest, StartsWithTheLocalMessageThenTwelveDigitsFillTheFieldsAndReachPowerOn) {
    g_strServerIP.Set(L"127.0.0.1");
    CMessageBoxWatcher box;
    bool ran = false;
    CScriptedPowerOn dialog([&](CScriptedPowerOn& d) {
        ran = true;
        EXPECT_EQ(d.Item(CPowerOn::kPowerOnId), ::GetFocus());
        for (int k = 0; k < CPowerOn::kFields; ++k) {
            EXPECT_EQ(L"", FieldText(d.m_hWnd, k));
            EXPECT_EQ(2, ::SendMessageW(d.Item(1000 + k), EM_GETLIMITTEXT, 0, 0));
        }
        EXPECT_STREQ(L"40000", d.m_strPort);

        // Light blue behind the fields and the label, text without a background fill.
        HDC dc = ::GetDC(d.Item(1000));
        HBRUSH brush = reinterpret_cast<HBRUSH>(d.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                                               reinterpret_cast<LPARAM>(d.Item(1000))));
        EXPECT_EQ(TRANSPARENT, ::GetBkMode(dc));
        ::ReleaseDC(d.Item(1000), dc);
        LOGBRUSH logBrush = {};
        ASSERT_TRUE(::GetObjectW(brush, sizeof logBrush, &logBrush));
        EXPECT_EQ(RGB(173, 216, 230), logBrush.lbColor);

        // Rounded: the region leaves out the corners of the client area.
        RECT client;
        d.GetClientRect(&client);
        HRGN region = ::CreateRectRgn(0, 0, 0, 0);
        EXPECT_NE(ERROR, ::GetWindowRgn(d.m_hWnd, region));
        EXPECT_FALSE(::PtInRegion(region, 1, 1));
        EXPECT_TRUE(::PtInRegion(region, client.right / 2, client.bottom / 2));
        EXPECT_TRUE(::PtInRegion(region, 20, 3));
        ::DeleteObject(region);

        // Any free point drags the dialog.
        POINT centre = {client.right / 2, 4};
        ::ClientToScreen(d.m_hWnd, &centre);
        EXPECT_EQ(HTCAPTION, d.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y)));

        ::SetFocus(d.Item(1000));
        for (const wchar_t* c = L"001A2b3C4d5E"; *c; ++c) ::SendMessageW(::GetFocus(), WM_CHAR, *c, 1);
        const wchar_t* expected[] = {L"00", L"1A", L"2b", L"3C", L"4d", L"5E"};
        for (int k = 0; k < CPowerOn::kFields; ++k) EXPECT_EQ(expected[k], FieldText(d.m_hWnd, k)) << k;
        EXPECT_EQ(d.Item(CPowerOn::kPowerOnId), ::GetFocus());
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_TRUE(ran);
    EXPECT_EQ(0u, box.Text().find(L"Can't return local MAC address!"));
    EXPECT_TRUE(dialog.m_strMacAddress.IsEmpty());
    const wchar_t* taken[] = {L"00", L"1A", L"2b", L"3C", L"4d", L"5E"};
    for (int k = 0; k < CPowerOn::kFields; ++k) EXPECT_STREQ(taken[k], dialog.m_strMacField[k]) << k;
}

// ---- inside the test namespace ---------------------------------------------------------------

TEST_F(PowerOnTest, NamespaceLookupFindsTheNeighbourEntryInLowerCase) {
    REQUIRE_TEST_NAMESPACE();
    CMessageBoxWatcher box;
    CPowerOn dialog;
    // The entry was made as 00:1A:2B:3C:4D:5E.
    EXPECT_STREQ(L"001a2b3c4d5e", dialog.LookupMacAddress(Environment("QORV_WAKE_NEIGHBOUR").c_str()));
    EXPECT_TRUE(dialog.LookupMacAddress(L"10.77.0.99").IsEmpty()) << "an address not in the table";
    // Through the library loaded by its path where the loader does not know the search flag.
    CountLoads(dialog, ERROR_INVALID_PARAMETER);
    EXPECT_STREQ(L"001a2b3c4d5e", dialog.LookupMacAddress(Environment("QORV_WAKE_NEIGHBOUR").c_str()));
    EXPECT_EQ(2u, g_loader.loads.size());
    EXPECT_EQ(0, g_loader.held);
    EXPECT_FALSE(box.Seen());
}

TEST_F(PowerOnTest, NamespaceAnEmptyOrOneCharacterFieldShowsTheMessageAndSendsNothing) {
    REQUIRE_TEST_NAMESPACE();
    g_strServerIP.Set(Environment("QORV_WAKE_NEIGHBOUR").c_str());
    const struct {
        int field;
        const wchar_t* text;
    } cases[] = {{3, L""}, {0, L""}, {2, L"A"}, {5, L"5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        CMessageBoxWatcher box;
        CScriptedPowerOn dialog([&](CScriptedPowerOn& d) {
            EXPECT_EQ(L"1a", FieldText(d.m_hWnd, 1)) << "filled from the ARP table";
            SetField(d.m_hWnd, c.field, c.text);
            d.ClickPowerOn();   // the message box runs inside; the watcher answers it
            EXPECT_FALSE(d.KillTimer(CPowerOn::kCloseTimer)) << "no closing timer";
            d.PostMessage(WM_COMMAND, IDCANCEL);
        });
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        EXPECT_EQ(L"You should fill in all fields", box.Text());
    }
}

TEST_F(PowerOnTest, NamespaceEnterInAFieldEndsTheDialogWithoutSending) {
    REQUIRE_TEST_NAMESPACE();
    g_strServerIP.Set(Environment("QORV_WAKE_NEIGHBOUR").c_str());
    CScriptedPowerOn dialog([](CScriptedPowerOn& d) {
        ::SetFocus(d.Item(1002));
        ::PostMessageW(d.Item(1002), WM_KEYDOWN, VK_RETURN, 0);   // through the modal loop
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_STREQ(L"4d", dialog.m_strMacField[4]) << "the fields were taken over";
}

TEST_F(PowerOnTest, NamespacePowerOnSendsThePacketAndClosesFiveSecondsAfterTheLastClick) {
    REQUIRE_TEST_NAMESPACE();
    g_strServerIP.Set(Environment("QORV_WAKE_NEIGHBOUR").c_str());
    CScriptedPowerOn dialog([](CScriptedPowerOn& d) {
        const wchar_t* fields[] = {L"00", L"1A", L"2b", L"3C", L"4d", L"5E"};
        for (int k = 0; k < CPowerOn::kFields; ++k) SetField(d.m_hWnd, k, fields[k]);
        d.ClickPowerOn();
        d.m_onSecondTimer = [](CScriptedPowerOn& again) { again.ClickPowerOn(); };
        d.SetTimer(kSecondClickTimer, 2000);
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    const ULONGLONG closed = ::GetTickCount64();
    ASSERT_EQ(2u, dialog.m_clicks.size());
    // The second click started the 5 s anew.
    EXPECT_GE(closed - dialog.m_clicks[1], 4900u);
    EXPECT_LT(closed - dialog.m_clicks[1], 20000u);
    EXPECT_GE(closed - dialog.m_clicks[0], 6900u);
}
