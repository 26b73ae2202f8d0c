#pragma once

#include <cstdint>

#include "demosystem/GraphicsGuiDrawC.h"

class GraphicsDeviceC;
class GraphicsViewportC;

// The immediate drawing interface of the OpenGL device (class (0, 0x2712)). Draws in
// layout units through the device's current viewport. The virtual order is binding for
// plugin libraries.
class GLGuiDrawC : public GraphicsGuiDrawC {
public:
    static ClassIdentC class_id() { return {0, 0x2712}; }
    // Characters 0 to 254 have lists; one more, left empty, makes byte 255 draw nothing
    // instead of whatever list happens to follow.
    static constexpr int kFontLists = 256;

    explicit GLGuiDrawC(GraphicsDeviceC* device) : device_(device) {}
    // The font's lists stay with the share group; release_font_lists frees them.
    ~GLGuiDrawC() override = default;

    // Operations 0 to 13.
    GLGuiDrawC* create() override { return new GLGuiDrawC(device_); }
    FamilyIdentC family_ident() override { return family::kGuiDraw; }
    ClassIdentC class_ident() override { return class_id(); }
    const char* get_name() override { return "OpenGL GUIDI"; }
    bool is_available() override { return false; }
    DeviceIfaceC* query_interface(const FamilyIdentC&) override { return nullptr; }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }

    // Operations 14 to 26.
    void fill_view(const RgbaC& colour) override;
    void begin_gui() override;
    void end_gui() override {}
    void set_font(platform::BitmapFont* font) override;
    void draw_text(const Vec2C& point, const char* text) override;
    void set_color(const RgbaC& colour) override;
    void set_point_size(float size) override;
    void draw_line(const Vec2C& a, const Vec2C& b) override;
    void draw_point(const Vec2C& p) override;
    void draw_grid(float width, float height, float spacing) override;
    void draw_selection(const Vec2C& a, const Vec2C& b) override;
    void draw_box(const Vec2C& a, const Vec2C& b) override;
    void draw_circle(const Vec2C& centre, float radius) override;

    // Deletes the font's display lists; needs a context of the device's share group
    // current (the device calls it before its context goes).
    void release_font_lists();
    uint32_t font_base() const { return font_base_; }

private:
    GraphicsViewportC* viewport() const;

    GraphicsDeviceC* device_;
    uint32_t font_base_ = 0;
};
