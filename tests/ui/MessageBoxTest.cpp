#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ui/MessageBox.h"

TEST(MessageBox, RecorderReceivesCaptionTextAndIcon) {
    std::vector<ui::MessageRecord> boxes;
    {
        ui::ScopedMessageRecorder recorder([&](const ui::MessageRecord& r) { boxes.push_back(r); });
        ui::message_box("Fatal error", "Unable to init demo-system!");
        ui::message_box("Demo-system error!", "50% @done", ui::Icon::kError);
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Fatal error");
    EXPECT_EQ(boxes[0].text, "Unable to init demo-system!");
    EXPECT_EQ(boxes[0].icon, ui::Icon::kNone);
    EXPECT_EQ(boxes[1].text, "50% @done");
    EXPECT_EQ(boxes[1].icon, ui::Icon::kError);
}

// Setting a recorder answers the one it replaces, and a scoped one puts that back,
// however they nest.
TEST(MessageBox, ScopedRecordersRestoreTheOneTheyReplaced) {
    std::vector<std::string> outer, inner;
    ui::ScopedMessageRecorder first([&](const ui::MessageRecord& r) { outer.push_back(r.text); });
    {
        ui::ScopedMessageRecorder second([&](const ui::MessageRecord& r) { inner.push_back(r.text); });
        ui::message_box("c", "to the inner one");
        ui::MessageRecorder replaced = ui::set_message_recorder(nullptr);
        ASSERT_TRUE(replaced);
        replaced(ui::MessageRecord{"c", "through the answer", ui::Icon::kNone});
        ui::set_message_recorder(std::move(replaced));
    }
    ui::message_box("c", "to the outer one again");
    EXPECT_EQ(inner, (std::vector<std::string>{"to the inner one", "through the answer"}));
    EXPECT_EQ(outer, (std::vector<std::string>{"to the outer one again"}));
}

// A thread's own recorder takes that thread's boxes and no other's; the process's
// recorder takes the rest, and is as it was when the thread is done.
TEST(MessageBox, AThreadsRecorderTakesOnlyItsOwnBoxes) {
    std::vector<std::string> process, worker;
    ui::ScopedMessageRecorder all([&](const ui::MessageRecord& r) { process.push_back(r.text); });
    std::thread t([&] {
        ui::ScopedMessageRecorder mine([&](const ui::MessageRecord& r) { worker.push_back(r.text); },
                                       ui::RecorderScope::kThisThread);
        ui::message_box("c", "from the worker");
    });
    t.join();
    ui::message_box("c", "from the main thread");
    std::thread([] { ui::message_box("c", "from a thread without one"); }).join();
    EXPECT_EQ(worker, (std::vector<std::string>{"from the worker"}));
    EXPECT_EQ(process, (std::vector<std::string>{"from the main thread", "from a thread without one"}));
}

// Without a recorder every box is a line on stderr under the program's name; off the
// main thread (and while windows are off) it is that line alone, so nothing waits
// for a click and no window is made where the toolkit may not be called.
TEST(MessageBox, WithoutARecorderTheTextGoesToStderr) {
    const std::string prefix = std::string(ui::program_name()) + ": ";
    testing::internal::CaptureStderr();
    std::thread([] { ui::message_box("Load Error", "from a worker\nsecond line", ui::Icon::kError); }).join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), prefix + "Load Error: from a worker\nsecond line\n");

    ui::set_message_windows(false);
    testing::internal::CaptureStderr();
    ui::message_box("Error", "Could not initialise graphics device (init windowed).");
    const std::string main_line = testing::internal::GetCapturedStderr();
    ui::set_message_windows(true);
    EXPECT_EQ(main_line, prefix + "Error: Could not initialise graphics device (init windowed).\n");
    EXPECT_STREQ(ui::program_name(), "test_ui");
}
