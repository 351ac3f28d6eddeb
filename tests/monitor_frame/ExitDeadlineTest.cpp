// The one bound of the way out: the close and the exit wait against the same deadline.
#include "ExitDeadline.h"

#include <gtest/gtest.h>

namespace {

ULONGLONG g_now = 0;
ULONGLONG WINAPI Now() { return g_now; }

}  // namespace

TEST(ExitDeadline, TheCloseAndTheExitShareOneBound) {
    g_now = 50000;
    CExitDeadline deadline(10000, Now);
    deadline.Start();                            // the close begins
    g_now += 1000;
    EXPECT_EQ(deadline.Left(3000), 3000u);       // the page workers: their own limit within it
    g_now += 3000;
    EXPECT_EQ(deadline.Left(), 6000u);           // a reconnection attempt: what is left
    g_now += 6000;
    deadline.Start();                            // a later start moves nothing
    EXPECT_EQ(deadline.Left(), 0u);              // the exit: nothing left for the same attempt
    g_now += 5000;
    EXPECT_EQ(deadline.Left(), 0u);
}

TEST(ExitDeadline, AnExitWithoutACloseHasTheWholeBound) {
    g_now = 7;
    CExitDeadline deadline(10000, Now);
    EXPECT_EQ(deadline.Left(), 10000u);          // starts it
    g_now += 4000;
    EXPECT_EQ(deadline.Left(), 6000u);
}
