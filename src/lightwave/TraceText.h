#pragma once

#include <cstdint>
#include <string>

namespace importlw {

// A growing text that the readers write their trace into, one indented line at a
// time. Lines end with the text's own terminator ("\n" unless set otherwise).
class TraceText {
public:
    explicit TraceText(const char* terminator = "\n") : terminator_(terminator ? terminator : "") {}

    // Appends one line indented by two spaces per depth (formatted into at most 511
    // characters) and the terminator.
    void line(int depth, const char* format, ...) __attribute__((format(printf, 3, 4)));

    const char* text() const { return text_.c_str(); }
    int32_t length() const { return int32_t(text_.size()); }
    const char* terminator() const { return terminator_.c_str(); }
    void clear() { text_.clear(); }

private:
    std::string text_;
    std::string terminator_;
};

}  // namespace importlw
