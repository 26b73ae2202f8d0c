#pragma once

#include "image/BitmapCodec.h"

namespace vexcode {

class RuntimeException;

// JPEG through libjpeg; reading only.
class BitmapCodecJpg final : public BitmapCodec {
public:
    int extensionCount() override { return 3; }
    const char* extension(int index) override { return index == 1 ? "jpeg" : index == 2 ? "jfif" : "jpg"; }
    bool canRead() override { return true; }
    bool canWrite() override { return false; }
    bool read(Bitmap& target, InputStream& in) override;
    bool write(const Bitmap&, OutputStream&) override { return false; }

    // Decodes straight into RGBA32 rows of alignment 1 (opaque; a gray picture's grey
    // in all three colours), as read() followed by convert(RGBA32, 1) and, with
    // `bottomUp`, flipVertical() would give, without the intermediate picture or the
    // extra passes. Errors as read().
    static bool readRgba(Bitmap& target, InputStream& in, bool bottomUp);
};

// PNG through libpng; reading only.
class BitmapCodecPng final : public BitmapCodec {
public:
    int extensionCount() override { return 1; }
    const char* extension(int) override { return "png"; }
    bool canRead() override { return true; }
    bool canWrite() override { return false; }
    bool read(Bitmap& target, InputStream& in) override;
    bool write(const Bitmap&, OutputStream&) override { return false; }
};

class BitmapCodecTga final : public BitmapCodec {
public:
    int extensionCount() override { return 1; }
    const char* extension(int) override { return "tga"; }
    bool canRead() override { return true; }
    bool canWrite() override { return true; }
    bool read(Bitmap& target, InputStream& in) override;
    bool write(const Bitmap& source, OutputStream& out) override;
};

class BitmapCodecPcx final : public BitmapCodec {
public:
    int extensionCount() override { return 1; }
    const char* extension(int) override { return "pcx"; }
    bool canRead() override { return true; }
    bool canWrite() override { return true; }
    bool read(Bitmap& target, InputStream& in) override;
    bool write(const Bitmap& source, OutputStream& out) override;
};

namespace codec_detail {
// Records the message of a failed read or write for lastCodecError.
void setLastError(const char* message);
// Reads the whole stream into a new block (alloc_bytes) and its size, throwing
// "Stream error!", "Out of memory!" or "Stream read error!".
uint8_t* readWholeStream(InputStream& in, int32_t* size);
}  // namespace codec_detail

}  // namespace vexcode
