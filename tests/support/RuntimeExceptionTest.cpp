/*
 * Checks what RuntimeException carries: a printf-style message, the source file name and line from
 * VX_THROW, placeholders when parts are missing, a 511-character cap on messages, copies that own
 * their text, and a VX_THROW_PARSE exception caught as RuntimeException.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/ParseException.h"
#include "support/RuntimeException.h"

using vexcode::RuntimeException;
using vexcode::SourceLoc;

TEST(RuntimeException, ThrowSiteFormsCarryFileLineAndMessage) {
    try {
        VX_THROW("bad %s at %d", "chunk", 12);
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.message(), "bad chunk at 12");
        EXPECT_STREQ(e.source_file(), "RuntimeExceptionTest.cpp");
        // __LINE__ - 4 points back to the VX_THROW line, so the reported line is the throw site.
        EXPECT_EQ(e.line(), __LINE__ - 4);
    }
}

TEST(RuntimeException, MissingPartsReadAsUnspecified) {
    // With no SourceLoc the file reads as (unspecified) and the line as -1. With no message the
    // message reads as (unspecified).
    RuntimeException no_place("text %d", 1);
    EXPECT_STREQ(no_place.source_file(), "(unspecified)");
    EXPECT_EQ(no_place.line(), -1);
    EXPECT_STREQ(no_place.message(), "text 1");

    RuntimeException no_message(SourceLoc{"Unit.cpp", 7});
    EXPECT_STREQ(no_message.message(), "(unspecified)");
    EXPECT_STREQ(no_message.source_file(), "Unit.cpp");
    EXPECT_EQ(no_message.line(), 7);
}

TEST(RuntimeException, MessagesAreCutTo511Characters) {
    std::string long_text(700, 'x');
    RuntimeException e(SourceLoc{"a", 1}, "%s", long_text.c_str());
    EXPECT_EQ(std::string(e.message()), std::string(511, 'x'));
}

TEST(RuntimeException, CopiesOwnTheirMessage) {
    auto* original = new RuntimeException(SourceLoc{"f.cpp", 3}, "hello");
    RuntimeException copy(*original);
    // The original is deleted before the copy is read, so the copy must hold its own text.
    delete original;
    EXPECT_STREQ(copy.message(), "hello");
    EXPECT_STREQ(copy.source_file(), "f.cpp");
    EXPECT_EQ(copy.line(), 3);

    RuntimeException empty_copy(RuntimeException(SourceLoc{"g.cpp", 4}));
    EXPECT_STREQ(empty_copy.message(), "(unspecified)");

    RuntimeException assigned("x");
    assigned = copy;
    EXPECT_STREQ(assigned.message(), "hello");
}

TEST(RuntimeException, ParseExceptionIsCaughtAsRuntimeException) {
    try {
        VX_THROW_PARSE("Unexpected %s", "token");
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.message(), "Unexpected token");
        return;
    }
    FAIL();
}
