#include <algorithm>
#include <cstring>
#include <vector>

#include "image/Bitmap.h"
#include "image/BitmapCodecs.h"
#include "image/ByteReader.h"
#include "support/OutputStream.h"
#include "support/RuntimeException.h"

namespace vexcode {

namespace {

struct TgaHeader {
    uint8_t idLength, mapType, imageType;
    uint16_t mapFirst, mapLength;
    uint8_t mapEntrySize;
    uint16_t xOrigin, yOrigin, width, height;
    uint8_t pixelDepth, descriptor;
};

// Walks the bitmap's rows in the file's order: top down when the descriptor says so,
// otherwise from the last row up.
class RowCursor {
public:
    RowCursor(Bitmap& bitmap, bool topFirst) : bitmap_(bitmap), topFirst_(topFirst) {}
    bool done() const { return index_ >= bitmap_.height(); }
    uint8_t* row() { return bitmap_.row(topFirst_ ? index_ : bitmap_.height() - 1 - index_); }
    void next() { ++index_; }

private:
    Bitmap& bitmap_;
    bool topFirst_;
    int32_t index_ = 0;
};

void readTga(Bitmap& target, ByteReader& in) {
    TgaHeader h;
    h.idLength = in.byte();
    h.mapType = in.byte();
    h.imageType = in.byte();
    h.mapFirst = in.word();
    h.mapLength = in.word();
    h.mapEntrySize = in.byte();
    h.xOrigin = in.word();
    h.yOrigin = in.word();
    h.width = in.word();
    h.height = in.word();
    h.pixelDepth = in.byte();
    h.descriptor = in.byte();

    const bool mapped = h.imageType == 1 || h.imageType == 9;
    const bool rle = h.imageType == 9 || h.imageType == 10;
    if (!mapped && h.imageType != 2 && h.imageType != 10) VX_THROW("Bad data type!");
    if (h.pixelDepth != 8 && h.pixelDepth != 16 && h.pixelDepth != 24 && h.pixelDepth != 32) VX_THROW("Bad pixel size!");
    if (h.mapType > 1) VX_THROW("Bad colormap type!");
    // A colour map is only kept for 8-bit indices; wider pixels would have no palette.
    if (mapped && (h.mapEntrySize != 24 || h.mapLength > 256 || h.pixelDepth != 8)) VX_THROW("Unsupported parameters!");

    in.skip(h.idLength);

    uint8_t map[768];
    if (mapped) {
        in.bytes(map, int64_t(h.mapLength) * 3);
    } else {
        in.skip(int64_t(h.mapLength) * ((h.mapEntrySize + 1) / 8));
    }

    const int bpp = h.pixelDepth / 8;
    const int64_t pixels = int64_t(h.width) * h.height;
    // A header that promises more pixels than the rest of the file can hold (a run
    // packet yields at most 64 pixels per byte) is short data: refuse before allocating.
    const int64_t left = in.remaining();
    if (left >= 0 && (rle ? pixels > left * 64 : pixels * bpp > left)) VX_THROW("Stream read error!");

    static const int kFormatOfDepth[] = {INDEXED8, RGB555, BGR24, BGRA32};
    target.create(h.width, h.height, kFormatOfDepth[bpp - 1], 1);
    if (mapped) {
        for (int i = 0; i < h.mapLength; ++i) {
            uint8_t* entry = target.palette() + 3 * i;
            entry[0] = map[3 * i + 2];
            entry[1] = map[3 * i + 1];
            entry[2] = map[3 * i];
        }
    }
    if (pixels == 0) return;

    RowCursor rows(target, (h.descriptor & 0x20) != 0);
    const int32_t rowBytes = int32_t(h.width) * bpp;
    if (!rle) {
        for (; !rows.done(); rows.next()) in.bytes(rows.row(), rowBytes);
        return;
    }

    // Packets may span rows; decoding stops the moment the last row is full.
    int32_t x = 0;
    uint8_t* row = rows.row();
    uint8_t values[128 * 4];
    while (!rows.done()) {
        const uint8_t head = in.byte();
        const int count = (head & 0x7F) + 1;
        const bool run = (head & 0x80) != 0;
        in.bytes(values, run ? bpp : count * bpp);
        for (int i = 0; i < count; ++i) {
            std::memcpy(row + x, values + (run ? 0 : i * bpp), size_t(bpp));
            x += bpp;
            if (x == rowBytes) {
                rows.next();
                if (rows.done()) break;
                row = rows.row();
                x = 0;
            }
        }
    }
}

void writeAll(OutputStream& out, const void* data, int32_t n) {
    if (n > 0 && out.write(data, n) != n) VX_THROW("Stream write error!");
}

void writeTga(const Bitmap& source, OutputStream& out) {
    Bitmap converted;
    const Bitmap* bitmap = &source;
    const int format = source.format();
    if (format == GRAY8) {
        converted.copyFrom(source);
        converted.convert(INDEXED8, 1);
        bitmap = &converted;
    } else if (format != INDEXED8 && format != RGB555 && format != BGR24 && format != BGRA32) {
        converted.copyFrom(source);
        converted.convert(BGRA32, 1);
        bitmap = &converted;
    }
    const bool indexed = bitmap->format() == INDEXED8;
    const int bits = bitmap->bitsPerPixel();
    uint8_t header[18] = {};
    header[1] = indexed ? 1 : 0;
    header[2] = indexed ? 1 : 2;
    header[5] = indexed ? 0 : 0;  // map length 256, low byte
    header[6] = indexed ? 1 : 0;  // map length 256, high byte
    header[7] = indexed ? 24 : 0;
    header[12] = uint8_t(bitmap->width());
    header[13] = uint8_t(bitmap->width() >> 8);
    header[14] = uint8_t(bitmap->height());
    header[15] = uint8_t(bitmap->height() >> 8);
    header[16] = uint8_t(bits);
    header[17] = bits == 32 ? 40 : 32;
    writeAll(out, header, sizeof header);
    if (indexed) {
        uint8_t map[768] = {};
        const uint8_t* palette = bitmap->palette();
        if (palette)
            for (int i = 0; i < 256; ++i) {
                map[3 * i] = palette[3 * i + 2];
                map[3 * i + 1] = palette[3 * i + 1];
                map[3 * i + 2] = palette[3 * i];
            }
        writeAll(out, map, sizeof map);
    }
    const int32_t rowBytes = bitmap->width() * bitmap->bytesPerPixel();
    for (int32_t y = 0; y < bitmap->height(); ++y) writeAll(out, bitmap->row(y), rowBytes);
}

}  // namespace

bool BitmapCodecTga::read(Bitmap& target, InputStream& in) {
    try {
        ByteReader reader(in);
        readTga(target, reader);
        codec_detail::setLastError(nullptr);
        return true;
    } catch (const RuntimeException& e) {
        codec_detail::setLastError(e.message());
        return false;
    }
}

bool BitmapCodecTga::write(const Bitmap& source, OutputStream& out) {
    try {
        // The format stores 16-bit sizes.
        if (source.width() > 0xFFFF || source.height() > 0xFFFF) VX_THROW("Stream write error!");
        writeTga(source, out);
        codec_detail::setLastError(nullptr);
        return true;
    } catch (const RuntimeException& e) {
        codec_detail::setLastError(e.message());
        return false;
    }
}

}  // namespace vexcode
