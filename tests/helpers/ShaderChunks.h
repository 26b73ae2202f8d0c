#pragma once

#include <cstdint>
#include <string>

namespace testing_helpers {

inline std::string base64(const std::string& bytes) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 2]));
        out += k[(v >> 18) & 63];
        out += k[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? k[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? k[v & 63] : '=';
    }
    return out;
}

// The chunks of a "GLSL shader" item holding one file, as its save writes them. A
// description that gives the item as these chunks is not checked by the validator:
// the way to a document whose shader only the OpenGL in use refuses.
inline std::string shader_item_chunks(const std::string& name, const std::string& text) {
    auto put32 = [](std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
    };
    std::string payload;
    payload += char(name.size() & 0xFF);
    payload += char(name.size() >> 8);
    payload += name;
    put32(payload, 1);
    payload += char(name.size() & 0xFF);
    payload += char(name.size() >> 8);
    payload += name;
    put32(payload, uint32_t(text.size()));
    payload += text;
    std::string chunk;
    put32(chunk, 0x1000);
    put32(chunk, 1);
    put32(chunk, uint32_t(12 + payload.size()));
    return chunk + payload;
}

// The description's item of a "GLSL shader" given as those chunks.
inline std::string shader_item_from_chunks(const std::string& name, const std::string& text) {
    return R"({"item": {"class_name": "GLSL shader", "chunks": ")" + base64(shader_item_chunks(name, text)) + "\"}}";
}

}  // namespace testing_helpers
