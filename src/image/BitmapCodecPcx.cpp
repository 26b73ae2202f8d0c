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

// Run-length decoding of scan lines. A run may go on past the end of a line (some
// writers encode the whole picture as one stream); what is left of it continues the
// next line instead of being written beyond the line buffer.
class RunDecoder {
public:
    explicit RunDecoder(ByteReader& in) : in_(in) {}

    void line(uint8_t* out, int32_t n) {
        int32_t x = 0;
        while (x < n) {
            if (pending_ == 0) {
                const uint8_t b = in_.byte();
                if (b >= 0xC0) {
                    pending_ = b & 0x3F;
                    value_ = in_.byte();
                } else {
                    pending_ = 1;
                    value_ = b;
                }
                continue;
            }
            const int32_t take = std::min(pending_, n - x);
            std::memset(out + x, value_, size_t(take));
            x += take;
            pending_ -= take;
        }
    }

private:
    ByteReader& in_;
    int32_t pending_ = 0;
    uint8_t value_ = 0;
};

void readPcx(Bitmap& target, ByteReader& in) {
    const uint8_t manufacturer = in.byte();
    in.byte();  // version
    in.byte();  // encoding
    const uint8_t bitsPerPixel = in.byte();
    const uint16_t xMin = in.word();
    const uint16_t yMin = in.word();
    const uint16_t xMax = in.word();
    const uint16_t yMax = in.word();
    in.word();  // resolutions
    in.word();
    in.skip(48);  // 16-entry palette
    in.byte();    // reserved
    const uint8_t planes = in.byte();
    const uint16_t bytesPerLine = in.word();
    in.word();  // palette information
    in.skip(58);

    int depth;
    if (bitsPerPixel == 8) {
        depth = planes == 3 ? 24 : 8;
    } else if (bitsPerPixel == 1) {
        depth = planes;
    } else {
        depth = bitsPerPixel;
    }
    if ((depth != 8 && depth != 24) || manufacturer != 10) VX_THROW("Unsupported PCX coding!");

    const uint16_t width = uint16_t(xMax - xMin + 1);
    const uint16_t height = uint16_t(yMax - yMin + 1);
    // Each line holds bytes-per-line bytes per plane; a picture wider than that would
    // take pixels from beyond the line.
    if (width > bytesPerLine) VX_THROW("Unsupported PCX coding!");

    const int planeCount = depth == 24 ? 3 : 1;
    const int64_t lineBytes = int64_t(bytesPerLine) * planeCount;
    // One run pair yields at most 63 bytes: refuse a header that the rest of the file
    // cannot fill before allocating for it.
    const int64_t left = in.remaining();
    if (left >= 0 && lineBytes * height > left * 63) VX_THROW("Stream read error!");

    target.create(width, height, depth == 24 ? RGB24 : INDEXED8, 1);
    if (height == 0) return;
    std::vector<uint8_t> line(size_t(lineBytes ? lineBytes : 1));
    RunDecoder runs(in);
    for (int32_t y = 0; y < height; ++y) {
        runs.line(line.data(), int32_t(lineBytes));
        // A picture of width 0 has rows but no pixel block; its lines are still read.
        if (width == 0) continue;
        uint8_t* row = target.row(y);
        if (depth == 8) {
            std::memcpy(row, line.data(), width);
        } else {
            const uint8_t* red = line.data();
            const uint8_t* green = red + bytesPerLine;
            const uint8_t* blue = green + bytesPerLine;
            for (int32_t x = 0; x < width; ++x) {
                row[3 * x] = red[x];
                row[3 * x + 1] = green[x];
                row[3 * x + 2] = blue[x];
            }
        }
    }
    if (depth == 8) {
        in.byte();  // the 12 that introduces the palette; not checked
        in.bytes(target.palette(), 768);
    }
}

void writeAll(OutputStream& out, const void* data, size_t n) {
    if (n > 0 && out.write(data, int32_t(n)) != int32_t(n)) VX_THROW("Stream write error!");
}

void encodeRun(const uint8_t* data, size_t n, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < n) {
        const uint8_t value = data[i];
        size_t count = 1;
        while (count < 63 && i + count < n && data[i + count] == value) ++count;
        if (count == 1 && value < 0xC0) {
            out.push_back(value);
        } else {
            out.push_back(uint8_t(0xC0 | count));
            out.push_back(value);
        }
        i += count;
    }
}

void writePcx(const Bitmap& source, OutputStream& out) {
    Bitmap converted;
    const Bitmap* bitmap = &source;
    if (source.format() == GRAY8) {
        converted.copyFrom(source);
        converted.convert(INDEXED8, 1);
        bitmap = &converted;
    } else if (source.format() != INDEXED8 && source.format() != RGB24) {
        converted.copyFrom(source);
        converted.convert(RGB24, 1);
        bitmap = &converted;
    }
    const bool onePlane = bitmap->format() == INDEXED8;
    const int32_t width = bitmap->width();
    const int32_t height = bitmap->height();
    const uint16_t bytesPerLine = uint16_t((width + 1) & ~1);

    uint8_t header[128] = {};
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    header[8] = uint8_t(width - 1);
    header[9] = uint8_t((width - 1) >> 8);
    header[10] = uint8_t(height - 1);
    header[11] = uint8_t((height - 1) >> 8);
    header[12] = 150;
    header[14] = 150;
    if (onePlane) header[61] = header[62] = header[63] = 255;
    header[65] = onePlane ? 1 : 3;
    header[66] = uint8_t(bytesPerLine);
    header[67] = uint8_t(bytesPerLine >> 8);
    header[68] = 1;
    writeAll(out, header, sizeof header);

    const size_t lineBytes = size_t(bytesPerLine) * (onePlane ? 1 : 3);
    std::vector<uint8_t> line(lineBytes);
    std::vector<uint8_t> encoded;
    for (int32_t y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), 0);
        const uint8_t* row = bitmap->row(y);
        if (onePlane) {
            if (width > 0) std::memcpy(line.data(), row, size_t(width));
        } else {
            for (int32_t x = 0; x < width; ++x) {
                line[x] = row[3 * x];
                line[bytesPerLine + x] = row[3 * x + 1];
                line[2 * bytesPerLine + x] = row[3 * x + 2];
            }
        }
        encoded.clear();
        encodeRun(line.data(), line.size(), encoded);
        writeAll(out, encoded.data(), encoded.size());
    }
    if (onePlane) {
        const uint8_t marker = 12;
        writeAll(out, &marker, 1);
        uint8_t palette[768] = {};
        if (bitmap->palette()) std::memcpy(palette, bitmap->palette(), sizeof palette);
        writeAll(out, palette, sizeof palette);
    }
}

}  // namespace

bool BitmapCodecPcx::read(Bitmap& target, InputStream& in) {
    try {
        ByteReader reader(in);
        readPcx(target, reader);
        codec_detail::setLastError(nullptr);
        return true;
    } catch (const RuntimeException& e) {
        codec_detail::setLastError(e.message());
        return false;
    }
}

bool BitmapCodecPcx::write(const Bitmap& source, OutputStream& out) {
    try {
        // The header keeps sizes as 16-bit maxima; bytes per line must stay 16-bit too.
        if (source.width() > 0xFFFE || source.height() > 0xFFFF)
            VX_THROW("Stream write error!");
        writePcx(source, out);
        codec_detail::setLastError(nullptr);
        return true;
    } catch (const RuntimeException& e) {
        codec_detail::setLastError(e.message());
        return false;
    }
}

}  // namespace vexcode
