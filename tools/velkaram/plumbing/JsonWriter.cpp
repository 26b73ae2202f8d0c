/*
 * Builds JSON text in one string through a stack of frames, one per open container. Each value
 * method first calls before_value, which writes the comma, the line break and indent, and the
 * pending key for the innermost frame. open and close push and pop frames, and compactness passes
 * down to nested containers. quote escapes strings, using utf8_sequence to accept only well-formed
 * multibyte UTF-8.
 */
#include "velkaram/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace velkaram {

namespace {

// The length of the valid UTF-8 sequence at s[i], or 0 when the byte there does not
// start one (stray continuation bytes, overlong forms, surrogates, beyond U+10FFFF).
size_t utf8_sequence(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    size_t n;
    uint32_t code;
    // C0 and C1 could only begin overlong two-byte forms, and F5 and up would exceed U+10FFFF, so
    // neither range starts a sequence.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        code = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        code = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        code = c & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    // Rejects overlong forms and surrogates after decoding: E0 80 80 decodes to 0, below 0x800; ED
    // A0 80 decodes to U+D800.
    if ((n == 3 && code < 0x800) || (n == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

std::string JsonWriter::quote(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
            ++i;
        } else if (c < 0x80) {
            out += char(c);
            ++i;
        } else if (size_t n = utf8_sequence(text, i)) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
            ++i;
        }
    }
    return out + "\"";
}

std::string JsonWriter::float_text(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char text[32];
    // to_chars with no format gives the shortest text that reads back as the same float; on
    // failure the text falls back to "0".
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

// At top level (no frame) nothing is written before the value. For the second member of an object
// one level deep it writes ",\n  \"b\": ". In an object with no pending key, the key written is
// "".
void JsonWriter::before_value() {
    if (frames_.empty()) return;
    Frame& f = frames_.back();
    if (f.count > 0) out_ += ',';
    if (!f.compact)
        out_ += '\n' + std::string(2 * frames_.size(), ' ');
    else if (f.count > 0)
        out_ += ' ';
    ++f.count;
    if (!f.array) {
        out_ += quote(has_key_ ? pending_key_ : std::string());
        out_ += ": ";
    }
    has_key_ = false;
}

void JsonWriter::open(char bracket, bool compact, bool array) {
    before_value();
    out_ += bracket;
    // A container opened inside a compact one is compact whatever its own flag says.
    const bool inside_compact = !frames_.empty() && frames_.back().compact;
    frames_.push_back(Frame{compact || inside_compact, array, 0});
}

void JsonWriter::close(char bracket) {
    if (frames_.empty()) return;
    Frame f = frames_.back();
    frames_.pop_back();
    // An empty container closes right after its bracket ("{}"); otherwise the closing bracket goes
    // on its own line, indented to the parent's depth. Closing the outermost container ends the
    // text with a line break.
    if (f.count > 0 && !f.compact) out_ += '\n' + std::string(2 * frames_.size(), ' ');
    out_ += bracket;
    if (frames_.empty()) out_ += '\n';
}

void JsonWriter::begin_object(bool compact) { open('{', compact, false); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array(bool compact) { open('[', compact, true); }
void JsonWriter::end_array() { close(']'); }

JsonWriter& JsonWriter::key(std::string_view name) {
    // The key waits for the next value; calling key twice keeps only the second.
    pending_key_.assign(name);
    has_key_ = true;
    return *this;
}

void JsonWriter::string(std::string_view text) {
    before_value();
    out_ += quote(text);
}

void JsonWriter::integer(int64_t value) {
    before_value();
    out_ += std::to_string(value);
}

void JsonWriter::number(float value) {
    before_value();
    // JSON has no literal for them: non-finite values travel as strings.
    out_ += std::isfinite(value) ? float_text(value) : quote(float_text(value));
}

void JsonWriter::number(double value) {
    before_value();
    if (!std::isfinite(value)) {
        out_ += quote(std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity");
        return;
    }
    char text[40];
    // Doubles go straight to to_chars, with the same "0" fallback as float_text.
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    out_ += ec == std::errc() ? std::string(text, end) : std::string("0");
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

}  // namespace velkaram
