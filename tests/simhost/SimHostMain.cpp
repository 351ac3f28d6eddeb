// Test start-up: COM for the multithreaded apartment and a private service. The locator is
// NOT registered in-process: CoCreateInstance reaches the DLL registered in the prefix.
#include <gtest/gtest.h>

#include "HostedService.h"

namespace {
class HostedEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_TRUE(SimHostTest::Service().Start()) << "QorvSimService.exe did not start";
    }
    void TearDown() override
    {
        SimHostTest::Service().Stop();
        CoUninitialize();
    }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new HostedEnvironment);
}  // namespace
