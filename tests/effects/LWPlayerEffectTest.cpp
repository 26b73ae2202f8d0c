#include <gtest/gtest.h>

#include "effects/LWPlayerEffectC.h"

// Frame positions (local time in frames plus the offset) to the frames shown: inside
// the range they stay, outside they move by whole lengths of the range until inside;
// a range given backwards runs from its first frame down to its last.
TEST(LWPlayerEffect, FramePositionsWrapAroundTheRange) {
    struct Case {
        double k;
        int first, last;
        double frame;
    };
    const Case cases[] = {
        {10.5, 0, 60, 10.5}, {70.5, 0, 60, 10.5},  {60.0, 0, 60, 60.0}, {120.0, 0, 60, 60.0},
        {-0.5, 0, 60, 59.5}, {-60.0, 0, 60, 0.0},  {3.25, 10, 20, 13.25}, {7.0, 5, 5, 5.0},
        {7.5, 5, 5, 5.5},    {10.5, 60, 0, 49.5},  {70.5, 60, 0, 49.5}, {0.0, 60, 0, 60.0},
        {60.0, 60, 0, 0.0},  {15.0, 20, 10, 15.0}, {12.0, 20, 10, 18.0}, {1e300, 0, 60, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LWPlayerEffectC::map_frame(c.k, c.first, c.last), c.frame)
            << c.k << " in " << c.first << " ... " << c.last;
}
