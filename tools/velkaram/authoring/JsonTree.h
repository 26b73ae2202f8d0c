#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkaram {

struct JsonFiller;

// One value of a parsed JSON text, read the way nlohmann-json's ordered_json is read
// (the same names for the same answers: type(), is_*(), get<T>(), size(), [i], find,
// items(), iteration over the values), so that a reader written for one reads the
// other. It is the reader's tree, not an editor's: values cannot be changed, and they
// live in the JsonTree that made them, 16 bytes each, their strings in blocks of the
// tree, where a DOM of nlohmann's spends a heap block on every container and string.
// Numbers keep nlohmann's kinds: a whole number without a minus is unsigned, one with
// a minus signed, anything with a fraction or an exponent a double. Object members
// keep the text's order; a member is a string value (its key) followed by its value.
class JsonValue {
public:
    enum class value_t : uint8_t {
        null,
        object,
        array,
        string,
        boolean,
        number_integer,
        number_unsigned,
        number_float,
        binary,
        discarded
    };

    JsonValue() : type_(value_t::null), count_(0), u_(0) {}
    // A lone number, outside any tree.
    static JsonValue number(int64_t n) {
        JsonValue v;
        v.type_ = n < 0 ? value_t::number_integer : value_t::number_unsigned;
        v.i_ = n;
        return v;
    }

    value_t type() const { return type_; }
    bool is_null() const { return type_ == value_t::null; }
    bool is_object() const { return type_ == value_t::object; }
    bool is_array() const { return type_ == value_t::array; }
    bool is_string() const { return type_ == value_t::string; }
    bool is_boolean() const { return type_ == value_t::boolean; }
    bool is_number() const { return is_number_integer() || type_ == value_t::number_float; }
    bool is_number_integer() const { return type_ == value_t::number_integer || type_ == value_t::number_unsigned; }
    bool is_number_unsigned() const { return type_ == value_t::number_unsigned; }
    bool is_number_float() const { return type_ == value_t::number_float; }
    bool is_structured() const { return is_object() || is_array(); }
    bool is_primitive() const { return !is_structured(); }
    bool is_discarded() const { return false; }

    // The text of a string (empty for anything else).
    std::string_view text() const { return is_string() ? std::string_view(chars_, count_) : std::string_view(); }

    // As nlohmann's get: std::string of a string, bool of true or false, a number of
    // any number converted as static_cast does. Throws std::domain_error otherwise.
    template <typename T>
    T get() const {
        if constexpr (std::is_same_v<T, std::string>) {
            if (!is_string()) wrong("a string");
            return std::string(chars_, count_);
        } else if constexpr (std::is_same_v<T, bool>) {
            if (!is_boolean()) wrong("true or false");
            return b_;
        } else {
            static_assert(std::is_arithmetic_v<T>, "JsonValue::get reads strings, booleans and numbers");
            switch (type_) {
                case value_t::number_integer: return static_cast<T>(i_);
                case value_t::number_unsigned: return static_cast<T>(u_);
                case value_t::number_float: return static_cast<T>(d_);
                case value_t::boolean: return static_cast<T>(b_);
                default: wrong("a number");
            }
        }
    }

    // Members of an object, elements of an array; 0 for null, 1 for any other value.
    size_t size() const { return is_structured() ? count_ : is_null() ? 0 : 1; }
    bool empty() const { return size() == 0; }

    // An array's element (unchecked, as nlohmann's const operator[]).
    const JsonValue& operator[](size_t i) const { return children_[i]; }
    // An object's member of that key; null where there is none.
    const JsonValue& operator[](std::string_view key) const;

    // Over the values of an array or an object (not the keys), in order.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = JsonValue;
        using difference_type = std::ptrdiff_t;
        using pointer = const JsonValue*;
        using reference = const JsonValue&;

        const_iterator() = default;
        const_iterator(const JsonValue* at, int step) : at_(at), step_(step) {}
        reference operator*() const { return *at_; }
        pointer operator->() const { return at_; }
        const_iterator& operator++() {
            at_ += step_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            at_ += step_;
            return before;
        }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }
        bool operator!=(const const_iterator& o) const { return at_ != o.at_; }
        // An object member's key (the string value before it).
        std::string key() const { return std::string(at_[-1].text()); }
        const JsonValue& value() const { return *at_; }

    private:
        const JsonValue* at_ = nullptr;
        int step_ = 1;
    };
    const_iterator begin() const;
    const_iterator end() const;
    // The member of that key (the first, were a key given twice), or end().
    const_iterator find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != end(); }

    // An object's members as (key, value), in order; `for (const auto& [key, value] :
    // v.items())` as with nlohmann. Empty for anything else.
    struct Item {
        std::string_view key_text;
        const JsonValue* value_at;
        std::string key() const { return std::string(key_text); }
        const JsonValue& value() const { return *value_at; }
        template <size_t N>
        decltype(auto) get() const {
            if constexpr (N == 0) return std::string(key_text);
            else return static_cast<const JsonValue&>(*value_at);
        }
    };
    class item_iterator {
    public:
        explicit item_iterator(const JsonValue* at) : at_(at) {}
        Item operator*() const { return Item{at_[0].text(), at_ + 1}; }
        item_iterator& operator++() {
            at_ += 2;
            return *this;
        }
        bool operator!=(const item_iterator& o) const { return at_ != o.at_; }
        bool operator==(const item_iterator& o) const { return at_ == o.at_; }

    private:
        const JsonValue* at_;
    };
    struct Items {
        const JsonValue* first;
        const JsonValue* last;
        item_iterator begin() const { return item_iterator(first); }
        item_iterator end() const { return item_iterator(last); }
    };
    Items items() const {
        if (!is_object()) return Items{nullptr, nullptr};
        return Items{children_, children_ + 2 * size_t(count_)};
    }

    // The same value as nlohmann's ordered_json (for what takes one); dump() of that.
    nlohmann::ordered_json to_nlohmann() const;
    std::string dump() const { return to_nlohmann().dump(); }

private:
    friend struct JsonFiller;
    [[noreturn]] void wrong(const char* wanted) const;

    value_t type_;
    uint32_t count_;  // members or elements; a string's length
    union {
        int64_t i_;
        uint64_t u_;
        double d_;
        bool b_;
        const char* chars_;
        const JsonValue* children_;  // an object's are key, value, key, value, ...
    };
};

// The values of one JSON text. parse answers false for anything it does not take
// exactly as nlohmann-json would (not JSON, nested too deep, a key given twice, a
// whole number too large for 64 bits, the number -0, ...): the caller then reads the text with
// nlohmann-json, which says what is wrong, and may take its tree with assign.
class JsonTree {
public:
    JsonTree();
    ~JsonTree();
    JsonTree(JsonTree&&) noexcept;
    JsonTree& operator=(JsonTree&&) noexcept;

    // The caller keeps the nesting within its limit (simdjson's own is deeper).
    bool parse(const std::string& text);
    void assign(const nlohmann::ordered_json& value);
    void clear();
    const JsonValue& root() const { return root_; }

private:
    friend struct JsonFiller;
    struct Blocks;
    JsonValue root_;
    std::unique_ptr<Blocks> blocks_;
};

// What a string given room for this many bytes past its end is read in place.
constexpr size_t kJsonPadding = 64;

// The string under `key` in the object a JSON text is, without reading the rest into
// a tree; the last one where the key is given twice. False for a text that is not an
// object of JSON (or one nested too deep to look into), a missing key, or a value that
// is not a string.
bool json_top_level_string(const std::string& text, std::string_view key, std::string& out);

}  // namespace velkaram

// Structured bindings of JsonValue::Item: [key, value].
template <>
struct std::tuple_size<velkaram::JsonValue::Item> : std::integral_constant<size_t, 2> {};
template <>
struct std::tuple_element<0, velkaram::JsonValue::Item> {
    using type = std::string;
};
template <>
struct std::tuple_element<1, velkaram::JsonValue::Item> {
    using type = const velkaram::JsonValue&;
};
