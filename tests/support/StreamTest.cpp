/*
 * Tests the memory and file input and output streams and the readByte, readWord, writeByte and
 * writeWord helpers. A memory stream refuses a read or skip that would pass its end, without
 * moving. File streams return short counts at the end, and -1 with no file or on an error. The
 * helpers turn any shortfall into a RuntimeException, whose message thrown_message returns, and
 * TightOutput caps the total bytes it accepts so that writes come up short.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "helpers/TempDir.h"
#include "support/Alloc.h"
#include "support/FileInputStream.h"
#include "support/FileOutputStream.h"
#include "support/MemoryInputStream.h"
#include "support/MemoryOutputStream.h"
#include "support/OwningMemoryInputStream.h"
#include "support/RuntimeException.h"

using namespace vexcode;
using testing_helpers::TempDir;

namespace {

// Returns the message of a RuntimeException, or a marker text when f returns normally. Other
// exception types pass through.
std::string thrown_message(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeException& e) {
        return e.message();
    }
    return "(nothing thrown)";
}

// An output that accepts at most `room` bytes in all.
class TightOutput : public OutputStream {
public:
    explicit TightOutput(int room) : room_(room) {}
    int32_t write(const void*, int32_t n) override {
        // Accepts the smaller of n and the room left, so with room 3 a word and then a byte fit,
        // and the next byte gets 0.
        int32_t w = n < room_ ? n : room_;
        room_ -= w;
        return w;
    }
    void close() override {}

private:
    int room_;
};

}  // namespace

TEST(MemoryInputStream, ReadsPastTheEndDeliverNothing) {
    const char data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    MemoryInputStream in(data, 10);
    char out[11] = {};
    // Asking for 11 of 10 bytes reads nothing and leaves the position at 0. The same rule makes
    // skip(2) at position 9 return -1 and keep the position.
    EXPECT_EQ(in.read(out, 11), -1);
    EXPECT_EQ(in.position(), 0);
    EXPECT_EQ(in.read(out, 10), 10);
    EXPECT_EQ(out[9], 10);
    EXPECT_EQ(thrown_message([&] { readByte(in); }), "Stream read error!");
    EXPECT_TRUE(in.rewind());
    EXPECT_EQ(in.skip(9), 9);
    EXPECT_EQ(in.skip(2), -1);
    EXPECT_EQ(in.position(), 9);
    EXPECT_EQ(readByte(in), 10);
    EXPECT_EQ(in.size(), 10);
    EXPECT_EQ(in.read(out, -1), -1);
}

TEST(MemoryInputStream, WordsAreLittleEndian) {
    const uint8_t data[3] = {0x34, 0x12, 0xFF};
    MemoryInputStream in(data, 3);
    // 0x34 then 0x12 read as 0x1234, low byte first. The one byte left is too few for another
    // word.
    EXPECT_EQ(readWord(in), 0x1234);
    EXPECT_EQ(thrown_message([&] { readWord(in); }), "Stream read error!");
}

TEST(OwningMemoryInputStream, FreesItsBlock) {
    // The sanitizer build reports a leak or a double free here if ownership is wrong.
    auto* block = static_cast<uint8_t*>(alloc_bytes(4));
    block[0] = 7;
    {
        // The stream is handed a block from alloc_bytes and frees it when it leaves the scope.
        OwningMemoryInputStream in(block, 4);
        EXPECT_EQ(readByte(in), 7);
    }
}

TEST(FileInputStream, ShortCountsAtTheEndAndMinusOneWithoutAFile) {
    TempDir dir;
    std::string path = dir.write("f.bin", std::string("\x01\x02\x03\x04\x05", 5));
    FileInputStream in(std::fopen(path.c_str(), "rb"));
    EXPECT_EQ(in.size(), 5);
    char buf[8] = {};
    EXPECT_EQ(in.skip(1), 1);
    EXPECT_EQ(in.read(buf, 8), 4);  // a short count at the end, not -1
    EXPECT_EQ(buf[0], 2);
    // At the end a read gives 0, not -1.
    EXPECT_EQ(in.read(buf, 1), 0);
    EXPECT_TRUE(in.rewind());
    EXPECT_EQ(readWord(in), 0x0201);
    EXPECT_EQ(in.size(), 5);  // measuring keeps the position
    EXPECT_EQ(readByte(in), 3);

    FileInputStream none;
    EXPECT_EQ(none.read(buf, 1), -1);
    EXPECT_EQ(none.skip(1), -1);
    EXPECT_FALSE(none.rewind());
    EXPECT_EQ(none.size(), -1);
}

TEST(FileInputStream, ErrorIndicatorMakesAReadFail) {
    TempDir dir;
    std::string path = dir.write("w.bin", "abc");
    // A file opened only for writing sets its error indicator on a read.
    FileInputStream in(std::fopen(path.c_str(), "ab"));
    char buf[4];
    // The read fails outright and gives -1 rather than a short count.
    EXPECT_EQ(in.read(buf, 3), -1);
}

TEST(OutputStreams, HelpersThrowOnShortWrites) {
    TightOutput tight(3);
    writeWord(tight, 0x1234);
    writeByte(tight, 1);
    EXPECT_EQ(thrown_message([&] { writeByte(tight, 2); }), "Stream write error!");
    TightOutput one(1);
    // A writer with room for one byte takes only half of a word, which is also a write error.
    EXPECT_EQ(thrown_message([&] { writeWord(one, 2); }), "Stream write error!");

    MemoryOutputStream mem;
    writeWord(mem, 0xABCD);
    writeByte(mem, 0x01);
    ASSERT_EQ(mem.length(), 3);
    // writeWord writes the low byte first, CD then AB.
    EXPECT_EQ(mem.data()[0], 0xCD);
    EXPECT_EQ(mem.data()[1], 0xAB);

    TempDir dir;
    std::string path = dir.file("out.bin");
    {
        FileOutputStream out(std::fopen(path.c_str(), "wb"));
        // 0x4241 written low byte first gives A then B. The file reads ABC only after out leaves
        // the scope.
        writeWord(out, 0x4241);
        EXPECT_EQ(out.write("C", 1), 1);
    }
    EXPECT_EQ(testing_helpers::read_file(path), "ABC");
}
