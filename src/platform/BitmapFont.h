#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A font for OpenGL bitmap text: each character becomes a display list that draws its
// glyph with glBitmap at the current raster position and advances that position by
// the character's width, as the window system's bitmap-font lists do.
class BitmapFont {
public:
    // The face named `face` with an em height of `pixel_height` pixels. When the system
    // lacks the face, a monospace of the same metrics stands in (Liberation Mono), then
    // DejaVu Sans Mono, then the system's monospace. Null when no font can be loaded.
    static std::unique_ptr<BitmapFont> open(const char* face, int pixel_height);
    ~BitmapFont();
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

    // Compiles display lists list_base .. list_base + count - 1 for the characters first
    // .. first + count - 1 (codes of the Windows-1252 character set). Needs a current
    // context; false when a glyph cannot be rendered.
    bool make_display_lists(int first, int count, uint32_t list_base) const;

    // The family that was found, and its file.
    const std::string& family() const { return family_; }
    const std::string& file() const { return file_; }

private:
    BitmapFont() = default;

    void* face_ = nullptr;  // FT_Face
    std::string family_;
    std::string file_;
};

}  // namespace platform
