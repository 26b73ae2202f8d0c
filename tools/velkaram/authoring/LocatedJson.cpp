#include <charconv>
#include "velkaram/LocatedJson.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unordered_map>

namespace velkaram {

namespace {

// An input iterator over the text that tells how far the parser has read: the SAX
// events below take their positions from it.
struct CountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at = nullptr;
    const char** read_to = nullptr;

    reference operator*() const { return *at; }
    CountingIterator& operator++() {
        ++at;
        *read_to = at;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& o) const { return at == o.at; }
    bool operator!=(const CountingIterator& o) const { return at != o.at; }
};

// Records the lines of the values whose paths the lookup of `target` may ask for: the
// target and every path it shortens to (see line_of). Such a path is a prefix of the
// target, and so is its parent's; paths are only made inside containers whose own path
// is a prefix, so that a long text costs one pass and few strings. Only positions are
// kept here: the tree itself comes from nlohmann's own parse.
class LineRecorder : public nlohmann::json_sax<nlohmann::ordered_json> {
public:
    LineRecorder(const std::string& text, const char** read_to, const std::string& target,
                 std::unordered_map<std::string, int>& lines)
        : text_(text), read_to_(read_to), target_(target), lines_(lines) {}

    bool null() override { return scalar(false); }
    bool boolean(bool) override { return scalar(false); }
    bool number_integer(number_integer_t) override { return scalar(true); }
    bool number_unsigned(number_unsigned_t) override { return scalar(true); }
    bool number_float(number_float_t, const string_t&) override { return scalar(true); }
    bool string(string_t&) override { return scalar(false); }
    bool binary(binary_t&) override { return scalar(false); }
    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t& name) override {
        Frame& f = frames_.back();
        if (f.on_target) f.next_key = name;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    bool too_deep() const { return too_deep_; }

private:
    struct Frame {
        std::string path;
        bool array = false;
        bool on_target = false;  // the path is a prefix of the target
        size_t next_index = 0;
        std::string next_key;
    };

    // The line of the last character the parser has taken as part of the token. A
    // number is only known to end when the character after it has been read.
    int line_now(bool lookahead) const {
        size_t end = size_t(*read_to_ - text_.data());
        if (lookahead && end > 0) --end;
        while (end > 0 && (text_[end - 1] == ' ' || text_[end - 1] == '\t' || text_[end - 1] == '\r' ||
                           text_[end - 1] == '\n'))
            --end;
        if (end > 0) --end;
        // Counted on from the last answer, not from the start: the parser only moves
        // forward, so a long text costs one pass instead of one pass per value.
        if (end >= counted_to_)
            newlines_ += size_t(std::count(text_.begin() + std::ptrdiff_t(counted_to_),
                                           text_.begin() + std::ptrdiff_t(end), '\n'));
        else
            newlines_ -= size_t(std::count(text_.begin() + std::ptrdiff_t(end),
                                           text_.begin() + std::ptrdiff_t(counted_to_), '\n'));
        counted_to_ = end;
        return 1 + int(newlines_);
    }

    // The path of the value starting now and whether it is a prefix of the target;
    // no path is made for a value inside a container off the target.
    bool next_path(std::string& path) {
        if (frames_.empty()) {
            path.clear();
            return true;
        }
        Frame& f = frames_.back();
        if (!f.on_target) {
            ++f.next_index;
            return false;
        }
        path = f.array ? path_index(f.path, f.next_index++) : path_key(f.path, f.next_key);
        return target_.compare(0, path.size(), path) == 0;
    }

    void record(const std::string& path, bool lookahead) { lines_.emplace(path, line_now(lookahead)); }

    bool scalar(bool lookahead) {
        std::string path;
        if (next_path(path)) record(path, lookahead);
        return true;
    }

    bool open(bool array) {
        if (frames_.size() >= size_t(LocatedJson::kMaxDepth)) {
            too_deep_ = true;
            return false;
        }
        std::string path;
        const bool on_target = next_path(path);
        if (on_target) record(path, false);
        frames_.push_back(Frame{std::move(path), array, on_target, 0, {}});
        return true;
    }

    bool close() {
        frames_.pop_back();
        return true;
    }

    const std::string& text_;
    const char** read_to_;
    const std::string& target_;
    std::unordered_map<std::string, int>& lines_;
    std::vector<Frame> frames_;
    bool too_deep_ = false;
    mutable size_t counted_to_ = 0;  // line_now's newlines_ counts the text up to here
    mutable size_t newlines_ = 0;
};

int line_at_byte(const std::string& text, size_t byte) {
    byte = std::min(byte, text.size());
    return 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(byte), '\n'));
}

// Whether containers nest deeper than the limit anywhere outside strings. Bytes that
// are not JSON are skipped over: a text this passes may still fail to parse, and one
// it refuses is read again slowly, which says exactly where and why.
bool deeper_than(const std::string& text, int limit) {
    int depth = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            while (p < end) {
                const char* q = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
                if (!q) return false;  // an open string: not JSON, the parse says so
                // A quote after an odd number of backslashes is part of the string.
                size_t slashes = 0;
                while (q - slashes > p && q[-1 - std::ptrdiff_t(slashes)] == '\\') ++slashes;
                p = q + 1;
                if (slashes % 2 == 0) break;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Runs the recorder over the text, for the lines of `target`; false when the text is
// not JSON, with where the reading stopped.
bool record_lines(const std::string& text, const std::string& target, std::unordered_map<std::string, int>& lines,
                  const char** read_to, bool* too_deep) {
    *read_to = text.data();
    LineRecorder recorder(text, read_to, target, lines);
    CountingIterator first{text.data(), read_to};
    CountingIterator last{text.data() + text.size(), read_to};
    const bool ok =
        nlohmann::ordered_json::sax_parse(first, last, &recorder, nlohmann::json::input_format_t::json, true);
    if (too_deep) *too_deep = recorder.too_deep();
    return ok;
}

}  // namespace

bool LocatedJson::parse(const std::string& text, std::string& error) {
    tree_.clear();
    text_ = &text;
    // The common case, a text that is JSON, in one fast pass. What is wrong with any
    // other is found by the slower reading below, which knows where it is; a text that
    // only nlohmann-json takes as it is meant (a key given twice, a whole number beyond
    // 64 bits) is read by it too.
    if (!deeper_than(text, kMaxDepth) && tree_.parse(text)) return true;
    std::unordered_map<std::string, int> unused;
    const char* read_to = text.data();
    bool too_deep = false;
    const bool ok = record_lines(text, std::string(1, '\0'), unused, &read_to, &too_deep);
    if (!ok) {
        if (too_deep) {
            error = "line " + std::to_string(line_at_byte(text, size_t(read_to - text.data()))) +
                    ": nested more than " + std::to_string(kMaxDepth) + " levels deep";
            return false;
        }
        // The DOM parse says what is wrong, with the byte where it noticed.
        try {
            const nlohmann::ordered_json unused_tree = nlohmann::ordered_json::parse(text);
        } catch (const nlohmann::json::parse_error& e) {
            std::string what = e.what();
            // "[json.exception.parse_error.101] parse error at line 3, column 4: ..." ->
            // the reason after the position, which the message gives itself.
            const size_t colon = what.find(": ");
            error = "line " + std::to_string(line_at_byte(text, e.byte > 0 ? e.byte - 1 : 0)) + ": " +
                    (colon == std::string::npos ? what : what.substr(colon + 2));
            return false;
        } catch (const nlohmann::json::exception& e) {
            // A number too large for a double: the position is where the SAX pass stopped.
            std::string what = e.what();
            const size_t bracket = what.find("] ");
            error = "line " + std::to_string(line_at_byte(text, size_t(read_to - text.data()))) + ": " +
                    (bracket == std::string::npos ? what : what.substr(bracket + 2));
            return false;
        }
        error = "line 1: not a JSON text";
        return false;
    }
    try {
        tree_.assign(nlohmann::ordered_json::parse(text));
    } catch (const nlohmann::json::exception& e) {
        error = std::string("line 1: ") + e.what();
        return false;
    }
    return true;
}

int LocatedJson::line_of(const std::string& path) const {
    if (!text_) return 1;
    std::unordered_map<std::string, int> lines;
    const char* read_to = nullptr;
    record_lines(*text_, path, lines, &read_to, nullptr);
    std::string p = path;
    for (;;) {
        auto it = lines.find(p);
        if (it != lines.end()) return it->second;
        if (p.empty()) return 1;
        const size_t cut = p.find_last_of(".[");
        p = cut == std::string::npos ? std::string() : p.substr(0, cut);
    }
}

// Made in one allocation each: a big description asks for millions of them.
std::string path_key(const std::string& path, const std::string& key) {
    if (path.empty()) return key;
    std::string out;
    out.reserve(path.size() + 1 + key.size());
    out += path;
    out += '.';
    out += key;
    return out;
}

std::string path_index(const std::string& path, size_t index) {
    // to_chars, not printf: this runs for every array element of a big description.
    char digits[24];
    const size_t n = size_t(std::to_chars(digits, digits + sizeof digits, index).ptr - digits);
    std::string out;
    out.reserve(path.size() + n + 2);
    out += path;
    out += '[';
    out.append(digits, n);
    out += ']';
    return out;
}

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string base64_encode(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (rest == 2) v |= uint32_t(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool base64_decode(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    if (text.size() % 4) return false;
    auto value = [](char c) -> int {
        const char* p = c ? std::strchr(kAlphabet, c) : nullptr;
        return p ? int(p - kAlphabet) : -1;
    };
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + size_t(k)];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad) return false;
            v[k] = value(c);
            if (v[k] < 0) return false;
        }
        const uint32_t n = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        out.push_back(uint8_t(n >> 16));
        if (pad < 2) out.push_back(uint8_t(n >> 8));
        if (pad < 1) out.push_back(uint8_t(n));
    }
    // Canonical only: the bits that padding drops must be zero, so one text is one block.
    return base64_encode(out) == text;
}

bool is_utf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t c = uint8_t(text[i]);
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0 || (n == 1 && c < 0xC2) || (c > 0xF4)) return false;
        if (i + size_t(n) >= text.size() && n > 0) return false;
        uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= n; ++k) {
            const uint8_t d = uint8_t(text[i + size_t(k)]);
            if ((d >> 6) != 2) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += size_t(n) + 1;
    }
    return true;
}

}  // namespace velkaram
