/*
 * Runs the PageWindowTest fixture. Once per suite it joins the multithreaded COM apartment,
 * registers the in-process simulator, and loads the shared pictures. Before each test it resets
 * the simulator, connects locally, points the program paths at the scratch directory, and clears
 * the shared status, alarm and log state. After each test it stops and frees the page, then closes
 * the connection. The helpers read the page's tooltip tools and timer, and script a firmware call
 * through simulator commands.
 */
#include "PageTestBed.h"

#include <cwchar>

#include "PageState.h"
#include "ProgramPaths.h"
#include "SharedPictures.h"
#include "SimApi.h"
#include "StatusText.h"
#include "WmiMethod.h"

using WMIACCESS::g_WmiMethod;

void PageWindowTest::SetUpTestSuite()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(QorvSim::RegisterInProcess(), S_OK);
    LoadSharedPictures();
}

void PageWindowTest::TearDownTestSuite()
{
    PumpPending();
    DeleteSharedPictures();
}

void PageWindowTest::SetUp()
{
    Sim("reset");
    g_WmiMethod.SetRemote(false);
    ASSERT_EQ(g_WmiMethod.Connect(L"Local(127.0.0.1)", L"", L""), WMI_OK);
    // The settings file lives in the scratch directory, so no test touches the program's own
    // Set.ini.
    wcscpy_s(g_szExeDir, m_dir.Dir().c_str());
    wcscpy_s(g_szIniPath, m_dir.File(L"Set.ini").c_str());
    g_szStatus.Clear();
    g_szTempAlarm.Clear();
    g_szFanAlarm.Clear();
    g_szWdtStart.Clear();
    g_nAlarmFlags = 0;
    g_bLogEnabled = 0;
    m_main.ClearReceived();
}

void PageWindowTest::TearDown()
{
    // The worker is stopped before the window goes. The m_hWnd check covers a page whose Create
    // failed.
    if (m_page) {
        Cpage* pages[] = {m_page};
        EXPECT_TRUE(Cpage::StopWorkers(pages, 1, 20000));
        if (m_page->m_hWnd)
            m_page->DestroyWindow();
        Cpage* doomed = m_page;
        Cpage::DeleteIfStopped(doomed);
        m_page = nullptr;
    }
    PumpPending();
    g_WmiMethod.Close();
    g_WmiMethod.SetRemote(false);
}

void PageWindowTest::ShowPage()
{
    m_page->MoveWindow(14, 86, 543, 359, FALSE);
    m_page->ShowWindow(SW_SHOW);
    PumpPending();
    m_main.ClearReceived();
}

RECT PageWindowTest::PageRect(UINT id)
{
    RECT r = {};
    Item(id)->GetWindowRect(&r);
    ::MapWindowPoints(nullptr, *m_page, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::vector<std::pair<HWND, std::wstring>> PageWindowTest::ToolTexts()
{
    std::vector<std::pair<HWND, std::wstring>> tools;
    const HWND tip = *m_page->m_pToolTip;
    const int count = static_cast<int>(::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TTTOOLINFOW info = {};
        info.cbSize = sizeof info;
        if (!::SendMessageW(tip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&info)))
            continue;
        wchar_t text[256] = {};
        info.lpszText = text;
        ::SendMessageW(tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
        // Only tools registered by window handle name a window; any other tool is reported with
        // null.
        const HWND covered = (info.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(info.uId) : nullptr;
        tools.emplace_back(covered, text);
    }
    return tools;
}

bool PageWindowTest::PollTimerRuns()
{
    if (!::KillTimer(*m_page, Cpage::kPollTimer))
        return false;
    ::SetTimer(*m_page, Cpage::kPollTimer, 60000, nullptr);
    return true;
}

bool PageWindowTest::PollLosingTheConnectionAfterARestart(const std::string& method)
{
    ::KillTimer(*m_page, Cpage::kPollTimer);   // the test ticks
    // The call is held, one RPC_S_CALL_FAILED fault is armed, and a tick starts the poll. Once the
    // simulator reports the call held, the timer is restarted as a reconnection would, and the
    // release makes the call fail. The wait ends when PollCount passes its earlier value.
    Sim("hold execmethod " + method);
    Sim("fault execmethod " + method + " hr=RPC_S_CALL_FAILED times=1");
    const long before = m_page->PollCount();
    ::SetEvent(m_page->m_hTickEvent);
    if (Sim("wait-held execmethod " + method + " 20000") != "held")
        return false;
    m_page->SetPollTimer(60000);
    Sim("release execmethod " + method);
    return PollUntil([&] { return m_page->PollCount() > before; }) != FALSE;
}

std::string PageWindowTest::Sim(const std::string& command)
{
    const std::string answer = QorvSim::Command(command);
    // rfind at position 0 finds "error" only when the answer starts with it, which fails the test.
    EXPECT_NE(answer.rfind("error", 0), 0u) << command << " -> " << answer;
    return answer;
}
