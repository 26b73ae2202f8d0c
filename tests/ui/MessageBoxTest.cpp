#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "ui/MessageBox.h"

TEST(MessageBox, RecorderReceivesCaptionTextAndIcon) {
    std::vector<ui::MessageRecord> boxes;
    ui::set_message_recorder([&](const ui::MessageRecord& r) { boxes.push_back(r); });
    ui::message_box("Fatal error", "Unable to init demo-system!");
    ui::message_box("Demo-system error!", "50% @done", ui::Icon::kError);
    ui::set_message_recorder(nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Fatal error");
    EXPECT_EQ(boxes[0].text, "Unable to init demo-system!");
    EXPECT_EQ(boxes[0].icon, ui::Icon::kNone);
    EXPECT_EQ(boxes[1].text, "50% @done");
    EXPECT_EQ(boxes[1].icon, ui::Icon::kError);
}
