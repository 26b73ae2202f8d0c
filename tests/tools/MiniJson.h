#pragma once

#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// A strict little JSON reader for the tool's tests: the tests read the tool's output
// as any consumer would, so output that is not valid JSON fails them. Objects keep
// their key order, so tests can check it.
namespace minijson {

struct Value {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
    Kind kind = Kind::kNull;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Value> items;                            // arrays
    std::vector<std::pair<std::string, Value>> members;  // objects, in order

    // A missing key or index gives a null value, so paths can be written in one go.
    const Value& operator[](const std::string& key) const {
        for (const auto& [k, v] : members)
            if (k == key) return v;
        return missing();
    }
    const Value& operator[](size_t index) const { return index < items.size() ? items[index] : missing(); }
    size_t size() const { return kind == Kind::kArray ? items.size() : members.size(); }
    bool is_null() const { return kind == Kind::kNull; }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& m : members) out.push_back(m.first);
        return out;
    }

private:
    static const Value& missing() {
        static const Value none;
        return none;
    }
};

class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    // False when the text is not exactly one JSON value (white space around it allowed).
    bool parse(Value& out) {
        pos_ = 0;
        if (!value(out)) return false;
        space();
        return pos_ == s_.size();
    }

private:
    void space() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\t' || s_[pos_] == '\r'))
            ++pos_;
    }
    bool literal(const char* word) {
        const std::string w = word;
        if (s_.compare(pos_, w.size(), w) != 0) return false;
        pos_ += w.size();
        return true;
    }
    static void append_utf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    bool hex4(unsigned& code) {
        if (pos_ + 4 > s_.size()) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            code <<= 4;
            if (c >= '0' && c <= '9') code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') code |= unsigned(c - 'A' + 10);
            else return false;
        }
        return true;
    }
    bool string(std::string& out) {
        if (pos_ >= s_.size() || s_[pos_] != '"') return false;
        ++pos_;
        while (pos_ < s_.size()) {
            const unsigned char c = static_cast<unsigned char>(s_[pos_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (pos_ >= s_.size()) return false;
            const char e = s_[pos_++];
            switch (e) {
                case '"': case '\\': case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code;
                    if (!hex4(code)) return false;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        unsigned low;
                        if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        return false;
                    }
                    append_utf8(out, code);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }
    bool number(double& out) {
        const size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        if (pos_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[pos_]))) return false;
        if (s_[pos_] == '0' && pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])))
            return false;
        while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.' ||
                                    s_[pos_] == 'e' || s_[pos_] == 'E' || s_[pos_] == '+' || s_[pos_] == '-'))
            ++pos_;
        const std::string text = s_.substr(start, pos_ - start);
        char* end = nullptr;
        out = std::strtod(text.c_str(), &end);
        return *end == '\0';
    }
    bool value(Value& out) {
        space();
        if (pos_ >= s_.size()) return false;
        const char c = s_[pos_];
        if (c == '{') {
            out.kind = Value::Kind::kObject;
            ++pos_;
            space();
            if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
            for (;;) {
                space();
                std::string key;
                if (!string(key)) return false;
                space();
                if (pos_ >= s_.size() || s_[pos_++] != ':') return false;
                Value v;
                if (!value(v)) return false;
                out.members.emplace_back(std::move(key), std::move(v));
                space();
                if (pos_ >= s_.size()) return false;
                if (s_[pos_] == '}') return ++pos_, true;
                if (s_[pos_++] != ',') return false;
            }
        }
        if (c == '[') {
            out.kind = Value::Kind::kArray;
            ++pos_;
            space();
            if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
            for (;;) {
                Value v;
                if (!value(v)) return false;
                out.items.push_back(std::move(v));
                space();
                if (pos_ >= s_.size()) return false;
                if (s_[pos_] == ']') return ++pos_, true;
                if (s_[pos_++] != ',') return false;
            }
        }
        if (c == '"') {
            out.kind = Value::Kind::kString;
            return string(out.string);
        }
        if (literal("true")) {
            out.kind = Value::Kind::kBool;
            out.boolean = true;
            return true;
        }
        if (literal("false")) {
            out.kind = Value::Kind::kBool;
            return true;
        }
        if (literal("null")) return true;
        out.kind = Value::Kind::kNumber;
        return number(out.number);
    }

    const std::string& s_;
    size_t pos_ = 0;
};

}  // namespace minijson
