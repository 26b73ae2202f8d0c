/*
 * Manages a heap string through two helpers: set replaces the text and join appends to it. Both
 * allocate length + 1 bytes via allocate_text, which throws when the length reaches the 32-bit
 * limit or the allocation fails. Every constructor, assignment and append goes through one of
 * them, while moves take the block and leave the source empty with no block.
 */
#include "support/MString.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "support/Alloc.h"
#include "support/RuntimeException.h"

namespace vexcode {

namespace {

char* allocate_text(int64_t length) {
    // The terminator byte must also fit in int32_t, so a length at or above its maximum is refused
    // before the size is computed.
    if (length >= std::numeric_limits<int32_t>::max())
        VX_THROW("Out of memory! (Trying to allocate %d byte)", std::numeric_limits<int32_t>::max());
    char* block = static_cast<char*>(alloc_bytes(size_t(length) + 1));
    if (!block) VX_THROW("Out of memory! (Trying to allocate %d byte)", int32_t(length + 1));
    return block;
}

}  // namespace

MString::MString(const char* text) {
    if (text) set(text, int64_t(std::strlen(text)));
}

MString::MString(const MString& other) { set(other.text_, other.length_); }

MString::MString(MString&& other) noexcept : text_(other.text_), length_(other.length_) {
    other.text_ = nullptr;
    other.length_ = 0;
}

MString::~MString() { free_bytes(text_); }

MString& MString::operator=(const MString& other) {
    if (this != &other) set(other.text_, other.length_);
    return *this;
}

MString& MString::operator=(MString&& other) noexcept {
    if (this != &other) {
        free_bytes(text_);
        text_ = other.text_;
        length_ = other.length_;
        other.text_ = nullptr;
        other.length_ = 0;
    }
    return *this;
}

MString& MString::operator=(const char* text) {
    if (text == text_ && text) return *this;
    set(text, text ? int64_t(std::strlen(text)) : 0);
    return *this;
}

// Replaces the text. A text of the current length reuses the block.
void MString::set(const char* text, int64_t length) {
    if (!text || length == 0) {
        free_bytes(text_);
        text_ = nullptr;
        length_ = 0;
        return;
    }
    // At the same length the bytes are copied in place with memmove, which allows overlap; the
    // terminator at length_ already stands.
    if (text_ && length == length_) {
        std::memmove(text_, text, size_t(length));
        return;
    }
    char* block = allocate_text(length);
    std::memcpy(block, text, size_t(length));
    block[length] = 0;
    // The old block is freed only after the new one is filled, so text may point into it.
    free_bytes(text_);
    text_ = block;
    length_ = int32_t(length);
}

// Builds the joined text in a new block and frees the old one.
void MString::join(const char* text, int64_t length) {
    if (length <= 0) return;
    int64_t total = int64_t(length_) + length;
    char* block = allocate_text(total);
    if (length_) std::memcpy(block, text_, size_t(length_));
    std::memcpy(block + length_, text, size_t(length));
    block[total] = 0;
    free_bytes(text_);
    text_ = block;
    length_ = int32_t(total);
}

MString& MString::append(const MString& other) {
    if (&other == this) {
        MString copy(other);
        join(copy.text_, copy.length_);
    } else {
        join(other.text_, other.length_);
    }
    return *this;
}

MString& MString::append(const char* text) {
    if (text) join(text, int64_t(std::strlen(text)));
    return *this;
}

MString& MString::append(char c) {
    join(&c, 1);
    return *this;
}

MString& MString::append_format(const char* format, ...) {
    if (!format) return *this;
    char scratch[512];
    va_list args;
    va_start(args, format);
    // vsnprintf stops at 511 characters plus the terminator, so longer output is cut short.
    std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    return append(scratch);
}

MString MString::left(int32_t n) const {
    if (n < 0) n = 0;
    if (n > length_) n = length_;
    MString part;
    // When n is 0, set gives the empty string, so left(0) holds no block.
    part.set(text_, n);
    return part;
}

MString MString::right(int32_t n) const {
    if (n < 0) n = 0;
    if (n > length_) n = length_;
    MString part;
    // For "hello" and n = 3 the copy starts at offset 2, giving "llo".
    if (n) part.set(text_ + (length_ - n), n);
    return part;
}

bool MString::operator==(const MString& other) const {
    // Empty strings hold no block, so memcmp is skipped at length 0.
    return length_ == other.length_ && (length_ == 0 || std::memcmp(text_, other.text_, size_t(length_)) == 0);
}

int MString::compare_nocase(const char* text) const {
    if (!text) return -1;
    // text() turns the empty string into "", so strcasecmp never receives null.
    return strcasecmp(this->text(), text);
}

}  // namespace vexcode
