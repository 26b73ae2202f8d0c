/*
 * Builds read-only JsonValue trees from JSON text with simdjson, or copies them from nlohmann
 * ordered_json, keeping all values and string bytes in large blocks owned by the JsonTree. parse
 * refuses any text that might hold -0, parses the rest with simdjson's DOM parser, and has
 * JsonFiller copy each element into JsonValues. The filler refuses duplicate keys and counts that
 * do not fit in 32 bits; after a refusal the tree is empty and the caller falls back to nlohmann,
 * whose result assign copies in. An object's children alternate key and value, so lookups and
 * iterators start one past a key and step by two. json_top_level_string reads one top-level key
 * with simdjson's on-demand parser and builds no tree.
 */
#include "velkaram/JsonTree.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace velkaram {

namespace {

// Keys of one object, to refuse a key given twice (nlohmann keeps the first place and
// the last value; the slow path does exactly that).
bool has_duplicate_keys(const JsonValue* members, size_t count) {
    // The keys of member i sit at even index 2i of an array of 2*count values.
    auto key = [members](size_t i) { return members[2 * i].text(); };
    // Up to 16 keys are compared pairwise, at most 120 comparisons with no hashing. Larger objects
    // use a set of views into the tree's blocks.
    if (count <= 16) {
        for (size_t i = 1; i < count; ++i)
            for (size_t j = 0; j < i; ++j)
                if (key(i) == key(j)) return true;
        return false;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (!seen.insert(key(i)).second) return true;
    return false;
}

// Whether the text may hold the number -0, which nlohmann reads as a signed whole
// number and simdjson as an unsigned one (a string holding "-0" answers yes too, and
// costs only the slower reading).
bool may_hold_minus_zero(const std::string& text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    // Each "-" directly followed by "0" counts unless the next character is ".", "e" or "E". So
    // "-0.5" and "-0e3" pass, while "-0", "-0]" and "-01" are refused. The end of the text is
    // treated as a blank, so a trailing "-0" is caught.
    while ((p = static_cast<const char*>(std::memchr(p, '-', size_t(end - p))))) {
        ++p;
        if (p < end && *p == '0') {
            const char next = p + 1 < end ? p[1] : ' ';
            if (next != '.' && next != 'e' && next != 'E') return true;
        }
    }
    return false;
}

}  // namespace

void JsonValue::wrong(const char* wanted) const {
    throw std::domain_error(std::string("JSON value is not ") + wanted);
}

JsonValue::const_iterator JsonValue::begin() const {
    // For an object, iteration starts at children_+1, the first value, and steps by 2, so keys are
    // skipped. With 3 members the values are at +1, +3 and +5, and end() is +7.
    if (is_object()) return const_iterator(children_ + 1, 2);
    if (is_array()) return const_iterator(children_, 1);
    return end();
}

JsonValue::const_iterator JsonValue::end() const {
    if (is_object()) return const_iterator(children_ + 1 + 2 * size_t(count_), 2);
    if (is_array()) return const_iterator(children_ + count_, 1);
    // A primitive's begin() is its end(): one past the value itself. A loop over a number or
    // string therefore runs zero times.
    return const_iterator(this + 1, 1);
}

JsonValue::const_iterator JsonValue::find(std::string_view key) const {
    if (!is_object()) return end();
    // Linear scan in text order, so the first match wins.
    for (size_t i = 0; i < count_; ++i)
        if (children_[2 * i].text() == key) return const_iterator(children_ + 2 * i + 1, 2);
    return end();
}

const JsonValue& JsonValue::operator[](std::string_view key) const {
    // Function-local static, so the null returned for a missing key or a non-object outlives any
    // tree.
    static const JsonValue null;
    const const_iterator it = find(key);
    return it == end() ? null : *it;
}

nlohmann::ordered_json JsonValue::to_nlohmann() const {
    switch (type_) {
        case value_t::object: {
            // ordered_json keeps insertion order, so the copy keeps the text's member order.
            nlohmann::ordered_json o = nlohmann::ordered_json::object();
            for (size_t i = 0; i < count_; ++i)
                o.emplace(std::string(children_[2 * i].text()), children_[2 * i + 1].to_nlohmann());
            return o;
        }
        case value_t::array: {
            nlohmann::ordered_json a = nlohmann::ordered_json::array();
            for (size_t i = 0; i < count_; ++i) a.push_back(children_[i].to_nlohmann());
            return a;
        }
        case value_t::string: return std::string(text());
        case value_t::boolean: return b_;
        case value_t::number_integer: return i_;
        case value_t::number_unsigned: return u_;
        case value_t::number_float: return d_;
        default: return nullptr;
    }
}

// Values and characters in blocks that never move, so that a value's address (and the
// reader's pointers to it) holds for the tree's life.
struct JsonTree::Blocks {
    // A block holds 65536 values; a character block holds 1 MiB.
    static constexpr size_t kValues = 1 << 16;
    static constexpr size_t kChars = 1 << 20;
    std::vector<std::unique_ptr<JsonValue[]>> values;
    std::vector<std::unique_ptr<char[]>> chars;
    JsonValue* value_at = nullptr;
    size_t values_left = 0;
    char* char_at = nullptr;
    size_t chars_left = 0;

    JsonValue* take_values(size_t n) {
        if (n == 0) return nullptr;
        if (n > values_left) {
            // A request larger than a block gets a block of its own size. Whatever was left in the
            // current block is abandoned, never reused: with 10 values left and 20 wanted, a new
            // 65536-value block is made and the 10 stay unused.
            const size_t size = std::max(n, kValues);
            values.emplace_back(new JsonValue[size]);
            value_at = values.back().get();
            values_left = size;
        }
        JsonValue* v = value_at;
        value_at += n;
        values_left -= n;
        return v;
    }
    const char* keep(std::string_view s) {
        // An empty string points at a literal and uses no block space; its count_ of 0 keeps
        // text() empty. Stored bytes are not NUL-terminated.
        if (s.empty()) return "";
        if (s.size() > chars_left) {
            const size_t size = std::max(s.size(), kChars);
            chars.emplace_back(new char[size]);
            char_at = chars.back().get();
            chars_left = size;
        }
        char* c = char_at;
        std::memcpy(c, s.data(), s.size());
        char_at += s.size();
        chars_left -= s.size();
        return c;
    }
};

JsonTree::JsonTree() : blocks_(std::make_unique<Blocks>()) {}
JsonTree::~JsonTree() = default;
// Moving transfers the Blocks pointer, so values keep their addresses in the new owner.
JsonTree::JsonTree(JsonTree&&) noexcept = default;
JsonTree& JsonTree::operator=(JsonTree&&) noexcept = default;

void JsonTree::clear() {
    root_ = JsonValue();
    // A fresh Blocks frees every earlier value, so references taken from root() before clear() no
    // longer point into the tree.
    blocks_ = std::make_unique<Blocks>();
}

namespace {

// simdjson's counts stop at 0xFFFFFF; a larger container is counted by walking it.
template <typename Container>
size_t count_of(const Container& c) {
    // simdjson's size() stops at 0xFFFFFF, so a count at that value is confirmed by iterating.
    size_t n = c.size();
    if (n < 0xFFFFFF) return n;
    n = 0;
    for (auto it = c.begin(); it != c.end(); ++it) ++n;
    return n;
}

}  // namespace

struct JsonFiller {
    static bool string(JsonTree::Blocks& b, JsonValue& out, std::string_view s) {
        // count_ is 32 bits, so a longer string is refused and parse falls back to nlohmann.
        if (s.size() > UINT32_MAX) return false;
        out.type_ = JsonValue::value_t::string;
        out.count_ = uint32_t(s.size());
        out.chars_ = b.keep(s);
        return true;
    }

    static bool from_simdjson(JsonTree::Blocks& b, JsonValue& out, simdjson::dom::element e) {
        using T = simdjson::dom::element_type;
        switch (e.type()) {
            case T::ARRAY: {
                const simdjson::dom::array a = e.get_array().value_unsafe();
                const size_t n = count_of(a);
                if (n > UINT32_MAX) return false;
                // All n children are reserved before recursing. Nested containers take their space
                // afterwards, so this array's elements stay contiguous for operator[].
                JsonValue* children = b.take_values(n);
                size_t i = 0;
                for (simdjson::dom::element c : a)
                    if (!from_simdjson(b, children[i++], c)) return false;
                out.type_ = JsonValue::value_t::array;
                out.count_ = uint32_t(n);
                out.children_ = children;
                return true;
            }
            case T::OBJECT: {
                const simdjson::dom::object o = e.get_object().value_unsafe();
                const size_t n = count_of(o);
                // Limits n to half of UINT32_MAX so that the 2n values for keys and members still
                // fit in 32 bits.
                if (n > UINT32_MAX / 2) return false;
                JsonValue* children = b.take_values(2 * n);
                size_t i = 0;
                for (simdjson::dom::key_value_pair member : o) {
                    if (!string(b, children[i], member.key) || !from_simdjson(b, children[i + 1], member.value))
                        return false;
                    i += 2;
                }
                // Runs after filling, because the keys compared are the copies already stored in
                // the blocks.
                if (has_duplicate_keys(children, n)) return false;
                out.type_ = JsonValue::value_t::object;
                out.count_ = uint32_t(n);
                out.children_ = children;
                return true;
            }
            case T::STRING: return string(b, out, e.get_string().value_unsafe());
            case T::INT64: {
                // Only a minus makes nlohmann's number signed (-0 is kept from here).
                const int64_t v = e.get_int64().value_unsafe();
                // simdjson gives INT64 for any whole number that fits, even a non-negative one.
                // Such a number is marked unsigned, as nlohmann does; i_ and u_ share storage, so
                // 5 reads back as u_ 5.
                out.type_ = v < 0 ? JsonValue::value_t::number_integer : JsonValue::value_t::number_unsigned;
                out.i_ = v;
                return true;
            }
            case T::UINT64:
                out.type_ = JsonValue::value_t::number_unsigned;
                out.u_ = e.get_uint64().value_unsafe();
                return true;
            case T::DOUBLE:
                out.type_ = JsonValue::value_t::number_float;
                out.d_ = e.get_double().value_unsafe();
                return true;
            case T::BOOL:
                out.type_ = JsonValue::value_t::boolean;
                out.b_ = e.get_bool().value_unsafe();
                return true;
            case T::NULL_VALUE: out = JsonValue(); return true;
        }
        // Refuses any element type not handled above.
        return false;
    }

    static void from_nlohmann(JsonTree::Blocks& b, JsonValue& out, const nlohmann::ordered_json& v) {
        using V = nlohmann::ordered_json::value_t;
        switch (v.type()) {
            case V::object: {
                // Unlike the simdjson path, sizes and duplicate keys are not checked here.
                JsonValue* children = b.take_values(2 * v.size());
                size_t i = 0;
                for (const auto& [key, value] : v.items()) {
                    string(b, children[i], key);
                    from_nlohmann(b, children[i + 1], value);
                    i += 2;
                }
                out.type_ = JsonValue::value_t::object;
                out.count_ = uint32_t(v.size());
                out.children_ = children;
                return;
            }
            case V::array: {
                JsonValue* children = b.take_values(v.size());
                for (size_t i = 0; i < v.size(); ++i) from_nlohmann(b, children[i], v[i]);
                out.type_ = JsonValue::value_t::array;
                out.count_ = uint32_t(v.size());
                out.children_ = children;
                return;
            }
            case V::string: string(b, out, v.get_ref<const std::string&>()); return;
            case V::boolean:
                out.type_ = JsonValue::value_t::boolean;
                out.b_ = v.get<bool>();
                return;
            case V::number_integer:
                out.type_ = JsonValue::value_t::number_integer;
                out.i_ = v.get<int64_t>();
                return;
            case V::number_unsigned:
                out.type_ = JsonValue::value_t::number_unsigned;
                out.u_ = v.get<uint64_t>();
                return;
            case V::number_float:
                out.type_ = JsonValue::value_t::number_float;
                out.d_ = v.get<double>();
                return;
            default: out = JsonValue(); return;
        }
    }
};

// In-place reading relies on kJsonPadding bytes of room, which must cover what simdjson reads past
// the end.
static_assert(kJsonPadding >= simdjson::SIMDJSON_PADDING);

bool JsonTree::parse(const std::string& text) {
    clear();
    // Checked before parsing: nlohmann reads -0 as signed and simdjson as unsigned, so the tree
    // could differ from the fallback's.
    if (may_hold_minus_zero(text)) return false;
    simdjson::dom::parser parser;
    // Where the string has room past its end simdjson reads it in place; else a copy.
    const bool padded = text.capacity() >= text.size() + kJsonPadding;
    simdjson::dom::element root;
    // The third argument asks simdjson to copy into its own padded buffer only when the string's
    // capacity lacks the room.
    if (parser.parse(text.data(), text.size(), !padded).get(root) != simdjson::SUCCESS) return false;
    if (!JsonFiller::from_simdjson(*blocks_, root_, root)) {
        clear();
        return false;
    }
    return true;
}

void JsonTree::assign(const nlohmann::ordered_json& value) {
    clear();
    JsonFiller::from_nlohmann(*blocks_, root_, value);
}

bool json_top_level_string(const std::string& text, std::string_view key, std::string& out) {
    simdjson::ondemand::parser parser;
    simdjson::padded_string copy;
    simdjson::padded_string_view view;
    // The same padding test as parse; the view is given the capacity so simdjson knows how much it
    // may read.
    if (text.capacity() >= text.size() + kJsonPadding) {
        view = simdjson::padded_string_view(text.data(), text.size(), text.capacity());
    } else {
        copy = simdjson::padded_string(text);
        view = copy;
    }
    simdjson::ondemand::document doc;
    simdjson::ondemand::object object;
    // A nonzero error code is true, so any parse failure, or a root that is not an object, gives
    // false.
    if (parser.iterate(view).get(doc) || doc.get_object().get(object)) return false;
    bool found = false;
    for (auto field : object) {
        std::string_view name;
        simdjson::ondemand::value value;
        // An error in any field ends the search with false, even after the key was found.
        if (field.unescaped_key().get(name) || field.value().get(value)) return false;
        if (name != key) continue;
        std::string_view s;
        // Every field is visited, so the last duplicate decides the result: {"a":"x","a":1} gives
        // false, and {"a":1,"a":"x"} gives "x".
        if (value.get_string().get(s)) {
            found = false;
            continue;
        }
        out.assign(s);
        found = true;
    }
    return found;
}

}  // namespace velkaram
