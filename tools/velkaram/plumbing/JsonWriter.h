#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkaram {

// Builds the tool's JSON text. Containers are written one member per line, indented
// by two spaces per level, unless opened compact: a compact container and everything
// inside it stay on one line ({"a": 1, "b": [2, 3]}). Keys come out in the order they
// are written, which is what keeps a documented format stable. The caller keeps the
// structure sound (a key before every value inside an object, none inside an array).
class JsonWriter {
public:
    void begin_object(bool compact = false);
    void end_object();
    void begin_array(bool compact = false);
    void end_array();
    // The name of the next value inside an object.
    JsonWriter& key(std::string_view name);

    void string(std::string_view text);
    void integer(int64_t value);
    // Non-finite values are written as the strings "NaN", "Infinity", "-Infinity".
    void number(float value);
    void number(double value);
    void boolean(bool value);
    void null();

    // The text so far; a finished document ends with a line end.
    const std::string& text() const { return out_; }

    // A JSON string literal of bytes that should be UTF-8: quotes, backslashes, control
    // characters and DEL are escaped, and a byte that is not part of a valid UTF-8
    // sequence is taken as the Latin-1 character of that value (\u00XX), so the result
    // is valid UTF-8 and JSON whatever the input held.
    static std::string quote(std::string_view text);
    // The shortest decimal text that reads back as exactly this float ("0.1", "2048",
    // "1e-07"); non-finite values give NaN, Infinity or -Infinity, unquoted.
    static std::string float_text(float value);

private:
    struct Frame {
        bool compact;
        bool array;
        int count;
    };
    void before_value();
    void open(char bracket, bool compact, bool array);
    void close(char bracket);

    std::string out_;
    std::vector<Frame> frames_;
    std::string pending_key_;
    bool has_key_ = false;
};

}  // namespace velkaram
