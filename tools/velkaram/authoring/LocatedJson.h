#pragma once

#include <cstdint>
#include <unordered_map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkaram {

// A JSON text read with nlohmann-json, plus the line on which each value starts, so
// that a reader can say where in the file a wrong value stands. Paths are written the
// way the messages show them: "scene.layers[0].effects[2].name" ("" is the root).
class LocatedJson {
public:
    // Parses the text; false with `error` (already "line N: reason") for a text that is
    // not JSON. The nesting depth is limited so that no input can exhaust the stack.
    bool parse(const std::string& text, std::string& error);

    const nlohmann::ordered_json& root() const { return root_; }
    // The line of the value at the path; the nearest enclosing value's line for a path
    // that names nothing in the text (a missing key), 1 at worst.
    int line_of(const std::string& path) const;

    static constexpr int kMaxDepth = 200;

private:
    nlohmann::ordered_json root_;
    std::unordered_map<std::string, int> lines_;  // path -> line; looked up, never walked in order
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
