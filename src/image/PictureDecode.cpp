#include "image/PictureDecode.h"

#include <cstdio>
#include <memory>
#include <string>

#include "image/Bitmap.h"
#include "image/BitmapCodec.h"
#include "image/BitmapCodecs.h"
#include "support/RuntimeException.h"

namespace vexcode {

namespace {

thread_local std::string t_error;

Bitmap* decodeAs(InputStream& in, const char* fileName, int format) {
    t_error.clear();
    const int codec = codecIdForFileName(fileName);
    if (codec == kCodecNone) {
        t_error = std::string("no picture format for the name \"") + (fileName ? fileName : "") + "\"";
        return nullptr;
    }
    std::unique_ptr<Bitmap> bitmap(new Bitmap());
    // A JPEG is decoded straight into the texture's layout: one block, no passes after.
    if (codec == kCodecJpg && format == RGBA32) {
        if (!BitmapCodecJpg::readRgba(*bitmap, in, true)) {
            t_error = lastCodecError();
            return nullptr;
        }
        return bitmap.release();
    }
    if (!readBitmapWithCodec(*bitmap, in, codec)) {
        t_error = lastCodecError();
        return nullptr;
    }
    try {
        bitmap->convert(format, 1);
        bitmap->flipVertical();
    } catch (const RuntimeException& e) {
        t_error = e.message();
        return nullptr;
    }
    return bitmap.release();
}

}  // namespace

Bitmap* decodePicture(InputStream& in, const char* fileName) { return decodeAs(in, fileName, RGBA32); }

Bitmap* decodeGrayPicture(InputStream& in, const char* fileName) { return decodeAs(in, fileName, GRAY8); }

Bitmap* decodeCombinedPicture(InputStream& colour, const char* colourName, InputStream& alpha, const char* alphaName) {
    std::unique_ptr<Bitmap> picture(decodePicture(colour, colourName));
    if (!picture) return nullptr;
    std::unique_ptr<Bitmap> map(decodeGrayPicture(alpha, alphaName));
    if (!map) return nullptr;
    // Reading the map at the colour picture's pixels must stay inside the map.
    if (map->width() != picture->width() || map->height() != picture->height()) {
        char text[200];
        std::snprintf(text, sizeof text, "the alpha map is %d x %d but the colour picture is %d x %d", map->width(),
                      map->height(), picture->width(), picture->height());
        t_error = text;
        return nullptr;
    }
    for (int32_t y = 0; y < picture->height(); ++y) {
        uint8_t* rgba = picture->row(y);
        const uint8_t* gray = map->row(y);
        for (int32_t x = 0; x < picture->width(); ++x) rgba[4 * x + 3] = uint8_t(255 - gray[x]);
    }
    return picture.release();
}

const char* lastDecodeError() { return t_error.c_str(); }

void clearDecodeError() { t_error.clear(); }

}  // namespace vexcode
