// The reconnect thread against a simulated remote machine that goes off and comes back.
#include <gtest/gtest.h>

#include "LoginTestBed.h"
#include "Reconnect.h"
#include "StatusText.h"
#include "WindowMessages.h"
#include "WmiMethod.h"

using WMIACCESS::g_WmiMethod;

namespace {

// This is the machine the fixture connects to, and the one that is powered off and on in the
// simulator.
const char kRemote[] = "192.0.2.20";

// One attempt, as the main window's timer starts it; this thread serves what it sends.
void RunAttempt(CRecordingMain& main) {
    // The main window handle is the thread's only parameter, and the thread reports back by
    // messages to that window. The handle is closed after each attempt, which the handle count in
    // the leak test depends on.
    HANDLE thread = ::CreateThread(nullptr, 0, ReconnectThreadProc, main.m_hWnd, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    EXPECT_TRUE(PollUntil([thread] { return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }));
    ::CloseHandle(thread);
}

}  // namespace

class ReconnectTest : public testing::Test {
protected:
    // Connects remotely, powers the machine off and makes one firmware call so the loss is
    // noticed. Each test then starts disconnected and showing the offline text.
    void SetUp() override {
        Sim("reset");
        g_WmiMethod.SetRemote(true);
        ASSERT_EQ(WMI_OK, g_WmiMethod.Connect(L"192.0.2.20", L"operator", L"Qorv%42pw"));
        // The machine goes off; the next firmware call finds it gone.
        Sim(std::string("power ") + kRemote + " off");
        ObjectValue value = {};
        ASSERT_EQ(WMI_CONNECTION_LOST, g_WmiMethod.GetValue(0x10, &value));
        ASSERT_FALSE(g_WmiMethod.IsConnected());
        g_szStatus.Set(L"Server is OFF Line");
    }
    void TearDown() override {
        g_WmiMethod.SetRemote(false);
        g_szStatus.Clear();
    }
};

TEST_F(ReconnectTest, FailedAttemptLeavesTheTimerAndSaysConnecting) {
    CRecordingMain& main = TestMain();
    RunAttempt(main);
    // A failed attempt gives one repaint with the connecting text, then the end message with
    // wParam 0.
    EXPECT_EQ((std::vector<UINT>{WM_LAYER_PAINT, kReconnectEnded}), main.Order());
    EXPECT_EQ(L"Connecting to the server...", main.Received(WM_LAYER_PAINT)[0].status);
    EXPECT_EQ(0u, main.Received(kReconnectEnded)[0].wParam);
    EXPECT_EQ(L"Connecting to the server...", g_szStatus.Get());
    EXPECT_FALSE(g_WmiMethod.IsConnected());
}

TEST_F(ReconnectTest, MachineBackRestartsThePagesInOrder) {
    CRecordingMain& main = TestMain();
    RunAttempt(main);
    Sim(std::string("power ") + kRemote + " on");
    // Clears the first attempt's messages so Order lists only the second attempt's.
    main.Clear();
    RunAttempt(main);
    EXPECT_EQ((std::vector<UINT>{WM_LAYER_PAINT, kReconnectSucceeded, WM_LAYER_PAINT, WM_RECONNECTED,
                                 kReconnectEnded}),
              main.Order());
    EXPECT_EQ(L"", main.Received(WM_LAYER_PAINT)[1].status);
    EXPECT_EQ(L"", main.Received(WM_RECONNECTED)[0].status);
    // wParam 1 on the end message marks a successful attempt.
    EXPECT_EQ(1u, main.Received(kReconnectEnded)[0].wParam);
    EXPECT_TRUE(g_WmiMethod.IsConnected());
    // The stored server and user were reused.
    EXPECT_EQ(L"192.0.2.20", g_WmiMethod.Server());
    EXPECT_EQ(L"operator", g_WmiMethod.User());
    ObjectValue value = {};
    EXPECT_EQ(WMI_OK, g_WmiMethod.GetValue(0x10, &value));
}

TEST_F(ReconnectTest, RepeatedFailedAttemptsHoldNothing) {
    CRecordingMain& main = TestMain();
    RunAttempt(main);   // the first attempt may set up what later ones reuse
    // The baseline is taken after one attempt, so anything created once and reused later does not
    // count as held.
    const std::string objectsBefore = Sim("live-objects");
    DWORD handlesBefore = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &handlesBefore);
    for (int i = 0; i < 40; ++i) RunAttempt(main);
    DWORD handlesAfter = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &handlesAfter);
    EXPECT_EQ(objectsBefore, Sim("live-objects"));
    // Forty more failed attempts must leave the simulator's live objects unchanged and at most 4
    // extra handles. The expected 41 end messages include the baseline attempt.
    EXPECT_LE(handlesAfter, handlesBefore + 4);
    EXPECT_EQ(41u, main.Count(kReconnectEnded));
    EXPECT_EQ(0u, main.Count(WM_RECONNECTED));
}
