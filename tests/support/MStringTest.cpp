/*
 * Fixes the observable rules of MString. Empty text holds no block, left and right clamp their
 * count, appends and formatted appends grow the text, equality is exact while compare_nocase
 * ignores case, and a failed allocation throws without touching the old text. Allocation failures
 * are forced through alloc_faults and cleared with reset before the text is read again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/Alloc.h"
#include "support/MString.h"
#include "support/RuntimeException.h"

using vexcode::MString;
namespace faults = vexcode::alloc_faults;

TEST(MString, EmptyStringHoldsNoBlockAndReadsAsEmpty) {
    // nullptr and empty text are treated alike: no block, empty text, length 0. Assigning either
    // one to a string that had text drops its block.
    const char* empties[] = {nullptr, ""};
    for (const char* e : empties) {
        MString s(e);
        EXPECT_FALSE(s.has_block());
        EXPECT_STREQ(s.text(), "");
        EXPECT_EQ(s.length(), 0);
    }
    MString s("abc");
    s = "";
    EXPECT_FALSE(s.has_block());
    s = "x";
    s = static_cast<const char*>(nullptr);
    EXPECT_FALSE(s.has_block());
    EXPECT_FALSE(MString().left(3).has_block());
    EXPECT_FALSE(MString().right(3).has_block());
}

TEST(MString, LeftAndRightClampTheirCount) {
    struct Case {
        const char* text;
        bool left;
        int n;
        const char* expected;
    } cases[] = {
        {"abcde", false, 2, "de"}, {"abc", true, 9, "abc"}, {"abc", true, -1, ""},
        {"abc", false, 9, "abc"},  {"abc", true, 0, ""},    {"abcde", true, 2, "ab"},
    };
    // A count above the length gives the whole text, a count of 0 or below gives an empty string,
    // and right(2) of abcde takes the last two, de.
    for (const Case& c : cases) {
        MString s(c.text);
        MString part = c.left ? s.left(c.n) : s.right(c.n);
        EXPECT_STREQ(part.text(), c.expected) << c.text << (c.left ? " left " : " right ") << c.n;
        EXPECT_EQ(part.length(), int(std::strlen(c.expected)));
    }
}

TEST(MString, AppendsAndFormatting) {
    MString s("ab");
    s.append(MString("cd")).append("ef").append('g').append(static_cast<const char*>(nullptr));
    EXPECT_STREQ(s.text(), "abcdefg");
    // Appending a string to itself doubles it from 7 to 14 characters.
    s.append(s);
    EXPECT_STREQ(s.text(), "abcdefgabcdefg");
    MString f;
    f.append_format("%d-%s", 42, "x");
    // A null format adds nothing.
    f.append_format(nullptr);
    EXPECT_STREQ(f.text(), "42-x");
    MString longer;
    // A formatted append is cut to 511 characters, so 600 q's leave 511.
    longer.append_format("%s", std::string(600, 'q').c_str());
    EXPECT_EQ(longer.length(), 511);
}

TEST(MString, EqualityIsExactAndComparisonIgnoresCase) {
    EXPECT_TRUE(MString("Tex") == MString("Tex"));
    EXPECT_FALSE(MString("Tex") == MString("tex"));
    EXPECT_FALSE(MString("Tex") == MString("Texture"));
    EXPECT_TRUE(MString() == MString(""));
    EXPECT_EQ(MString("Tex.TGA").compare_nocase("tex.tga"), 0);
    EXPECT_LT(MString("abc").compare_nocase("abd"), 0);
    EXPECT_EQ(MString().compare_nocase(""), 0);
    // A null argument compares as -1 against non-empty text, while empty text against an empty
    // string compares equal.
    EXPECT_EQ(MString("abc").compare_nocase(nullptr), -1);
}

TEST(MString, AssigningTheSameLengthReusesTheBlock) {
    MString s("abc");
    const char* block = s.text();
    // xyz has the same length as abc, so the same block is rewritten instead of replaced.
    s = "xyz";
    EXPECT_EQ(s.text(), block);
    EXPECT_STREQ(s.text(), "xyz");
    s = s;
    EXPECT_STREQ(s.text(), "xyz");
}

TEST(MString, OutOfMemoryThrowsTheByteCount) {
    MString s("abc");
    faults::fail_after(0);
    try {
        // abc plus defg is 7 characters plus a terminator, the 8 bytes the message reports.
        s.append("defg");
        FAIL() << "no exception";
    } catch (const vexcode::RuntimeException& e) {
        EXPECT_STREQ(e.message(), "Out of memory! (Trying to allocate 8 byte)");
        EXPECT_STREQ(e.source_file(), "MString.cpp");
        EXPECT_GT(e.line(), 0);
    }
    faults::reset();
    EXPECT_STREQ(s.text(), "abc");  // the old text is untouched
}
