// The main of a test program whose skips mean that this machine cannot run those tests: with a
// test skipped and none failed it exits 77, which ctest reports as skipped (GoogleTest's own
// main exits 0 then, and ctest says Passed).
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (RUN_ALL_TESTS() != 0)
        return 1;
    return testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : 0;
}
