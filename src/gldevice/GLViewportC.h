#pragma once

#include "demosystem/GraphicsViewportC.h"

// The viewport of the OpenGL device and of its offscreen buffers (class (0, 0x2711)).
// Layout units map to pixels with the same scale in both directions when the layout is
// fitted into a window; every projection it sets also sets the scissor rectangle of
// the effect's box. The virtual order is binding for plugin libraries.
class GLViewportC : public GraphicsViewportC {
public:
    static ClassIdentC class_id() { return {0, 0x2711}; }
    enum ProjectionKind : int { kOrtho = 0, kPerspective = 1, kPixelOrtho = 2 };

    // Operations 0 to 13.
    GLViewportC* create() override;
    FamilyIdentC family_ident() override { return family::kViewport; }
    ClassIdentC class_ident() override { return class_id(); }
    const char* get_name() override { return "OpenGL Viewport"; }
    bool is_available() override { return false; }
    DeviceIfaceC* query_interface(const FamilyIdentC&) override { return nullptr; }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }

    // Operations 14 to 30.
    void set_perspective(const Box2C& box, float fov, float aspect, float near_plane, float far_plane) override;
    void set_ortho(const Box2C& box, float left, float right, float top, float bottom, float near_plane,
                   float far_plane) override;
    void set_pixel_ortho(const Box2C& box, float near_plane, float far_plane) override;
    Vec2C pixel_to_layout(const Vec2C& point) override;
    Vec2C layout_to_pixel(const Vec2C& point) override;
    Vec2C pixel_delta_to_layout(const Vec2C& delta) override;
    Vec2C layout_delta_to_pixel(const Vec2C& delta) override;
    Box2C get_layout_rect() override { return layout_; }
    Box2C get_view_rect() override { return view_; }
    int get_width() override { return width_; }
    int get_height() override { return height_; }
    float get_pixel_aspect() override { return pixel_aspect_; }
    void set_pixel_aspect(float aspect) override { pixel_aspect_ = aspect; }
    void set_window_rect(int x, int y, int width, int height) override;
    void set_layout_rect(const Box2C& box) override;
    void set_view_rect(const Box2C& box) override { view_ = box; }
    void apply() override;

    // The device's resizing. fit_layout makes the layout rectangle the view rectangle,
    // taken from the origin and centred in a rectangle of the window's aspect ratio,
    // so that layout units stay square; nothing changes for an empty window or view.
    // grow_layout keeps the scale and the centre and shows more or less of the layout
    // (embedded windows).
    void fit_layout(int width, int height);
    void grow_layout(int width, int height);

    // What the last projection set, as the device and tests see it.
    struct Scissor {
        int x, y, width, height;
    };
    Scissor scissor() const { return scissor_; }
    int projection_kind() const { return kind_; }
    // left, right, bottom, top, near, far
    const double* projection_bounds() const { return bounds_; }
    int get_x() const { return x_; }
    int get_y() const { return y_; }
    double pixels_per_unit_x() const { return pixels_per_unit_x_; }
    double pixels_per_unit_y() const { return pixels_per_unit_y_; }

private:
    void rescale();
    void set_scissor_of(const Box2C& box);
    void load_projection() const;

    Box2C layout_;
    Box2C view_;
    int width_ = 0;
    int height_ = 0;
    int x_ = 0;
    int y_ = 0;
    double units_per_pixel_x_ = 0.0;
    double units_per_pixel_y_ = 0.0;
    double pixels_per_unit_x_ = 0.0;
    double pixels_per_unit_y_ = 0.0;
    float pixel_aspect_ = 1.0f;
    int kind_ = kOrtho;
    Scissor scissor_{0, 0, 1, 1};
    double bounds_[6] = {-1.0, 1.0, -1.0, 1.0, -1.0, 1.0};
};
