/*
 * Encodes and decodes the fixed-size fields of chunk payloads through a ChunkReaderC or
 * ChunkWriterC. Every multi-byte integer is built from explicit little-endian bytes, so the result
 * does not depend on host byte order. Signed integers and floats travel as 32-bit patterns through
 * the unsigned helpers. A read result is stored only when the read returns kChunkOk. Two helpers
 * bring out-of-range numbers into int32 by saturation.
 */
#include "model/ChunkFields.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "demosystem/ChunkReaderC.h"
#include "demosystem/ChunkWriterC.h"

namespace {

uint32_t from_le(const unsigned char b[4]) {
    // For example, bytes 01 02 03 04 give 0x04030201.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void to_le(uint32_t v, unsigned char b[4]) {
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

}  // namespace

int read_uint32(ChunkReaderC* reader, uint32_t& value) {
    unsigned char b[4];
    // On any non-zero code the target is not assigned, so the caller's previous value stays.
    int r = reader->read(b, 4);
    if (r == kChunkOk) value = from_le(b);
    return r;
}

int read_int32(ChunkReaderC* reader, int32_t& value) {
    uint32_t u;
    int r = read_uint32(reader, u);
    if (r == kChunkOk) value = int32_t(u);
    return r;
}

int read_uint8(ChunkReaderC* reader, uint8_t& value) {
    unsigned char b;
    int r = reader->read(&b, 1);
    if (r == kChunkOk) value = b;
    return r;
}

int read_float32(ChunkReaderC* reader, float& value) {
    uint32_t u;
    int r = read_uint32(reader, u);
    // memcpy carries the bit pattern over unchanged, rather than converting the integer
    // numerically.
    if (r == kChunkOk) std::memcpy(&value, &u, 4);
    return r;
}

int read_string(ChunkReaderC* reader, std::string& value) {
    // The 16-bit length and the bytes, read as they are: any text a writer can store
    // (up to 65535 bytes) loads back.
    unsigned char length[2];
    if (int r = reader->read(length, 2)) return r;
    // The length is little-endian from unsigned bytes. For example, 0x10 then 0x01 gives 0x0110 =
    // 272 bytes, and the largest possible length is 65535.
    std::string text(size_t(length[0] | length[1] << 8), '\0');
    // A zero length skips the second read and yields an empty string.
    if (!text.empty())
        if (int r = reader->read(text.data(), uint32_t(text.size()))) return r;
    value = std::move(text);
    return kChunkOk;
}

int write_uint32(ChunkWriterC* writer, uint32_t value) {
    unsigned char b[4];
    to_le(value, b);
    return writer->write(b, 4);
}

int write_int32(ChunkWriterC* writer, int32_t value) { return write_uint32(writer, uint32_t(value)); }

int write_uint8(ChunkWriterC* writer, uint8_t value) { return writer->write(&value, 1); }

int write_float32(ChunkWriterC* writer, float value) {
    uint32_t u;
    std::memcpy(&u, &value, 4);
    return write_uint32(writer, u);
}

int32_t truncate_to_int32(float value) {
    if (std::isnan(value)) return 0;
    // 2147483648.0f is 2^31, one above INT32_MAX, which float cannot hold exactly, so the test
    // uses >= on 2^31.
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    // Inside the range the cast truncates toward zero, so -2.7f gives -2 and 2.7f gives 2.
    return int32_t(value);
}

int32_t saturate_to_int32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}
