#include "effects/GlowEffectC.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/GraphicsViewportC.h"
#include "effects/GlowErrors.h"
#include "effects/GlowResourcesC.h"
#include "engine/PBuffer.h"
#include "model/ColorParamC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParamGroupC.h"
#include "model/Vector2ParamC.h"
#include "platform/GLContext.h"
#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"
#include "support/RuntimeException.h"

namespace {

const ClassIdentC kOpenGLDevice(0, 0x2710);

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<GlowEffectC>,
    .kind = PluginClass::kKindEffect,
    .ident = {0xDE45EEC9, 0x456F4714},
    .family = {0, 0x1000000},
    .name = "Glow effect",
    .description = "Glow effect (Aug  7 2003)",
    .author = "Velkaram developers",
    .copyright_line = "Copyright (c) Velkaram developers",
    .web_address = "",
    .help_page = "res://glow_effect_help.html",
    .extensions = nullptr,
    .needed_drivers = &kOpenGLDevice,
    .needed_driver_count = 1,
};

constexpr uint32_t kVersion = 2;

// The eight kernels as stored, rows top to bottom. "3x3 smooth" really has 1 4 1 as
// its last row; documents were made with that, so it stays.
struct RawKernel {
    int width, height;
    std::array<float, 36> weights;
};
constexpr RawKernel kRawKernels[8] = {
    {3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {4, 4, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {5, 5, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {6, 6, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
            1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {3, 3, {1, 2, 1, 2, 4, 2, 1, 4, 1}},
    {4, 4, {1, 2, 2, 1, 2, 4, 4, 2, 2, 4, 4, 2, 1, 2, 2, 1}},
    {5, 5, {2, 3, 3, 3, 2, 3, 4, 4, 4, 3, 3, 4, 6, 4, 3, 3, 4, 4, 4, 3, 2, 3, 3, 3, 2}},
    {6, 6, {1, 1, 1, 1, 1, 1, 1, 2, 4, 4, 2, 1, 1, 4, 8, 8, 4, 1,
            1, 4, 8, 8, 4, 1, 1, 2, 4, 4, 2, 1, 1, 1, 1, 1, 1, 1}},
};

struct NormalisedKernels {
    std::array<std::array<float, 36>, 8> weights{};
    NormalisedKernels() {
        for (int k = 0; k < 8; ++k) {
            const RawKernel& raw = kRawKernels[k];
            const int n = raw.width * raw.height;
            float sum = 0.0f;
            for (int i = 0; i < n; ++i) sum += raw.weights[size_t(i)];
            if (sum == 0.0f) sum = 1.0f;
            for (int i = 0; i < n; ++i) weights[size_t(k)][size_t(i)] = raw.weights[size_t(i)] / sum;
        }
    }
};

const NormalisedKernels& normalised() {
    static const NormalisedKernels k;
    return k;
}

void textured_quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    glBegin(GL_QUADS);
    glTexCoord2f(u0, v0);
    glVertex3f(x0, y0, 1.0f);
    glTexCoord2f(u1, v0);
    glVertex3f(x1, y0, 1.0f);
    glTexCoord2f(u1, v1);
    glVertex3f(x1, y1, 1.0f);
    glTexCoord2f(u0, v1);
    glVertex3f(x0, y1, 1.0f);
    glEnd();
}

void pixel_projection(double width, double height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -10.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.375f, 0.375f, 0.0f);
}

GlowEffectC::Composite g_composite = GlowEffectC::Composite::kOnePass;

}  // namespace

std::vector<GlowEffectC::Span> GlowEffectC::lit_spans(GlowResourcesC& r, float reach) {
    // Read from the surface, which is bound here.
    const int side = r.pbuffer.size();
    std::vector<uint8_t>& texels = r.readback;
    texels.resize(size_t(side) * size_t(side) * 3);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, side, side, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);

    constexpr int kTile = 8;
    const int tiles = (side + kTile - 1) / kTile;
    std::vector<uint8_t> lit(size_t(tiles) * size_t(tiles), 0);
    for (int y = 0; y < side; ++y) {
        const uint8_t* row = &texels[size_t(y) * size_t(side) * 3];
        for (int x = 0; x < side; ++x)
            if (row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) lit[size_t(y / kTile) * size_t(tiles) + size_t(x / kTile)] = 1;
    }
    // A lit texel is seen by taps up to `reach` away, through a bilinear footprint of
    // one texel more, from pixels up to a texel off its centre.
    const int margin = (int(std::ceil(double(reach) * side)) + 2 + kTile - 1) / kTile;
    std::vector<uint8_t> near(lit.size(), 0);
    for (int ty = 0; ty < tiles; ++ty)
        for (int tx = 0; tx < tiles; ++tx) {
            if (!lit[size_t(ty) * size_t(tiles) + size_t(tx)]) continue;
            for (int y = std::max(0, ty - margin); y <= std::min(tiles - 1, ty + margin); ++y)
                for (int x = std::max(0, tx - margin); x <= std::min(tiles - 1, tx + margin); ++x)
                    near[size_t(y) * size_t(tiles) + size_t(x)] = 1;
        }
    std::vector<Span> spans;
    const float unit = float(kTile) / float(side);
    bool all = true;
    for (uint8_t n : near) all = all && n;
    if (all) return {Span{0.0f, 0.0f, 1.0f, 1.0f}};
    for (int ty = 0; ty < tiles; ++ty)
        for (int tx = 0; tx < tiles;) {
            if (!near[size_t(ty) * size_t(tiles) + size_t(tx)]) {
                ++tx;
                continue;
            }
            int end = tx;
            while (end < tiles && near[size_t(ty) * size_t(tiles) + size_t(end)]) ++end;
            spans.push_back(Span{float(tx) * unit, float(ty) * unit, std::min(1.0f, float(end) * unit),
                                 std::min(1.0f, float(ty + 1) * unit)});
            tx = end;
        }
    return spans;
}

void GlowEffectC::set_composite(Composite composite) { g_composite = composite; }
GlowEffectC::Composite GlowEffectC::composite() { return g_composite; }

PluginClass::ClassDescC& GlowEffectC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

GlowEffectC::Kernel GlowEffectC::kernel(int32_t value) {
    const int k = value >= 0 && value <= 7 ? int(value) : 0;
    return Kernel{kRawKernels[k].width, kRawKernels[k].height, normalised().weights[size_t(k)].data()};
}

GlowEffectC::GlowEffectC() {
    transform_ = new ParamGroupC(this, "Transform", 0);
    position_ = transform_->add(
        new Vector2ParamC(transform_, "Position", Vec2C{0, 0}, 0, 129, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.1f));
    pivot_ = transform_->add(
        new Vector2ParamC(transform_, "Pivot", Vec2C{0, 0}, 1, 769, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.1f));
    scale_ = transform_->add(
        new Vector2ParamC(transform_, "Scale", Vec2C{1, 1}, 2, 33, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.1f));
    attributes_ = new ParamGroupC(this, "Attributes", 1);
    colour_ = attributes_->add(new ColorParamC(attributes_, "Color", RgbaC{1, 1, 1, 1}, 0, 16, true));
    threshold_ = attributes_->add(new FloatParamC(attributes_, "Threshold", 0.7f, 1, 33, true, 0.0f, 1.0f, 0.01f));
    saturate_ = attributes_->add(new IntParamC(attributes_, "Saturate", 0, 2, 2, true, 0, 1, 1));
    saturate_->add_label_text(0, "No");
    saturate_->add_label_text(1, "Yes");
    density_ = attributes_->add(new FloatParamC(attributes_, "Density", 1.0f, 3, 1, true, 0.0f, 10.0f, 0.1f));
    size_ = attributes_->add(new FloatParamC(attributes_, "Size", 1.0f, 4, 1, true, 0.0f, 10.0f, 0.1f));
    kernel_ = attributes_->add(new IntParamC(attributes_, "Kernel", 0, 5, 2, true, 0, 7, 1));
    static const char* const kKernelLabels[8] = {"3x3 average", "4x4 average", "5x5 average", "6x6 average",
                                                 "3x3 smooth",  "4x4 smooth",  "5x5 smooth",  "6x6 smooth"};
    for (int i = 0; i < 8; ++i) kernel_->add_label_text(i, kKernelLabels[i]);
}

GlowEffectC::GlowEffectC(EditableObjC* master) : DemoEffectC(master) {}

GlowEffectC::~GlowEffectC() {
    if (is_restore_copy()) return;
    GlowResourcesC::release(resources_);
    transform_->release();
    attributes_->release();
}

BaseObjC* GlowEffectC::create() { return new GlowEffectC(); }
EditableObjC* GlowEffectC::create_restore_copy(EditableObjC* master) { return new GlowEffectC(master); }

void GlowEffectC::restore(EditableObjC* source) {
    auto* s = static_cast<GlowEffectC*>(source);
    if (s && s != this) {
        transform_ = s->transform_;
        attributes_ = s->attributes_;
        position_ = s->position_;
        pivot_ = s->pivot_;
        scale_ = s->scale_;
        colour_ = s->colour_;
        threshold_ = s->threshold_;
        saturate_ = s->saturate_;
        density_ = s->density_;
        size_ = s->size_;
        kernel_ = s->kernel_;
        resources_ = s->resources_;
    }
    DemoEffectC::restore(source);
}

int GlowEffectC::save(ChunkWriterC* writer) { return save_with_groups(writer, kVersion); }
int GlowEffectC::load(ChunkReaderC* reader) { return load_with_groups(reader, kVersion); }

ParamGroupBaseC* GlowEffectC::group_at(int index) {
    return index == 0 ? transform_ : index == 1 ? attributes_ : nullptr;
}

ParameterC* GlowEffectC::get_default_param(int32_t kind) {
    if (kind == kPositionParam) return position_;
    if (kind == kScaleParam) return scale_;
    if (kind == kPivotParam) return pivot_;
    return nullptr;
}

int32_t GlowEffectC::hit_test(const Vec2C& point) { return box_.contains(point) ? 1 : 0; }

int32_t GlowEffectC::initialise(int32_t reason, DemoInterfaceC* demo) {
    DemoEffectC::initialise(reason, demo);
    DeviceSetC* devices = demo ? demo->get_device_set() : nullptr;
    if (devices && devices->find_by_class(kOpenGLDevice) && !resources_) resources_ = GlowResourcesC::acquire();
    return 0;
}

void GlowEffectC::draw(int32_t t) {
    DemoInterfaceC* demo = demo_interface();
    if (!demo) return;
    const Vec2C position = position_->value_at(t);
    const Vec2C pivot = pivot_->value_at(t);
    const Vec2C scale = scale_->value_at(t);
    transform_matrix_ =
        Affine2C::translate(pivot).followed_by(Affine2C::scale(scale)).followed_by(Affine2C::translate(position));
    const Vec2C a = transform_matrix_.apply(Vec2C{-50, -50});
    const Vec2C b = transform_matrix_.apply(Vec2C{50, 50});
    box_ = Box2C(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));

    DeviceSetC* devices = demo->get_device_set();
    DeviceIfaceC* device = devices ? devices->find_by_class(kOpenGLDevice) : nullptr;
    auto* viewport = static_cast<GraphicsViewportC*>(device ? device->query_interface(family::kViewport) : nullptr);
    if (!viewport) return;
    viewport->set_ortho(box_, box_.minimum.x, box_.maximum.x, box_.maximum.y, box_.minimum.y, -1.0f, 1.0f);

    const RgbaC colour = colour_->value_at(t);
    const float threshold = threshold_->value_at(t);
    const int32_t saturate = saturate_->value_at(t);
    const float density = density_->value_at(t);
    const float size = size_->value_at(t);
    const int32_t kernel_value = kernel_->value_at(t);
    last_kernel_ = kernel_value;

    const Box2C layout = viewport->get_layout_rect();
    const Vec2C l0 = viewport->layout_to_pixel(layout.minimum);
    const Vec2C l1 = viewport->layout_to_pixel(layout.maximum);
    const Vec2C b0 = viewport->layout_to_pixel(box_.minimum);
    const Vec2C b1 = viewport->layout_to_pixel(box_.maximum);
    const float min_x = std::clamp(std::floor(b0.x), std::min(l0.x, l1.x), std::max(l0.x, l1.x));
    const float min_y = std::clamp(std::floor(b0.y), std::min(l0.y, l1.y), std::max(l0.y, l1.y));
    const float max_x = std::clamp(std::ceil(b1.x), std::min(l0.x, l1.x), std::max(l0.x, l1.x));
    const float max_y = std::clamp(std::ceil(b1.y), std::min(l0.y, l1.y), std::max(l0.y, l1.y));
    Rect rect{0, 0, 0, 0};
    // A box of corners beyond any window (a wild animated value, a broken layout)
    // glows nowhere.
    auto sane = [](float v) { return std::isfinite(v) && std::fabs(v) < 1e9f; };
    if (sane(min_x) && sane(min_y) && sane(max_x) && sane(max_y))
        rect = Rect{int(min_x), int(min_y), int(std::fabs(max_x - min_x)), int(std::fabs(max_y - min_y))};
    last_rect_ = rect;
    if (resources_ && rect.width > 0 && rect.height > 0) {
        const float rgb[3] = {colour.r, colour.g, colour.b};
        glow_pass(viewport->get_width(), viewport->get_height(), rect, rgb, threshold, saturate != 0, density, size,
                  kernel_value);
    }
}

void GlowEffectC::glow_pass(int viewport_width, int viewport_height, const Rect& rect, const float colour[3],
                            float threshold, bool saturate, float density, float size, int32_t kernel_value) {
    GlowResourcesC& r = *resources_;
    if (!r.ready) return;
    platform::GLWindow* window = platform::GLContext::current_window();
    platform::GLContext* context = platform::GLContext::current();
    if (!window) throw vexcode::RuntimeException(glow_errors::kNoDeviceContext, "Current OpenGL device context is NULL.");
    if (!context)
        throw vexcode::RuntimeException(glow_errors::kNoRenderingContext, "Current OpenGL rendering context is NULL.");
    const vexcode::GLExtensions& ext = vexcode::glExtensions();
    // The device opened a new window since: the p-buffer goes with the old one.
    if (r.pbuffer.lost()) {
        r.pbuffer.create(GlowResourcesC::kPBufferSize);
        r.shader.reset();
    }
    glBindTexture(GL_TEXTURE_2D, r.copy_texture);

    // Bright pass set-up, into the surface, the window's state put aside.
    r.pbuffer.begin_drawing();
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    pixel_projection(rect.width, rect.height);
    // Unit 0 maps a texel c to 0.5 c + 0.5, the signed range dot3 expects.
    static const float kHalf[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, r.copy_texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_CONSTANT_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_CONSTANT_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_COLOR);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kHalf);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 1.0f);
    // Unit 1: dot3 with these constants, scaled by 2, gives the luminance 0.2125 R +
    // 0.7154 G + 0.0730 B in every channel, alpha included, for the alpha test. The
    // constants are exact float32 bit patterns.
    static const float kLuminance[4] = {0.553125f, 0.67885f, 0.51825f, 0.5f};
    ext.glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, r.copy_texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_DOT3_RGBA_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_CONSTANT_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kLuminance);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 2.0f);
    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 2.0f);
    ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    glAlphaFunc(GL_GEQUAL, threshold);
    glEnable(GL_ALPHA_TEST);
    if (saturate) {
        // Fog this dense turns every fragment at depth 1 white.
        static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glFogfv(GL_FOG_COLOR, kWhite);
        glFogi(GL_FOG_MODE, GL_EXP);
        glFogf(GL_FOG_DENSITY, 10.0f);
        glEnable(GL_FOG);
    }

    // The rectangle in tiles of the copy texture, rows from the bottom; the whole
    // rectangle lands, shrunk, in the p-buffer.
    for (int ty = 0; ty < rect.height; ty += r.copy_height) {
        const int th = std::min(r.copy_height, rect.height - ty);
        for (int tx = 0; tx < rect.width; tx += r.copy_width) {
            const int tw = std::min(r.copy_width, rect.width - tx);
            r.pbuffer.pause();
            glBindTexture(GL_TEXTURE_2D, r.copy_texture);
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rect.x + tx, rect.y + ty, tw, th);
            r.pbuffer.resume();
            const float u = float(tw) / float(r.copy_width), v = float(th) / float(r.copy_height);
            glBegin(GL_QUADS);
            const float xs[4] = {float(tx), float(tx + tw), float(tx + tw), float(tx)};
            const float ys[4] = {float(ty), float(ty), float(ty + th), float(ty + th)};
            const float us[4] = {0.0f, u, u, 0.0f};
            const float vs[4] = {0.0f, 0.0f, v, v};
            for (int i = 0; i < 4; ++i) {
                ext.glMultiTexCoord2fARB(GL_TEXTURE0_ARB, us[i], vs[i]);
                ext.glMultiTexCoord2fARB(GL_TEXTURE1_ARB, us[i], vs[i]);
                glVertex3f(xs[i], ys[i], 1.0f);
            }
            glEnd();
        }
    }
    // Where the shrunk picture is black every tap adds nothing: the composite is drawn
    // only over the parts of the rectangle that lie within the kernel's reach of a lit
    // texel. The same pixels get the same sums; thin lines and small bright spots then
    // cost a small part of a full-rectangle pass.
    const Kernel k = kernel(kernel_value);
    const float reach = size * 0.015f;  // the largest tap offset, in texture coordinates
    const std::vector<Span> spans = g_composite == Composite::kPerTapWholeRectangle
                                        ? std::vector<Span>{Span{0.0f, 0.0f, 1.0f, 1.0f}}
                                        : lit_spans(r, reach);

    // Composite set-up, in the window's state: the surface added back, tinted.
    r.pbuffer.end_drawing();
    pixel_projection(viewport_width, viewport_height);
    ext.glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D, r.pbuffer.texture());
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_CONSTANT_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_CONSTANT_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 1.0f);
    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);

    const float x0 = float(rect.x), y0 = float(rect.y);
    // A span of the small picture as a part of the rectangle, with the texture
    // coordinates the whole quad has there.
    auto each_span = [&](auto&& draw) {
        for (const Span& sp : spans) {
            const float a0 = x0 + sp.s0 * float(rect.width), a1 = x0 + sp.s1 * float(rect.width);
            const float b0 = y0 + sp.t0 * float(rect.height), b1 = y0 + sp.t1 * float(rect.height);
            draw(a0, b0, a1, b1, sp.s0, sp.t0, sp.s1, sp.t1);
        }
    };
    auto tap_offset = [&](int c, int row, float& u, float& v) {
        u = (float(c) - float(k.width - 1) / 2.0f) * size * 0.03f / float(k.width - 1);
        v = (float(row) - float(k.height - 1) / 2.0f) * size * 0.03f / float(k.height - 1);
    };
    int taps_in_kernel = 0;
    for (int i = 0; i < k.width * k.height; ++i) taps_in_kernel += k.weights[i] != 0.0f ? 1 : 0;
    if (g_composite == Composite::kOnePass && r.shader.ready(taps_in_kernel)) {
        // The blend's source alpha is an 8-bit value: the per-tap weights are taken as
        // it stores them, so both ways add the same amounts.
        float taps[GlowShaderC::kMaxTaps][3];
        int count = 0;
        for (int c = 0; c < k.width; ++c) {
            for (int row = 0; row < k.height; ++row) {
                const float w = k.weights[row * k.width + c];
                if (w == 0.0f) continue;
                tap_offset(c, row, taps[count][0], taps[count][1]);
                taps[count][2] = std::round(std::clamp(density * w, 0.0f, 1.0f) * 255.0f);
                ++count;
            }
        }
        // The texture stage clamps its constant colour.
        float tint[3];
        for (int i = 0; i < 3; ++i) tint[i] = std::clamp(colour[i], 0.0f, 1.0f);
        glBlendFunc(GL_ONE, GL_ONE);
        each_span([&](float a0, float b0, float a1, float b1, float s0, float t0, float s1, float t1) {
            r.shader.draw(a0, b0, a1, b1, s0, t0, s1, t1, tint, taps, count);
        });
        // What the per-tap way leaves: effects drawn after the glow may enable blending
        // without setting the function.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    } else {
        for (int c = 0; c < k.width; ++c) {
            for (int row = 0; row < k.height; ++row) {
                const float w = k.weights[row * k.width + c];
                if (w == 0.0f) continue;
                const float tap[4] = {colour[0], colour[1], colour[2], density * w};
                glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, tap);
                float u = 0.0f, v = 0.0f;
                tap_offset(c, row, u, v);
                each_span([&](float a0, float b0, float a1, float b1, float s0, float t0, float s1, float t1) {
                    textured_quad(a0, b0, a1, b1, s0 + u, t0 + v, s1 + u, t1 + v);
                });
            }
        }
    }

    // Clean-up; the depth test stays off and the matrices as the composite set them.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_FOG);
    glDepthMask(GL_TRUE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}
