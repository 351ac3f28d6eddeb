/*
 * Sets up what every login test shares. A global environment starts COM for multiple threads and
 * registers the board simulator in process for the whole run. TestMain creates one recording main
 * window on first use, made the application's main window, and clears it on each call. Sim runs
 * one simulator command, and CMessageBoxWatcher's thread finds one Qorv message box of this
 * process, keeps its text and presses OK.
 */
#include "LoginTestBed.h"

#include <gtest/gtest.h>

#include "ProgramPaths.h"
#include "SimApi.h"
#include "StatusText.h"

namespace {

class CTestApp : public CWinApp {};
CTestApp g_app;

// GDI+ is started by the skin test bed's environment.
class LoginEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(S_OK, QorvSim::RegisterInProcess());
    }
    void TearDown() override { QorvSim::RevokeInProcess(); }
};

testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new LoginEnvironment);

const wchar_t kMainClass[] = L"QorvLoginTestMain";

}  // namespace

BOOL CRecordingMain::Create() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kMainClass;
    ::RegisterClassW(&wc);
    g_app.m_pMainWnd = this;
    RECT r = {40, 40, 40 + 567, 40 + 500};
    if (!CreateEx(0, kMainClass, L"login test main", WS_POPUP | WS_VISIBLE, r, nullptr, 0)) return FALSE;
    SendMessage(WM_NULL);   // publishes the main window's handle
    // Success requires the window to be the one CWinApp::GetMainHwnd reports, not only that it was
    // created.
    return CWinApp::GetMainHwnd() == m_hWnd;
}

// The window is never destroyed; clearing it on each call keeps one test's record and m_onMessage
// hook from reaching the next.
CRecordingMain& TestMain() {
    static CRecordingMain* main = nullptr;
    if (!main) {
        main = new CRecordingMain;
        if (!main->Create()) ADD_FAILURE() << "no test main window";
    }
    main->Clear();
    return *main;
}

void CRecordingMain::Clear() {
    m_received.clear();
    m_onMessage = nullptr;
}

std::vector<CSentMessage> CRecordingMain::Received(UINT message) const {
    std::vector<CSentMessage> out;
    for (const CSentMessage& m : m_received)
        if (m.message == message) out.push_back(m);
    return out;
}

std::vector<UINT> CRecordingMain::Order() const {
    std::vector<UINT> out;
    for (const CSentMessage& m : m_received) out.push_back(m.message);
    return out;
}

LRESULT CRecordingMain::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only these messages are recorded, each with the status text current on arrival; the hook's
    // result replaces the default 0.
    if (message >= WM_USER || message == WM_CLOSE || message == WM_NCLBUTTONDOWN) {
        m_received.push_back({message, wParam, lParam, g_szStatus.Get()});
        if (m_onMessage) return m_onMessage(message, wParam, lParam);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

std::string Sim(const std::string& command) {
    const std::string answer = QorvSim::Command(command);
    // rfind at position 0 only matches a prefix, so an answer starting with "error" gives 0 and
    // fails.
    EXPECT_NE(0u, answer.rfind("error", 0)) << command << " -> " << answer;
    return answer;
}

CMessageBoxWatcher::CMessageBoxWatcher() {
    m_hStop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hSeen = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hThread = ::CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

CMessageBoxWatcher::~CMessageBoxWatcher() {
    ::SetEvent(m_hStop);
    ::WaitForSingleObject(m_hThread, INFINITE);
    ::CloseHandle(m_hThread);
    ::CloseHandle(m_hStop);
    ::CloseHandle(m_hSeen);
}

bool CMessageBoxWatcher::Seen() const { return ::WaitForSingleObject(m_hSeen, 0) == WAIT_OBJECT_0; }

std::wstring CMessageBoxWatcher::Text(DWORD guardMs) {
    // The box may be owned by this thread's windows: keep serving them while waiting.
    PollUntil([this] { return Seen(); }, guardMs);
    return Seen() ? m_text : std::wstring();
}

DWORD WINAPI CMessageBoxWatcher::Run(LPVOID param) {
    auto* self = static_cast<CMessageBoxWatcher*>(param);
    // Polls for the box: a message box gives no other sign to a thread that does not own it.
    while (::WaitForSingleObject(self->m_hStop, 10) == WAIT_TIMEOUT) {
        HWND box = nullptr;
        // Stops at the first visible box owned by this process; a walk with no match leaves box
        // null.
        while ((box = ::FindWindowExW(nullptr, box, L"#32770", L"Qorv")) != nullptr) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(box, &pid);
            if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(box)) break;
        }
        if (!box) continue;
        wchar_t text[512] = {};
        ::GetDlgItemTextW(box, 0xFFFF, text, 512);
        // The text is kept before m_hSeen is set, so Text reads it complete; texts past 511
        // characters are cut.
        self->m_text = text;
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        ::SetEvent(self->m_hSeen);
        return 0;
    }
    return 0;
}
