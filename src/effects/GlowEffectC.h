#pragma once

#include <cstdint>
#include <vector>

#include "demosystem/StaticClassDescC.h"
#include "model/DemoEffectC.h"

class ColorParamC;
class FloatParamC;
class GlowResourcesC;
class IntParamC;
class ParamGroupC;
class Vector2ParamC;

// "Glow effect": makes the bright parts of what is drawn already glow. Each frame it
// copies the window area under its box into a texture, keeps the pixels whose
// luminance reaches "Threshold" (turned white with "Saturate"), shrinks them into the
// shared p-buffer and adds that back over the area once per non-zero weight of a blur
// kernel, shifted by the weight's place, tinted with "Color" and weighted by
// "Density". Draws nothing on a driver without the needed extensions.
class GlowEffectC : public DemoEffectC {
public:
    static ClassIdentC class_id() { return {0xDE45EEC9, 0x456F4714}; }
    static PluginClass::ClassDescC& descriptor();

    // A blur kernel: `width` x `height` weights, rows top to bottom, normalised to a
    // sum of 1.
    struct Kernel {
        int width;
        int height;
        const float* weights;
    };
    // The kernel a "Kernel" value selects; values outside 0 to 7 give "3x3 average".
    static Kernel kernel(int32_t value);

    // The glow rectangle in window pixels.
    struct Rect {
        int x, y, width, height;
    };

    GlowEffectC();
    explicit GlowEffectC(EditableObjC* master);
    // Gives the shared resources back (a restore copy holds none of its own).
    ~GlowEffectC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    int group_count() override { return 2; }
    ParamGroupBaseC* group_at(int index) override;
    ClassIdentC get_class_ident() override { return class_id(); }
    const char* get_class_name() override { return "Glow effect"; }
    void set_default_file(int32_t, FileRefC*) override {}
    ParameterC* get_default_param(int32_t kind) override;
    int32_t hit_test(const Vec2C& point) override;
    // Acquires the shared resources when the device set holds the OpenGL device.
    int32_t initialise(int32_t reason, DemoInterfaceC* demo) override;
    void draw(int32_t local_time) override;
    void get_bounding_box(Box2C& box) override { box = box_; }
    Affine2C get_transform() override { return transform_matrix_; }

    GlowResourcesC* resources() const { return resources_; }
    // How the blurred glow is added back: in one pass where the driver runs fragment
    // programs (the default), or as one blended quad per kernel tap, as on drivers
    // without them; both over the lit parts of the rectangle only. The last way is the
    // per-tap quads over the whole rectangle, as it was done before. Process-wide; for
    // comparing them.
    enum class Composite { kOnePass, kPerTap, kPerTapWholeRectangle };
    static void set_composite(Composite composite);
    static Composite composite();
    // What the last draw computed: the glow rectangle and the kernel value used.
    Rect last_rect() const { return last_rect_; }
    int32_t last_kernel() const { return last_kernel_; }

private:
    // Parts of the small picture, in its texture coordinates (0 to 1).
    struct Span {
        float s0, t0, s1, t1;
    };
    static std::vector<Span> lit_spans(GlowResourcesC& resources, float reach);
    void glow_pass(int viewport_width, int viewport_height, const Rect& rect, const float colour[3], float threshold,
                   bool saturate, float density, float size, int32_t kernel_value);

    ParamGroupC* transform_ = nullptr;
    ParamGroupC* attributes_ = nullptr;
    Vector2ParamC* position_ = nullptr;
    Vector2ParamC* pivot_ = nullptr;
    Vector2ParamC* scale_ = nullptr;
    ColorParamC* colour_ = nullptr;
    FloatParamC* threshold_ = nullptr;
    IntParamC* saturate_ = nullptr;
    FloatParamC* density_ = nullptr;
    FloatParamC* size_ = nullptr;
    IntParamC* kernel_ = nullptr;

    Affine2C transform_matrix_;
    Box2C box_;
    GlowResourcesC* resources_ = nullptr;
    Rect last_rect_{0, 0, 0, 0};
    int32_t last_kernel_ = 0;
};
