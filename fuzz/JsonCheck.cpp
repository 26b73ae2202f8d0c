#include "JsonCheck.h"

#include <cstdint>

namespace fuzz {

namespace {

class Checker {
public:
    explicit Checker(std::string_view text) : s_(text) {}

    bool document() {
        space();
        if (!value(0)) return false;
        space();
        return i_ == s_.size();
    }

private:
    bool at_end() const { return i_ >= s_.size(); }
    unsigned char peek() const { return at_end() ? 0 : static_cast<unsigned char>(s_[i_]); }
    void space() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++i_;
    }
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    bool value(int depth) {
        if (depth > 512) return false;
        switch (peek()) {
            case '{': return object(depth);
            case '[': return array(depth);
            case '"': return string();
            case 't': return literal("true");
            case 'f': return literal("false");
            case 'n': return literal("null");
            default: return number();
        }
    }

    bool object(int depth) {
        ++i_;
        space();
        if (peek() == '}') return ++i_, true;
        for (;;) {
            space();
            if (peek() != '"' || !string()) return false;
            space();
            if (peek() != ':') return false;
            ++i_;
            space();
            if (!value(depth + 1)) return false;
            space();
            if (peek() == ',') { ++i_; continue; }
            if (peek() == '}') return ++i_, true;
            return false;
        }
    }

    bool array(int depth) {
        ++i_;
        space();
        if (peek() == ']') return ++i_, true;
        for (;;) {
            space();
            if (!value(depth + 1)) return false;
            space();
            if (peek() == ',') { ++i_; continue; }
            if (peek() == ']') return ++i_, true;
            return false;
        }
    }

    bool digits() {
        size_t start = i_;
        while (peek() >= '0' && peek() <= '9') ++i_;
        return i_ > start;
    }

    bool number() {
        if (peek() == '-') ++i_;
        if (peek() == '0') {
            ++i_;
        } else if (!digits()) {
            return false;
        }
        if (peek() == '.') {
            ++i_;
            if (!digits()) return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            if (!digits()) return false;
        }
        return true;
    }

    bool hex4(uint32_t& v) {
        v = 0;
        for (int k = 0; k < 4; ++k) {
            unsigned char c = peek();
            uint32_t d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            v = v * 16 + d;
            ++i_;
        }
        return true;
    }

    // One UTF-8 sequence starting at a byte of 0x80 or more.
    bool utf8() {
        unsigned char c = peek();
        int more;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) more = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) more = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) more = 3, cp = c & 0x07;
        else return false;
        ++i_;
        for (int k = 0; k < more; ++k) {
            unsigned char t = peek();
            if ((t & 0xC0) != 0x80) return false;
            cp = cp << 6 | (t & 0x3F);
            ++i_;
        }
        if (more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        if (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
        return true;
    }

    bool string() {
        ++i_;
        for (;;) {
            if (at_end()) return false;
            unsigned char c = peek();
            if (c == '"') return ++i_, true;
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!utf8()) return false;
                continue;
            }
            ++i_;
            if (c != '\\') continue;
            c = peek();
            ++i_;
            switch (c) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
                case 'u': {
                    uint32_t v;
                    if (!hex4(v)) return false;
                    // A lone surrogate escape is not a character.
                    if (v >= 0xDC00 && v <= 0xDFFF) return false;
                    if (v >= 0xD800 && v <= 0xDBFF) {
                        uint32_t low;
                        if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    }
                    break;
                }
                default: return false;
            }
        }
    }

    std::string_view s_;
    size_t i_ = 0;
};

}  // namespace

bool is_valid_json(std::string_view text) { return Checker(text).document(); }

}  // namespace fuzz
