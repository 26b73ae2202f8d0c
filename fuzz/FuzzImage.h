#pragma once

#include <cstddef>
#include <cstdint>

#include "image/Bitmap.h"
#include "image/BitmapCodec.h"
#include "support/MemoryInputStream.h"
#include "support/MemoryOutputStream.h"
#include "support/RuntimeException.h"

namespace fuzz_image {

inline void decodeAndUse(int codecId, const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return;
    vexcode::MemoryInputStream in(data, int32_t(size));
    vexcode::Bitmap bitmap;
    if (!vexcode::readBitmapWithCodec(bitmap, in, codecId)) return;
    vexcode::BitmapCodec* codec = vexcode::codecForId(codecId);
    if (codec->canWrite()) {
        vexcode::MemoryOutputStream out;
        codec->write(bitmap, out);
    }
    try {
        bitmap.convert(vexcode::RGBA32, 1);
        bitmap.flipVertical();
        bitmap.convert(vexcode::GRAY8, 4);
    } catch (const vexcode::RuntimeException&) {
    }
}

}  // namespace fuzz_image
