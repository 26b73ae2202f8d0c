#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velkaram {

// A JSON text's values with their byte spans, so that a program can change one member
// of a file the user wrote and leave every other byte (layout, key order) as it was.
struct JsonNode {
    enum class Kind { Object, Array, String, Other };
    Kind kind = Kind::Other;
    size_t begin = 0, end = 0;  // the value's bytes, [begin, end)
    // An object's members or an array's elements, in the order of the text.
    std::vector<JsonNode> items;
    // As an item: where the space before it starts (just after the '{', '[' or ','),
    // and for a member its key, decoded, and the span of its quoted key.
    size_t lead = 0;
    std::string key;
    size_t key_begin = 0, key_end = 0;
    // A string, decoded.
    std::string text;

    // The member named `k`; the last one when the key repeats, as readers keep the last.
    const JsonNode* member(const std::string& k) const;
};

// Reads a whole JSON text (RFC 8259; no comments): false with the reason and the byte
// where it is.
bool scan_json(const std::string& text, JsonNode& root, std::string& why);

// A step from a value into one of its parts: a member by key, or an array's element.
struct JsonStep {
    std::string key;
    size_t index = 0;
    bool is_key = true;
    static JsonStep member(std::string k) { return {std::move(k), 0, true}; }
    static JsonStep at(size_t i) { return {std::string(), i, false}; }
};
const JsonNode* find_json(const JsonNode& root, const std::vector<JsonStep>& path);

// Sets the member `key` of the object at `path` to `value` (a JSON text): the value of
// the member there is replaced (the last, when the key repeats); otherwise a member is
// added after the last one, laid out as that one is (its line's indent, the space
// around its colon). No other byte changes. False with the reason, `text` unchanged.
bool set_json_member(std::string& text, const std::vector<JsonStep>& path, const std::string& key,
                     const std::string& value, std::string& why);
// Adds `value` (a JSON text) after the last element of the array at `path`, laid out as
// that element is. False with the reason, `text` unchanged.
bool append_json_element(std::string& text, const std::vector<JsonStep>& path, const std::string& value,
                         std::string& why);

// `s` as a JSON string.
std::string json_quoted(const std::string& s);

}  // namespace velkaram
