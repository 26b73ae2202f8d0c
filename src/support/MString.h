#pragma once

#include <cstdint>

namespace vexcode {

// A heap string. The text block holds exactly length + 1 bytes; the empty string
// holds no block and reads as "". Out of memory throws a RuntimeException.
class MString {
public:
    MString() = default;
    MString(const char* text);  // null or "" gives the empty string
    MString(const MString& other);
    MString(MString&& other) noexcept;
    ~MString();

    MString& operator=(const MString& other);
    MString& operator=(MString&& other) noexcept;
    MString& operator=(const char* text);

    MString& operator+=(const MString& other) { return append(other); }
    MString& operator+=(const char* text) { return append(text); }
    MString& operator+=(char c) { return append(c); }
    MString& append(const MString& other);
    MString& append(const char* text);  // null appends nothing
    MString& append(char c);
    // Formats into at most 511 characters and appends; a null format appends nothing.
    MString& append_format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The first / last n characters, n clamped to 0 ... length.
    MString left(int32_t n) const;
    MString right(int32_t n) const;

    // Same length and bytes; case matters.
    bool operator==(const MString& other) const;
    bool operator!=(const MString& other) const { return !(*this == other); }
    // The platform's case-insensitive comparison; a null text compares as -1.
    int compare_nocase(const char* text) const;

    const char* text() const { return text_ ? text_ : ""; }
    int32_t length() const { return length_; }
    bool empty() const { return length_ == 0; }
    // True when a block is held (never for the empty string).
    bool has_block() const { return text_ != nullptr; }

private:
    void set(const char* text, int64_t length);
    void join(const char* text, int64_t length);

    char* text_ = nullptr;
    int32_t length_ = 0;
};

}  // namespace vexcode
