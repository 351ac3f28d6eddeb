// Many threads call one class object and one services object at once.
#include <windows.h>
#include <wbemidl.h>

#include <atomic>
#include <thread>
#include <vector>

#include "SimTestSupport.h"

using namespace SimTest;

namespace {

class ThreadTest : public SimFixture {};

// Twelve threads make 150 calls each through CallShared on one Client, alternating by (t + k) % 2
// between SetDIO and GetValue: 1800 calls, 900 of each.
TEST_F(ThreadTest, ManyThreadsShareOneClassObject)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    const int kThreads = 12, kCalls = 150;
    std::atomic<int> failures{0}, wrongValues{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kCalls; ++k) {
                Ref<IWbemClassObject> out;
                const bool dio = (t + k) % 2 == 0;
                const HRESULT hr = dio ? c.CallShared(L"SetDIO", L"InData", 0x1000000 | (t & 0xFF), out.Out())
                                       : c.CallShared(L"GetValue", L"ID", 0x11, out.Out());
                if (FAILED(hr)) {
                    ++failures;
                    continue;
                }
                const PackValues p = ReadPack(out.Get());
                // Only GetValue results are checked for the expected Value1; SetDIO results count
                // only toward failures.
                if (!dio && p.value1 != 38)
                    ++wrongValues;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, wrongValues.load());
    // Each of the 1800 calls must appear in the journal as one successful GetMethod and one
    // successful ExecMethod.
    EXPECT_EQ(std::to_string(kThreads * kCalls), Sim("journal count step=getmethod hr=0x00000000"));
    EXPECT_EQ(std::to_string(kThreads * kCalls), Sim("journal count step=execmethod hr=0x00000000"));
    EXPECT_EQ("0", Sim("violations"));
}

// One thread calls GetValue in a loop while the main thread sends 200 simulator commands that
// change a board value and read the journal; only call failures are checked.
TEST_F(ThreadTest, CommandsWhileCallsRun)
{
    Client c;
    ASSERT_EQ(S_OK, c.Connect()) << c.FailedStep();
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread caller([&] {
        while (!stop) {
            Ref<IWbemClassObject> out;
            if (FAILED(c.CallShared(L"GetValue", L"ID", 0x10, out.Out())))
                ++failures;
        }
    });
    for (int k = 0; k < 200; ++k) {
        Sim("board temp 0x10 value=" + std::to_string(k % 100));
        Sim("journal count step=execmethod");
    }
    stop = true;
    caller.join();
    EXPECT_EQ(0, failures.load());
}

}  // namespace
