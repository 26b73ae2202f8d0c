#include <gtest/gtest.h>

#include <cstdlib>

#include "GLTestSupport.h"

// A process may end with device windows still open: exit() from a toolkit's handler
// when the X connection dies under a message box, or from anywhere else. Its exit
// handlers must not release GL contexts or windows after what they need is gone.
TEST(DeviceExit, ExitWithOpenDeviceWindowsEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            gltest::DevicePtr first = gltest::open_windowed(64, 64);
            gltest::DevicePtr second = gltest::open_windowed(32, 32);
            if (!first || !second) std::exit(2);
            first.release();
            second.release();
            std::exit(7);
        },
        testing::ExitedWithCode(7), "");
}
