// Test start-up: COM for the multithreaded apartment and the simulator as the locator.
#include <gtest/gtest.h>

#include <windows.h>

#include "SimApi.h"

namespace {
class SimEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(S_OK, QorvSim::RegisterInProcess());
    }
    void TearDown() override
    {
        QorvSim::RevokeInProcess();
        CoUninitialize();
    }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new SimEnvironment);
}  // namespace
