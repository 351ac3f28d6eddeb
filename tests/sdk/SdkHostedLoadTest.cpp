// The library's exports against the hosted simulator (the prefix's locator DLL and a private
// service): two threads calling at once get their answers and use no released object.
#include <gtest/gtest.h>

#include <string>

#include "HostedService.h"
#include "TwoThreadLoad.h"

using SimHostTest::Service;

namespace {

// Releases travel after the calls that made them: waits until the service holds no more
// objects than before (bounded).
long SettledLiveObjects(long before)
{
    long now = 0;
    for (int k = 0; k < 500 && (now = Service().Number("live-objects")) > before; ++k)
        Sleep(10);
    return now;
}

TEST(SdkHosted, TwoThreadsCallingAtOnceUseNoReleasedObject)
{
    if (!Service().Running()) {
        ASSERT_TRUE(Service().Start());
    }
    ASSERT_EQ("ok", Service().Cmd("reset"));
    const long before = Service().Number("live-objects");
    ASSERT_EQ(WmiInit(nullptr, nullptr, nullptr, 0), 0);

    TwoThreadLoad load(600);
    load.Run(0x10, 45);
    WmiExit();

    EXPECT_EQ(load.valueFailures.load(), 0);
    EXPECT_EQ(load.dioFailures.load(), 0);
    EXPECT_EQ(SettledLiveObjects(before), before) << "every object the calls made was released";
    EXPECT_EQ(Service().Number("violations"), 0) << Service().Cmd("journal dump step=violation");
    EXPECT_NE(Service().Cmd("get dio").find(" writes=" + std::to_string(load.calls)), std::string::npos);
}

}  // namespace
