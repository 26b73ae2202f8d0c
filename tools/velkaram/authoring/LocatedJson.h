#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkaram/JsonTree.h"

namespace velkaram {

// A JSON text read into a JsonValue tree (simdjson; nlohmann-json for what that does
// not take, and for saying what is wrong with a text), and the line on which a value starts, so that a
// reader can say where in the file a wrong value stands. Paths are written the way the
// messages show them: "scene.layers[0].effects[2].name" ("" is the root).
// Only a message reads a line, so lines are not recorded while parsing: line_of reads
// the text again up to what it names. The text given to parse must therefore stay
// unchanged while line_of may be asked.
class LocatedJson {
public:
    // Parses the text; false with `error` (already "line N: reason") for a text that is
    // not JSON. The nesting depth is limited so that no input can exhaust the stack.
    bool parse(const std::string& text, std::string& error);

    const JsonValue& root() const { return tree_.root(); }
    // Frees the values (root() is null after); line_of still answers.
    void forget_values() { tree_.clear(); }
    // The line of the value at the path; the nearest enclosing value's line for a path
    // that names nothing in the text (a missing key), 1 at worst.
    int line_of(const std::string& path) const;

    static constexpr int kMaxDepth = 200;

private:
    JsonTree tree_;
    const std::string* text_ = nullptr;  // what parse read; line_of reads it again
};

// Path helpers: "a" + key, "a" + index.
std::string path_key(const std::string& path, const std::string& key);
std::string path_index(const std::string& path, size_t index);

// Base64 (RFC 4648, with padding) for the chunks a description carries inline.
std::string base64_encode(const std::vector<uint8_t>& bytes);
// False for text that is not canonical base64.
bool base64_decode(const std::string& text, std::vector<uint8_t>& out);

// Whether the bytes are valid UTF-8 (JSON strings must be).
bool is_utf8(const std::string& text);

}  // namespace velkaram
