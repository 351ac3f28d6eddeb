// A second running instance of the program builds the same pages and, when it closes,
// stops them: that must never stop this instance's workers.
#include "Cpage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "../controls/SkinTestBed.h"

namespace {

class CCountingPage : public Cpage {
public:
    CCountingPage() { m_hPolled = ::CreateEventW(nullptr, FALSE, FALSE, nullptr); }
    ~CCountingPage() override { ::CloseHandle(m_hPolled); }
    static DWORD WINAPI ThreadProc(LPVOID arg) {
        auto* page = static_cast<CCountingPage*>(arg);
        return page->RunWorker([page] {
            ++page->m_nPolls;
            ::SetEvent(page->m_hPolled);
            return false;
        });
    }
    std::atomic<int> m_nPolls{0};
    HANDLE m_hPolled;
};

const int kPages = 10;

// Runs in the second process: what closing the program does to its ten pages, plus a
// stop of every event name the pages might have had.
TEST(SecondInstance, DISABLED_BuildAndCloseAllPages) {
    Cpage* pages[kPages];
    for (Cpage*& page : pages) page = new Cpage;
    for (Cpage* page : pages) page->RequestStop();
    for (int n = 0; n < 2 * kPages; ++n) {
        std::wstring name = L"Timer" + std::to_wstring(n);
        if (HANDLE e = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str())) {
            ::SetEvent(e);
            ::CloseHandle(e);
        }
    }
    EXPECT_TRUE(Cpage::StopWorkers(pages, kPages, 1000));
    for (Cpage*& page : pages) Cpage::DeleteIfStopped(page);
}

TEST(SecondInstance, ClosingAnotherInstanceDoesNotStopOurPolling) {
    // Built in the same order as the other instance's pages; the second one polls.
    Cpage* pages[kPages];
    CCountingPage* polled = nullptr;
    for (int i = 0; i < kPages; ++i) {
        if (i == 1) pages[i] = polled = new CCountingPage;
        else pages[i] = new Cpage;
    }
    ASSERT_TRUE(polled->StartWorker(&CCountingPage::ThreadProc));

    wchar_t exe[MAX_PATH];
    ASSERT_NE(0u, ::GetModuleFileNameW(nullptr, exe, MAX_PATH));
    std::wstring command = L"\"" + std::wstring(exe) +
        L"\" --gtest_filter=SecondInstance.DISABLED_BuildAndCloseAllPages --gtest_also_run_disabled_tests";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    ASSERT_TRUE(PumpUntilSignalled(pi.hProcess, 120000));
    DWORD code = 1;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    EXPECT_EQ(0u, code);

    EXPECT_FALSE(polled->WorkerEnded());
    ::SetEvent(polled->m_hTickEvent);
    ASSERT_TRUE(PumpUntilSignalled(polled->m_hPolled));
    EXPECT_EQ(1, polled->m_nPolls.load());

    EXPECT_TRUE(Cpage::StopWorkers(pages, kPages, 20000));
    for (Cpage*& page : pages) Cpage::DeleteIfStopped(page);
}

}  // namespace
