/*
 * Scans JSON text into a tree of JsonNodes that keeps each value's byte extents, each key's
 * extents, and the byte just after the preceding comma or bracket. With these, callers can splice
 * edits into the text without disturbing the rest of it. Strings are decoded into the nodes, while
 * numbers and literals are only measured. set_json_member and append_json_element each rescan the
 * text and find their container with find_json. They then either replace a value's extent or add
 * an item laid out like the last one.
 */
#include "velkaram/JsonText.h"

#include <cstdint>

#include <nlohmann/json.hpp>

namespace velkaram {

namespace {

// Deeper nesting than any description has; a file that goes further is refused
// rather than read on the stack.
constexpr int kMaxDepth = 512;

// Recursive-descent reader over a borrowed string that must outlive it; at_ is the next byte and
// error_ holds the first failure's reason.
class Scanner {
public:
    explicit Scanner(const std::string& t) : t_(t) {}

    // The whole text must be one value with only whitespace around it; for "[1,2] x" the value
    // ends at byte 5, and the reason given is "text after the value at byte 6".
    bool whole(JsonNode& root, std::string& why) {
        space();
        if (!value(root, 0)) return fail_out(why);
        space();
        if (at_ < t_.size()) {
            error_ = "text after the value";
            return fail_out(why);
        }
        return true;
    }

private:
    bool fail_out(std::string& why) {
        why = error_ + " at byte " + std::to_string(at_);
        return false;
    }
    bool fail(const char* what) {
        error_ = what;
        return false;
    }
    void space() {
        while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\n' || t_[at_] == '\r')) ++at_;
    }
    bool value(JsonNode& n, int depth) {
        if (depth > kMaxDepth) return fail("nested too deep");
        if (at_ >= t_.size()) return fail("a value expected");
        n.begin = at_;
        const char c = t_[at_];
        bool ok;
        if (c == '{') ok = object(n, depth);
        else if (c == '[') ok = array(n, depth);
        else if (c == '"') {
            n.kind = JsonNode::Kind::String;
            ok = string(n.text);
        } else ok = scalar();
        n.end = at_;
        return ok;
    }
    bool object(JsonNode& n, int depth) {
        n.kind = JsonNode::Kind::Object;
        ++at_;
        // lead marks the byte right after the opening brace or the last comma, so add_item can
        // copy the whitespace before the last member.
        size_t lead = at_;
        space();
        if (at_ < t_.size() && t_[at_] == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            JsonNode item;
            item.lead = lead;
            // Keys must be strings; the key's extent, quotes included, is kept in key_begin and
            // key_end.
            if (at_ >= t_.size() || t_[at_] != '"') return fail("a member's key expected");
            item.key_begin = at_;
            if (!string(item.key)) return false;
            item.key_end = at_;
            space();
            if (at_ >= t_.size() || t_[at_] != ':') return fail("':' expected");
            ++at_;
            space();
            if (!value(item, depth + 1)) return false;
            n.items.push_back(std::move(item));
            space();
            if (at_ < t_.size() && t_[at_] == ',') {
                // A trailing comma, as in {"a": 1,}, fails on the next pass, where a key is
                // expected.
                lead = ++at_;
                space();
                continue;
            }
            if (at_ < t_.size() && t_[at_] == '}') {
                ++at_;
                return true;
            }
            return fail("',' or '}' expected");
        }
    }
    bool array(JsonNode& n, int depth) {
        n.kind = JsonNode::Kind::Array;
        ++at_;
        size_t lead = at_;
        space();
        if (at_ < t_.size() && t_[at_] == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            JsonNode item;
            item.lead = lead;
            // An array's trailing comma, as in [1,], fails in value(), which finds no scalar at
            // the ']'.
            if (!value(item, depth + 1)) return false;
            n.items.push_back(std::move(item));
            space();
            if (at_ < t_.size() && t_[at_] == ',') {
                lead = ++at_;
                space();
                continue;
            }
            if (at_ < t_.size() && t_[at_] == ']') {
                ++at_;
                return true;
            }
            return fail("',' or ']' expected");
        }
    }
    // Encodes a code point of up to 21 bits in one to four UTF-8 bytes, so U+00E9 becomes 0xC3
    // 0xA9.
    static void utf8(uint32_t cp, std::string& out) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    // Reads exactly four hex digits of either case, advancing past each; with fewer than four
    // bytes left it fails before reading any.
    bool hex4(uint32_t& v) {
        if (at_ + 4 > t_.size()) return fail("a \\u escape cut short");
        v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = t_[at_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') v |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= uint32_t(c - 'A' + 10);
            else return fail("a \\u escape with a digit that is not hex");
        }
        return true;
    }
    bool string(std::string& out) {
        ++at_;  // the opening quote
        out.clear();
        while (at_ < t_.size()) {
            const char c = t_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= t_.size()) break;
            const char e = t_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00 && at_ + 1 < t_.size() && t_[at_] == '\\' && t_[at_ + 1] == 'u') {
                    at_ += 2;
                    uint32_t low = 0;
                    if (!hex4(low)) return false;
                    if (low >= 0xDC00 && low < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    else return fail("a lone surrogate in a \\u escape");
                } else if (cp >= 0xD800 && cp < 0xE000) {
                    return fail("a lone surrogate in a \\u escape");
                }
                utf8(cp, out);
                break;
            }
            default: return fail("an unknown escape in a string");
            }
        }
        return fail("a string without its closing quote");
    }
    // A number, true, false or null: checked by the JSON reader once the whole text is
    // edited; here only its extent matters.
    bool scalar() {
        // Takes the longest run of letters, digits, '-', '+' and '.', so "tru" fails here while
        // "12e" passes.
        const size_t from = at_;
        while (at_ < t_.size()) {
            const char c = t_[at_];
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' ||
                c == '.')
                ++at_;
            else
                break;
        }
        if (at_ == from) return fail("a value expected");
        const std::string word = t_.substr(from, at_ - from);
        if (word == "true" || word == "false" || word == "null") return true;
        if (word[0] == '-' || (word[0] >= '0' && word[0] <= '9')) return true;
        at_ = from;
        return fail("a value expected");
    }

    const std::string& t_;
    size_t at_ = 0;
    std::string error_;
};

// The container at `path`, scanned; null with the reason.
bool locate(const std::string& text, const std::vector<JsonStep>& path, JsonNode::Kind kind, JsonNode& root,
            const JsonNode*& found, std::string& why) {
    // The text is scanned afresh, so `found` points into `root` and is valid only while root lives
    // and the text is not yet edited.
    if (!scan_json(text, root, why)) return false;
    found = find_json(root, path);
    if (!found) {
        why = "no such place in the file";
        return false;
    }
    if (found->kind != kind) {
        why = kind == JsonNode::Kind::Object ? "not an object" : "not an array";
        return false;
    }
    return true;
}

// Adds `item` (a member's or an element's text) to the container `c`, after its last
// item, laid out as that one; into an empty one right after its bracket.
void add_item(std::string& text, const JsonNode& c, const std::string& item) {
    // Into an empty container the item goes right after its opening bracket with no spacing, so []
    // becomes [3].
    if (c.items.empty()) {
        text.insert(c.begin + 1, item);
        return;
    }
    const JsonNode& last = c.items.back();
    const size_t start = c.kind == JsonNode::Kind::Object ? last.key_begin : last.begin;
    // gap is the text from the last item's lead to its start, usually a newline and indent, so [\n
    // 1,\n  2\n] gets ",\n  3" after the 2.
    std::string gap = text.substr(last.lead, start - last.lead);
    // The only item, on the bracket's line: a space, as most writers put one.
    if (gap.find('\n') == std::string::npos && c.items.size() == 1 && gap.empty()) gap = " ";
    text.insert(last.end, "," + gap + item);
}

}  // namespace

// Searches from the end, so of duplicate keys the last is returned; anything but an object has no
// members.
const JsonNode* JsonNode::member(const std::string& k) const {
    if (kind != Kind::Object) return nullptr;
    for (size_t i = items.size(); i-- > 0;)
        if (items[i].key == k) return &items[i];
    return nullptr;
}

bool scan_json(const std::string& text, JsonNode& root, std::string& why) {
    root = JsonNode{};
    return Scanner(text).whole(root, why);
}

// An empty path gives the root; a missing key, a key step on a non-object, or an index past the
// end gives null.
const JsonNode* find_json(const JsonNode& root, const std::vector<JsonStep>& path) {
    const JsonNode* n = &root;
    for (const JsonStep& s : path) {
        if (s.is_key) {
            n = n->member(s.key);
        } else {
            if (n->kind != JsonNode::Kind::Array || s.index >= n->items.size()) return nullptr;
            n = &n->items[s.index];
        }
        if (!n) return nullptr;
    }
    return n;
}

bool set_json_member(std::string& text, const std::vector<JsonStep>& path, const std::string& key,
                     const std::string& value, std::string& why) {
    JsonNode root;
    const JsonNode* object = nullptr;
    if (!locate(text, path, JsonNode::Kind::Object, root, object, why)) return false;
    // Only the value's extent is replaced, so the key, its colon and the whitespace around it stay
    // as they were.
    if (const JsonNode* m = object->member(key)) {
        text.replace(m->begin, m->end - m->begin, value);
        return true;
    }
    // The colon as the last member has it ("key": value, "key" : value, "key":value).
    std::string colon = ": ";
    if (!object->items.empty()) {
        const JsonNode& last = object->items.back();
        // The text from the last key's end to its value's start, such as " : " in "b" : 2, is
        // reused for the new member.
        colon = text.substr(last.key_end, last.begin - last.key_end);
    }
    add_item(text, *object, json_quoted(key) + colon + value);
    return true;
}

bool append_json_element(std::string& text, const std::vector<JsonStep>& path, const std::string& value,
                         std::string& why) {
    JsonNode root;
    const JsonNode* array = nullptr;
    if (!locate(text, path, JsonNode::Kind::Array, root, array, why)) return false;
    add_item(text, *array, value);
    return true;
}

// nlohmann escapes quotes, backslashes and control characters; its dump throws on bytes that are
// not UTF-8, which set_parameter_members catches.
std::string json_quoted(const std::string& s) { return nlohmann::json(s).dump(); }

}  // namespace velkaram
