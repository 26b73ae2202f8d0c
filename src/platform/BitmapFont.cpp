#include "platform/BitmapFont.h"

#include <SDL_opengl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <strings.h>

#include <vector>

namespace platform {

namespace {

FT_Library freetype() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return library;
}

// The file of a regular, upright face of `family` when fontconfig knows one by that
// very name (not a substitute). Empty otherwise.
std::string find_family(const char* family, std::string& found_family) {
    if (!FcInit()) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    if (match) {
        FcChar8* name = nullptr;
        bool same = false;
        // "monospace" is a generic name: whatever fontconfig maps it to will do.
        bool generic = strcasecmp(family, "monospace") == 0;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
            if (generic || strcasecmp(reinterpret_cast<const char*>(name), family) == 0) {
                same = true;
                found_family = reinterpret_cast<const char*>(name);
                break;
            }
        }
        FcChar8* path = nullptr;
        if (same && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    return file;
}

// Windows-1252 codes 0x80 to 0x9F; 0 where the set leaves a code undefined.
const char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char32_t unicode_of(int code) {
    if (code >= 0x80 && code < 0xA0) return kCp1252High[code - 0x80];
    return char32_t(code);
}

}  // namespace

std::unique_ptr<BitmapFont> BitmapFont::open(const char* face, int pixel_height) {
    FT_Library library = freetype();
    if (!library || pixel_height < 1) return nullptr;
    const char* candidates[] = {face && *face ? face : "monospace", "Liberation Mono", "DejaVu Sans Mono", "monospace"};
    for (const char* candidate : candidates) {
        std::string family;
        std::string file = find_family(candidate, family);
        if (file.empty()) continue;
        FT_Face ft_face = nullptr;
        if (FT_New_Face(library, file.c_str(), 0, &ft_face) != 0) continue;
        if (FT_Set_Pixel_Sizes(ft_face, 0, FT_UInt(pixel_height)) != 0) {
            FT_Done_Face(ft_face);
            continue;
        }
        std::unique_ptr<BitmapFont> font(new BitmapFont());
        font->face_ = ft_face;
        font->family_ = family;
        font->file_ = file;
        return font;
    }
    return nullptr;
}

BitmapFont::~BitmapFont() {
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

bool BitmapFont::make_display_lists(int first, int count, uint32_t list_base) const {
    FT_Face face = static_cast<FT_Face>(face_);
    // glBitmap copies its bits into the list under the unpack state of the moment.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    bool ok = true;
    std::vector<GLubyte> bits;
    for (int i = 0; i < count; ++i) {
        // Codes the font has no glyph for get its missing-glyph mark, as on screen.
        if (FT_Load_Char(face, unicode_of(first + i), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
            ok = false;
            continue;
        }
        FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        int width = int(bitmap.width), rows = int(bitmap.rows);
        int row_bytes = (width + 7) / 8;
        bits.assign(size_t(row_bytes) * size_t(rows), 0);
        // FreeType gives the top row first, one bit per pixel, the leftmost in the high
        // bit; glBitmap wants the bottom row first in the same bit order.
        for (int r = 0; r < rows; ++r) {
            const unsigned char* src = bitmap.buffer + ptrdiff_t(r) * bitmap.pitch;
            if (bitmap.pitch < 0) src = bitmap.buffer + ptrdiff_t(rows - 1 - r) * -bitmap.pitch;
            GLubyte* dst = bits.data() + size_t(rows - 1 - r) * size_t(row_bytes);
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                for (int b = 0; b < row_bytes; ++b) dst[b] = src[b];
            } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                for (int x = 0; x < width; ++x)
                    if (src[x] >= 128) dst[x / 8] |= GLubyte(0x80 >> (x % 8));
            }
        }
        glNewList(list_base + GLuint(i), GL_COMPILE);
        glBitmap(width, rows, GLfloat(-glyph->bitmap_left), GLfloat(rows - glyph->bitmap_top),
                 GLfloat((glyph->advance.x + 32) >> 6), 0.0f, bits.empty() ? nullptr : bits.data());
        glEndList();
    }
    glPopClientAttrib();
    return ok;
}

}  // namespace platform
