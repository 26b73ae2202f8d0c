/*
 * Checks how player::Startup::run_protected reports what its callable throws: a
 * vexcode::RuntimeException becomes an error box naming line, source file and the formatted
 * message, and any other exception becomes one fixed text, all under the caption "Demo-system
 * error!". The fixture records boxes instead of showing them, so each test counts and reads them
 * directly.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "player/Startup.h"
#include "support/RuntimeException.h"
#include "ui/MessageBox.h"

namespace {

class StartupBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder captures this fixture, so each box shown during a test lands in that test's
        // own vector.
        ui::set_message_recorder([this](const ui::MessageRecord& r) { boxes.push_back(r); });
    }
    // The recorder must be cleared, or a later box would be pushed into the vector of a fixture
    // already destroyed.
    void TearDown() override { ui::set_message_recorder(nullptr); }
    std::vector<ui::MessageRecord> boxes;
};

}  // namespace

TEST_F(StartupBoxes, RuntimeExceptionShowsLineFileAndMessage) {
    player::Startup startup{player::CommandLine{}};
    int result = startup.run_protected([]() -> int {
        // The "%s" is filled from the trailing argument, printf style, which is why the text reads
        // glow.dll.
        throw vexcode::RuntimeException(vexcode::SourceLoc{"DemoPlayer", 117}, "Plugin \"%s\" is missing in file archive!",
                                        "glow.dll");
    });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Demo-system error!");
    EXPECT_EQ(boxes[0].icon, ui::Icon::kError);
    EXPECT_EQ(boxes[0].text,
              "'vexcode::RuntimeException' in the application:\nLine 117 in source file DemoPlayer\n\n"
              "Plugin \"glow.dll\" is missing in file archive!");
}

TEST_F(StartupBoxes, AnyOtherExceptionShowsTheFixedText) {
    player::Startup startup{player::CommandLine{}};
    // Kind 0 throws a std::exception subclass and kind 1 a plain int; both must give the identical
    // fixed text.
    for (int kind = 0; kind < 2; ++kind) {
        startup.run_protected([kind]() -> int {
            if (kind == 0) throw std::runtime_error("x");
            throw 42;
        });
    }
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.caption, "Demo-system error!");
        EXPECT_EQ(box.icon, ui::Icon::kError);
        EXPECT_EQ(box.text,
                  "There was an exception thrown in this application and the programmer\n"
                  "was too lazy to catch and handle it or to display a meningful error message.\n"
                  "Please return the application back to the store and demand your money back!");
    }
}

TEST_F(StartupBoxes, ExceptionWithoutPlaceOrMessage) {
    player::Startup startup{player::CommandLine{}};
    // With no SourceLoc the box reads line -1 and file "(unspecified)"; with no message the
    // message reads "(unspecified)".
    startup.run_protected([]() -> int { throw vexcode::RuntimeException("%s", "only a message"); });
    startup.run_protected([]() -> int { throw vexcode::RuntimeException(vexcode::SourceLoc{"Scene.cpp", 9}); });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text,
              "'vexcode::RuntimeException' in the application:\nLine -1 in source file (unspecified)\n\nonly a message");
    EXPECT_EQ(boxes[1].text,
              "'vexcode::RuntimeException' in the application:\nLine 9 in source file Scene.cpp\n\n(unspecified)");
}

TEST_F(StartupBoxes, ANormalResultPassesThrough) {
    player::Startup startup{player::CommandLine{}};
    // A negative result is passed back unchanged and shows no box.
    EXPECT_EQ(startup.run_protected([] { return -1; }), -1);
    EXPECT_TRUE(boxes.empty());
}
