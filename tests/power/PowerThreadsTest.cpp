// The power page's threads against the simulator's demo remote machine: the power request
// lock, the connected flag, "shutdown" and "Reboot", and the liveness check.
#include <gtest/gtest.h>

#include <sstream>

#include "LoginTestBed.h"
#include "PowerThreads.h"
#include "WindowMessages.h"
#include "WmiMethod.h"

using WMIACCESS::g_WmiMethod;

namespace {

// Kept as narrow text because the simulator commands are built as std::string.
const char kRemote[] = "192.0.2.20";

bool Has(const std::string& answer, const std::string& part) { return answer.find(part) != std::string::npos; }

// std::stoi parses the simulator's count of matching journal entries and throws if the answer is
// not a number.
int Count(const std::string& filters) { return std::stoi(Sim("journal count " + filters)); }

// The targets of the execmethod journal entries, oldest first.
std::vector<std::string> ExecutedMethods() {
    std::vector<std::string> out;
    std::istringstream lines(Sim("journal step=execmethod"));
    std::string line;
    while (std::getline(lines, line)) {
        // The target starts 8 characters after the match, the length of " target="; with no later
        // space, find gives npos and substr stops at the line's end, so "step=execmethod
        // target=Reboot" yields "Reboot".
        const size_t at = line.find(" target=");
        if (at != std::string::npos) out.push_back(line.substr(at + 8, line.find(' ', at + 8) - at - 8));
    }
    return out;
}

}  // namespace

class PowerThreadsTest : public testing::Test {
protected:
    void SetUp() override {
        Sim("reset");
        g_WmiMethod.SetRemote(true);
        ASSERT_EQ(WMI_OK, g_WmiMethod.Connect(L"192.0.2.20", L"operator", L"Qorv%42pw"));
        Sim("journal clear");
        // Auto-reset and created signalled: one waiter takes it and it closes again until that
        // holder sets it, so one request holds it at a time.
        m_lock = ::CreateEventW(nullptr, FALSE, TRUE, nullptr);   // auto-reset, free
        ASSERT_NE(nullptr, m_lock);
    }
    void TearDown() override {
        // Every request of the test has let the lock go.
        EXPECT_TRUE(LockFree());
        ::CloseHandle(m_lock);
        // Restores local mode for the tests that follow.
        g_WmiMethod.SetRemote(false);
    }

    // Waits until the lock is free again (taking it for a moment); call once the thread is
    // known to have taken it.
    bool LockFree() {
        // PollUntil's result is compared with FALSE to turn it into a bool.
        return PollUntil([this] {
                   if (::WaitForSingleObject(m_lock, 0) != WAIT_OBJECT_0) return false;
                   ::SetEvent(m_lock);
                   return true;
               }) != FALSE;
    }

    HANDLE m_lock = nullptr;
};

TEST_F(PowerThreadsTest, WithTheConnectedFlagClearNothingIsExecutedAndTheLossIsReported) {
    CRecordingMain& main = TestMain();
    // Clearing the flag directly makes the request see a lost connection while the simulated
    // machine stays on.
    g_WmiMethod.m_bConnected = false;
    ASSERT_TRUE(StartPowerRequest(m_lock, kPowerOff));
    EXPECT_TRUE(PollUntil([&] { return main.Count(WM_CONNECTION_LOST) == 1; }));
    // The failing path must still let the lock go.
    EXPECT_TRUE(LockFree());
    EXPECT_EQ(0, Count("step=execmethod"));
    EXPECT_TRUE(Has(Sim(std::string("get machine ") + kRemote), "power=on"));
}

TEST_F(PowerThreadsTest, EachActionExecutesItsMethodOnTheRemoteOperatingSystem) {
    const struct {
        int action;
        const char* method;
        std::vector<std::string> state;
    } cases[] = {
        {kPowerOff, "shutdown", {"power=off", "shutdowns=1", "reboots=0"}},
        {kReboot, "Reboot", {"power=rebooting", "shutdowns=0", "reboots=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Each case resets and reconnects, so the shutdown and reboot counters start at zero for
        // that action alone.
        Sim("reset");
        ASSERT_EQ(WMI_OK, g_WmiMethod.Connect(L"192.0.2.20", L"operator", L"Qorv%42pw"));
        CRecordingMain& main = TestMain();
        ASSERT_TRUE(StartPowerRequest(m_lock, c.action));
        // The request runs on its own thread, so the test waits for the successful execution (hr
        // 0) instead of assuming it is done.
        EXPECT_TRUE(PollUntil([&] { return Count(std::string("step=execmethod hr=0x00000000 method=") + c.method) == 1; }));
        EXPECT_TRUE(LockFree());
        // A single execmethod entry in total rules out a retry or a second method.
        EXPECT_EQ(1, Count(std::string("step=execmethod namespace=root\\cimv2 target=") + c.method));
        EXPECT_EQ(1, Count("step=execmethod"));
        const std::string machine = Sim(std::string("get machine ") + kRemote);
        for (const std::string& part : c.state) EXPECT_TRUE(Has(machine, part)) << machine;
        // A successful action posts nothing to the main window.
        EXPECT_EQ(0u, main.Count(WM_CONNECTION_LOST)) << "the outcome is not reported";
    }
}

TEST_F(PowerThreadsTest, ASecondRequestWaitsForTheFirstAndRunsItsOwnAction) {
    // Held methods block at the remote call until released, so the test decides when each request
    // finishes.
    Sim("hold execmethod shutdown");
    Sim("hold execmethod Reboot");
    ASSERT_TRUE(StartPowerRequest(m_lock, kPowerOff));
    // The first request is now inside the shutdown call, so it holds the lock.
    ASSERT_EQ("held", Sim("wait-held execmethod shutdown 20000"));
    ASSERT_TRUE(StartPowerRequest(m_lock, kReboot));
    // The second request is behind the lock, not at the remote machine.
    EXPECT_EQ("timeout", Sim("wait-held execmethod Reboot 500"));
    Sim("release execmethod shutdown");
    // Releasing shutdown lets the first request end and free the lock; only then does the second
    // take it and reach Reboot.
    EXPECT_EQ("held", Sim("wait-held execmethod Reboot 20000"));
    Sim("release execmethod Reboot");
    EXPECT_TRUE(PollUntil([] { return Count("step=execmethod") == 2; }));
    EXPECT_TRUE(LockFree());
    // The journal order shows the requests ran one after the other, in the order they were
    // started.
    EXPECT_EQ((std::vector<std::string>{"shutdown", "Reboot"}), ExecutedMethods());
}

TEST_F(PowerThreadsTest, TheLivenessCheckReportsAMachineThatStoppedAnswering) {
    const struct {
        const char* setup;
        size_t reports;
    } cases[] = {
        {nullptr, 0},
        {"power 192.0.2.20 off", 1},
    };
    for (const auto& c : cases) {
        // The first case has no setup text, so it is given a label for the trace.
        SCOPED_TRACE(c.setup ? c.setup : "machine on");
        if (c.setup) Sim(c.setup);
        CRecordingMain& main = TestMain();
        // Counted before the thread starts, so the check below sees exactly the one query this
        // thread makes.
        const int queries = Count("step=execquery target=Win32_OperatingSystem");
        // The thread procedure is run directly, without a page, and finishes on its own after one
        // check.
        HANDLE thread = ::CreateThread(nullptr, 0, HeartbeatThreadProc, nullptr, 0, nullptr);
        ASSERT_NE(nullptr, thread);
        // The thread handle is signalled once the procedure has returned.
        EXPECT_TRUE(PollUntil([thread] { return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }));
        ::CloseHandle(thread);
        EXPECT_EQ(queries + 1, Count("step=execquery target=Win32_OperatingSystem"));
        // A machine that answers draws no report; a powered-off one draws exactly one.
        EXPECT_EQ(c.reports, main.Count(WM_CONNECTION_LOST));
    }
    EXPECT_TRUE(g_WmiMethod.IsConnected()) << "the check never clears the connected flag";
}

TEST_F(PowerThreadsTest, ARequestOutlivesThePageThatStartedIt) {
    // The page's handle of the lock goes with the page (closing the program deletes the page
    // while a request may still wait for the remote machine); the thread holds its own.
    HANDLE pageLock = nullptr;
    // The duplicate plays the page's handle, while m_lock stays open so LockFree can still watch
    // the same event.
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), m_lock, ::GetCurrentProcess(), &pageLock, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS));
    Sim("hold execmethod shutdown");
    ASSERT_TRUE(StartPowerRequest(pageLock, kPowerOff));
    ASSERT_EQ("held", Sim("wait-held execmethod shutdown 20000"));
    ::CloseHandle(pageLock);
    Sim("release execmethod shutdown");
    EXPECT_TRUE(PollUntil([] { return Count("step=execmethod target=shutdown") == 1; }));
    EXPECT_TRUE(LockFree()) << "the thread let the lock go through its own handle";
}
