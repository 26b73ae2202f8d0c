#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DebugLog.h"

TEST(DebugLog, SinkReceivesEachOutputCutTo255Characters) {
    std::vector<std::string> lines;
    platform::set_debug_sink([&](const char* t) { lines.emplace_back(t); });
    platform::debug_log("FACTORY: %d classes\n", 3);
    platform::debug_output("DLL_IFACE: %s is not a format");
    platform::debug_log("%s", std::string(400, 'x').c_str());
    platform::set_debug_sink(nullptr);
    platform::debug_log("after removal\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "FACTORY: 3 classes\n");
    EXPECT_EQ(lines[1], "DLL_IFACE: %s is not a format");
    EXPECT_EQ(lines[2].size(), 255u);
}
