#include "image/BitmapCodec.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "image/BitmapCodecs.h"
#include "support/Alloc.h"
#include "support/InputStream.h"
#include "support/RuntimeException.h"

namespace vexcode {

namespace {

BitmapCodecJpg g_jpg;
BitmapCodecPng g_png;
BitmapCodecTga g_tga;
BitmapCodecPcx g_pcx;

struct TableEntry {
    BitmapCodec* codec;
    int id;
};
const TableEntry kTable[] = {{&g_jpg, kCodecJpg}, {&g_png, kCodecPng}, {&g_tga, kCodecTga}, {&g_pcx, kCodecPcx}};

thread_local std::string t_lastError;

}  // namespace

namespace codec_detail {

void setLastError(const char* message) { t_lastError = message ? message : ""; }

uint8_t* readWholeStream(InputStream& in, int32_t* size) {
    const int32_t n = in.size();
    if (n < 1) VX_THROW("Stream error!");
    auto* block = static_cast<uint8_t*>(alloc_bytes(size_t(n)));
    if (!block) VX_THROW("Out of memory!");
    if (in.read(block, n) != n) {
        free_bytes(block);
        VX_THROW("Stream read error!");
    }
    *size = n;
    return block;
}

}  // namespace codec_detail

const char* lastCodecError() { return t_lastError.c_str(); }

BitmapCodec* codecForId(int id) {
    for (const TableEntry& e : kTable)
        if (e.id == id) return e.codec;
    return nullptr;
}

int codecIdForFileName(const char* fileName) {
    if (!fileName) return kCodecNone;
    const char* extension;
    if (std::strlen(fileName) <= 1) {
        extension = fileName;
    } else {
        const char* dot = std::strrchr(fileName, '.');
        if (!dot) return kCodecNone;
        extension = dot + 1;
    }
    for (const TableEntry& e : kTable)
        for (int i = 0; i < e.codec->extensionCount(); ++i)
            if (strcasecmp(extension, e.codec->extension(i)) == 0) return e.id;
    return kCodecNone;
}

bool readBitmapWithCodec(Bitmap& target, InputStream& in, int codecId) {
    BitmapCodec* codec = codecForId(codecId);
    if (!codec) {
        codec_detail::setLastError("No codec for this file name");
        return false;
    }
    return codec->read(target, in);
}

}  // namespace vexcode
