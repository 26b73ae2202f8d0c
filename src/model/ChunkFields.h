#pragma once

#include <cstdint>
#include <string>

class ChunkReaderC;
class ChunkWriterC;

// The field encodings of document payloads: little-endian 32-bit integers and IEEE
// single floats, single bytes, and strings of a 16-bit length and the bytes. Each
// returns the reader's or writer's result code (0 = done); on a failed read the
// target keeps its value.
int read_int32(ChunkReaderC* reader, int32_t& value);
int read_uint32(ChunkReaderC* reader, uint32_t& value);
int read_uint8(ChunkReaderC* reader, uint8_t& value);
int read_float32(ChunkReaderC* reader, float& value);
int read_string(ChunkReaderC* reader, std::string& value);

int write_int32(ChunkWriterC* writer, int32_t value);
int write_uint32(ChunkWriterC* writer, uint32_t value);
int write_uint8(ChunkWriterC* writer, uint8_t value);
int write_float32(ChunkWriterC* writer, float value);

// float32 to int32 by truncation toward zero, as the document's integer channels and
// local clocks convert. Values beyond the int32 range saturate and NaN gives 0, where
// a bare cast would be undefined.
int32_t truncate_to_int32(float value);
// A 64-bit tick count brought back into int32, saturating.
int32_t saturate_to_int32(int64_t value);
