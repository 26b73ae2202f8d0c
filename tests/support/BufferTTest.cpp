/*
 * Pins down the growth, reserve, copy, text and out-of-memory behaviour of BufferT through its
 * public calls. Capacities are checked as exact numbers. Counted tracks how many elements are
 * alive, which shows that construction covers the whole reserved block. faults::fail_after(0)
 * makes allocation fail so the thrown messages, and the state left after a failure, can be
 * checked, and faults::reset brings back normal allocation.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/BufferT.h"

using vexcode::BufferT;
using vexcode::RuntimeException;
namespace faults = vexcode::alloc_faults;

namespace {

// Counts live instances in every constructor and in the destructor, so live equals the number of
// elements built and not yet destroyed.
struct Counted {
    static int live;
    int value = 0;
    Counted() { ++live; }
    Counted(const Counted& o) : value(o.value) { ++live; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --live; }
};
int Counted::live = 0;

// Records the capacity after each single append, so caps[i] is the capacity once the count is i +
// 1.
std::vector<int> capacities_after_single_appends(int n) {
    BufferT<int> b;
    std::vector<int> caps;
    for (int i = 0; i < n; ++i) {
        b.append(i);
        caps.push_back(b.capacity());
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(b[i], i);
    return caps;
}

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeException& e) {
        return e.message();
    }
    return "(nothing thrown)";
}

}  // namespace

// Each growth gives twice the old capacity plus 4. Capacity 0 becomes 4, and 4 becomes 12 when the
// fifth element arrives (caps[4]). After that come 28, 60 and 124, each on the append that first
// overflows.
TEST(BufferT, SingleAppendsGrowByTheDoublingRule) {
    auto caps = capacities_after_single_appends(61);
    EXPECT_EQ(caps[0], 4);
    EXPECT_EQ(caps[4], 12);
    EXPECT_EQ(caps[12], 28);
    EXPECT_EQ(caps[28], 60);
    EXPECT_EQ(caps[60], 124);
}

// From capacity 4 and count 4, a run of 3 needs 7. That is below twice the capacity (8), so the
// doubling rule gives 12. Runs of 4, 5 and 20 need 8, 9 and 24, which are at least 8, so the
// capacity becomes exactly that. An empty run leaves 4.
TEST(BufferT, RunAppendsGrowToTheRoundedOrExactSize) {
    struct Case {
        int append;
        int expected_capacity;
    } cases[] = {{3, 12}, {4, 8}, {5, 9}, {20, 24}, {0, 4}};
    for (const Case& c : cases) {
        BufferT<int> b;
        for (int i = 0; i < 4; ++i) b.append(i);
        ASSERT_EQ(b.capacity(), 4);
        std::vector<int> run(c.append, 7);
        b.append(run.data(), c.append);
        EXPECT_EQ(b.capacity(), c.expected_capacity) << "appending " << c.append;
        EXPECT_EQ(b.count(), 4 + c.append);
        EXPECT_EQ(b[3], 3);
    }
    BufferT<int> copies;
    copies.append(5, 9);
    EXPECT_EQ(copies.capacity(), 5);  // count + n above twice the capacity 0: exact
    EXPECT_EQ(copies[4], 9);
}

// reserve sets the capacity exactly. Shrinking drops the elements past it, here 10 down to 3,
// while growing keeps the count, and reserve(0) leaves no block.
TEST(BufferT, ReserveIsExactAndCutsTheCount) {
    BufferT<int> b;
    for (int i = 0; i < 10; ++i) b.append(i);
    b.reserve(3);
    EXPECT_EQ(b.capacity(), 3);
    EXPECT_EQ(b.count(), 3);
    EXPECT_EQ(b[2], 2);
    b.reserve(100);
    EXPECT_EQ(b.capacity(), 100);
    EXPECT_EQ(b.count(), 3);
    b.reserve(0);
    EXPECT_EQ(b.capacity(), 0);
    EXPECT_EQ(b.data(), nullptr);
}

// reserve(10) constructs all 10 slots, not only counted ones. The assigned copy is built for the
// count alone, so it holds one element, and every element is destroyed once both buffers leave the
// scope.
TEST(BufferT, ElementsAreConstructedOverTheWholeBlockAndDestroyed) {
    Counted::live = 0;
    {
        BufferT<Counted> b;
        b.reserve(10);
        EXPECT_EQ(Counted::live, 10);
        Counted c;
        c.value = 5;
        b.append(c);
        BufferT<Counted> copy;
        copy = b;
        EXPECT_EQ(copy.capacity(), 1);  // remade with exactly the count
        EXPECT_EQ(copy[0].value, 5);
    }
    EXPECT_EQ(Counted::live, 0);
}

// b's block of 3 already fits a's 3 elements, so the assignment writes into that block.
// Self-assignment keeps the 3 elements, and assigning an empty buffer leaves capacity 0.
TEST(BufferT, AssignmentKeepsABlockOfTheRightSizeAndHandlesSelf) {
    BufferT<int> a, b;
    for (int i = 0; i < 3; ++i) a.append(i);
    b.reserve(3);
    int* block = b.data();
    b = a;
    EXPECT_EQ(b.data(), block);  // count equals capacity: block reused
    EXPECT_EQ(b[2], 2);
    b = b;
    EXPECT_EQ(b.count(), 3);
    BufferT<int> empty;
    b = empty;
    EXPECT_EQ(b.capacity(), 0);
    EXPECT_EQ(b.count(), 0);
}

// text adds a terminator only when the last element is not one already, so the count goes from 3
// to 4 on the first call and stays 4 on the second. An empty buffer still reads as empty text.
TEST(BufferT, CharacterBufferReadsAsTerminatedText) {
    BufferT<char> b;
    EXPECT_STREQ(b.text(), "");
    b.append("abc", 3);
    EXPECT_STREQ(b.text(), "abc");
    EXPECT_EQ(b.count(), 4);  // the terminator was appended once
    EXPECT_STREQ(b.text(), "abc");
    EXPECT_EQ(b.count(), 4);
}

// Each message names the call and its size. A failed copy reports the item count, and a first
// single append reports the reserve(4) that the doubling rule asked for.
TEST(BufferT, OutOfMemoryThrowsTheExactMessages) {
    EXPECT_EQ(message_of([] {
                  BufferT<int> b;
                  faults::fail_after(0);
                  b.reserve(40);
              }),
              "BufferT<>::reserve(40) Out of memory!");
    EXPECT_EQ(message_of([] {
                  BufferT<int> a;
                  a.append(3, 1);
                  BufferT<int> b;
                  faults::fail_after(0);
                  b = a;
              }),
              "BufferT<>::operator=(const BufferT<> &) (3 items) Out of memory!");
    EXPECT_EQ(message_of([] {
                  BufferT<int> b;
                  faults::fail_after(0);
                  b.append(1);
              }),
              "BufferT<>::reserve(4) Out of memory!");
    // Clears the injected fault so the next case reaches the real allocator.
    faults::reset();
    // A real allocation far beyond any address space fails the same way.
    struct Huge {
        char bytes[1 << 20];
    };
    EXPECT_EQ(message_of([] {
                  BufferT<Huge> b;
                  // 1 << 30 elements of 1 << 20 bytes each is 2^50 bytes. The message carries the
                  // element count, 1073741824, not the byte count.
                  b.reserve(1 << 30);
              }),
              "BufferT<>::reserve(1073741824) Out of memory!");
}

// A failed growth from capacity 4 keeps the four elements and the count, so after reset the same
// append succeeds.
TEST(BufferT, AFailedGrowthLeavesAUsableBuffer) {
    BufferT<int> b;
    for (int i = 0; i < 4; ++i) b.append(i);
    faults::fail_after(0);
    EXPECT_THROW(b.append(4), RuntimeException);
    faults::reset();
    EXPECT_EQ(b.count(), 4);
    EXPECT_EQ(b[3], 3);
    b.append(4);
    EXPECT_EQ(b.count(), 5);
}
