/*
 * Draws a "GLSL shader" item into a rectangle as a layer effect, with four keyable parameter
 * groups: Transform, Attributes, Channels and Uniforms, at group indices 0 to 3. sync_uniforms
 * refits Uniforms to the uniforms the chosen shader items declare, and runs before saving, before
 * the Uniforms group is handed out and at the start of each draw. A draw works out the rectangle,
 * computes time, delta and frame, binds a texture for each channel and fills the rectangle with
 * one quad under the shader program. A restore copy shares its master's groups and parameters. The
 * effect owns two textures, one for the frame below and one for the music, and frees them on
 * initialise reasons 2 and 3.
 */
#include "ShaderEffectC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "MusicSpectrum.h"
#include "ShaderItemC.h"
#include "ShaderProgram.h"
#include "UniformGroupC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FrameTimeC.h"
#include "demosystem/GraphicsViewportC.h"
#include "demosystem/ImageItemC.h"
#include "demosystem/MusicSourceC.h"
#include "model/AnimCurveC.h"
#include "model/ColorParamC.h"
#include "model/FileParamC.h"
#include "model/FileRefKeyC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParamGroupC.h"
#include "model/Vector2ParamC.h"
#include "platform/GLContext.h"
#include "platform/GLHeaders.h"
#include "support/RuntimeException.h"

namespace {

// The one device class the plugin needs; draw also uses it to find the device that gives the
// viewport.
const ClassIdentC kOpenGLDevice(0, 0x2710);

// Registration record: `create` builds instances, and `needed_drivers` with a count of 1 points at
// kOpenGLDevice.
const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<ShaderEffectC>,
    .kind = PluginClass::kKindEffect,
    .ident = {ShaderEffectC::kIdent[0], ShaderEffectC::kIdent[1]},
    .family = {0, 0x1000000},
    .name = "Shader",
    .description = "A GLSL fragment shader drawn into a rectangle, with keyed uniforms and four input channels",
    .author = "Velkaram developers",
    .copyright_line = "Copyright (c) Velkaram developers",
    .web_address = "https://velkaram.invalid/",
    .help_page = "",
    .extensions = nullptr,
    .needed_drivers = &kOpenGLDevice,
    .needed_driver_count = 1,
};

// Version written by save_with_groups and passed to load_with_groups when loading.
constexpr uint32_t kVersion = 1;
constexpr unsigned kTexture0 = 0x84C0;  // GL_TEXTURE0

// Looks up glActiveTexture once and keeps it in a function-local static; when the lookup gives
// null, the call does nothing and every channel binds on whichever unit is active.
void active_texture(int unit) {
    using ActiveTexture = void (*)(unsigned);
    static ActiveTexture f = reinterpret_cast<ActiveTexture>(platform::GLContext::proc_address("glActiveTexture"));
    if (f) f(kTexture0 + unsigned(unit));
}

// Parameter names, indexed by channel number, used when the constructor builds the Channels group.
const char* const kChannelNames[ShaderEffectC::kChannels] = {"Channel 0", "Channel 1", "Channel 2", "Channel 3"};
const char* const kPictureNames[ShaderEffectC::kChannels] = {"Channel 0 picture", "Channel 1 picture",
                                                             "Channel 2 picture", "Channel 3 picture"};

}  // namespace

PluginClass::ClassDescC& ShaderEffectC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

// Group indices 0 to 3 match the cases of group_at. Inside Channels, channel i keeps its kind at
// index 2i and its picture at 2i + 1, so channel 1 uses 2 and 3. A Size of 0 x 0, the default,
// makes draw use the whole layout.
ShaderEffectC::ShaderEffectC() {
    transform_ = new ParamGroupC(this, "Transform", 0);
    position_ = transform_->add(
        new Vector2ParamC(transform_, "Position", Vec2C{0, 0}, 0, 129, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.1f));
    attributes_ = new ParamGroupC(this, "Attributes", 1);
    shader_ = attributes_->add(
        new FileParamC(attributes_, "Shader", family::kImportable, ShaderItemC::class_id(), 0, 8, true));
    size_ = attributes_->add(
        new Vector2ParamC(attributes_, "Size", Vec2C{0, 0}, 1, 1, true, Vec2C{0, 0}, Vec2C{16384, 16384}, 1.0f));
    opacity_ = attributes_->add(new FloatParamC(attributes_, "Opacity", 1.0f, 2, 2, true, 0.0f, 1.0f, 0.01f));
    blending_ = attributes_->add(new IntParamC(attributes_, "Blending", kNormal, 3, 2, true, 0, 2, 1));
    blending_->add_label_text(kNormal, "Normal");
    blending_->add_label_text(kAdd, "Add");
    blending_->add_label_text(kMultiply, "Multiply");
    channels_ = new ParamGroupC(this, "Channels", 2);
    for (int i = 0; i < kChannels; ++i) {
        channel_kind_[i] = channels_->add(new IntParamC(channels_, kChannelNames[i], kNone, 2 * i, 2, true, 0, 3, 1));
        channel_kind_[i]->add_label_text(kNone, "None");
        channel_kind_[i]->add_label_text(kPicture, "Picture");
        channel_kind_[i]->add_label_text(kFrameBelow, "Frame below");
        channel_kind_[i]->add_label_text(kMusic, "Music");
        channel_picture_[i] = channels_->add(
            new FileParamC(channels_, kPictureNames[i], family::kImageImportable, ClassIdentC(), 2 * i + 1, 8, true));
    }
    uniforms_ = new UniformGroupC(this, 3);
}

// The groups and parameters stay null until restore copies in the master's pointers.
ShaderEffectC::ShaderEffectC(EditableObjC* master) : DemoEffectC(master) {}

// A restore copy shares its master's groups, so only the master releases them; releasing them from
// both would free them twice.
ShaderEffectC::~ShaderEffectC() {
    if (is_restore_copy()) return;
    transform_->release();
    attributes_->release();
    channels_->release();
    uniforms_->release();
}

BaseObjC* ShaderEffectC::create() { return new ShaderEffectC(); }
EditableObjC* ShaderEffectC::create_restore_copy(EditableObjC* master) { return new ShaderEffectC(master); }

void ShaderEffectC::restore(EditableObjC* source) {
    auto* s = static_cast<ShaderEffectC*>(source);
    if (s && s != this) {
        // A restore copy shares the groups and parameters of its master.
        transform_ = s->transform_;
        attributes_ = s->attributes_;
        channels_ = s->channels_;
        uniforms_ = s->uniforms_;
        position_ = s->position_;
        shader_ = s->shader_;
        size_ = s->size_;
        opacity_ = s->opacity_;
        blending_ = s->blending_;
        std::copy(std::begin(s->channel_kind_), std::end(s->channel_kind_), channel_kind_);
        std::copy(std::begin(s->channel_picture_), std::end(s->channel_picture_), channel_picture_);
    }
    DemoEffectC::restore(source);
}

// Refits Uniforms first, so the parameters written match the shader as it is now.
int ShaderEffectC::save(ChunkWriterC* writer) {
    sync_uniforms();
    return save_with_groups(writer, kVersion);
}

int ShaderEffectC::load(ChunkReaderC* reader) { return load_with_groups(reader, kVersion); }

// Index 3 is refitted before it is returned, so the caller sees the current shader's uniforms.
ParamGroupBaseC* ShaderEffectC::group_at(int index) {
    switch (index) {
        case 0: return transform_;
        case 1: return attributes_;
        case 2: return channels_;
        case 3:
            sync_uniforms();
            return uniforms_;
        default: return nullptr;
    }
}

const char* ShaderEffectC::get_class_name() { return kInfo.name; }

void ShaderEffectC::set_default_file(int32_t time, FileRefC* handle) { shader_->set_file(time, handle); }

ParameterC* ShaderEffectC::get_default_param(int32_t kind) { return kind == kPositionParam ? position_ : nullptr; }

// Tests against the rectangle from the latest draw, edges included, and returns 1 inside and 0
// outside.
int32_t ShaderEffectC::hit_test(const Vec2C& p) {
    return p.x >= box_.minimum.x && p.x <= box_.maximum.x && p.y >= box_.minimum.y && p.y <= box_.maximum.y ? 1 : 0;
}

// Null when there is no file at that time or the file is not a "GLSL shader" item.
ShaderItemC* ShaderEffectC::shader_at(int32_t local_time) {
    FileRefC* handle = nullptr;
    int32_t file_time = 0;
    shader_->get_file_and_time(local_time, handle, file_time);
    ImportedItemC* item = handle ? handle->get_item() : nullptr;
    // The class says the item is ours; the filter let nothing else in.
    if (!item || item->get_class_ident() != ShaderItemC::class_id()) return nullptr;
    return static_cast<ShaderItemC*>(item);
}

// Collects the file of every key, or the single static file, and keeps each distinct shader item
// once, in key order, with its version. Keys A, B, A give items [A, B] and versions [vA, vB]. When
// A rebuilds, vA changes, the list no longer equals synced_ and the fit runs again. A change in
// count or order also triggers it.
void ShaderEffectC::sync_uniforms() {
    if (is_restore_copy() || !shader_ || !uniforms_) return;
    std::vector<FileRefC*> handles;
    if (shader_->is_animated() && shader_->get_controller()) {
        AnimCurveC* curve = shader_->get_controller();
        for (int i = 0; i < curve->key_count(); ++i)
            if (auto* key = static_cast<FileRefKeyC*>(curve->key_at(i))) handles.push_back(key->get_file());
    } else {
        handles.push_back(shader_->static_file());
    }
    std::vector<ShaderItemC*> items;
    std::vector<uint64_t> versions;
    for (FileRefC* h : handles) {
        ImportedItemC* item = h ? h->get_item() : nullptr;
        if (!item || item->get_class_ident() != ShaderItemC::class_id()) continue;
        auto* shader = static_cast<ShaderItemC*>(item);
        // Skipping repeats keeps `versions` aligned with `items`, so an item that several keys use
        // does not break the comparison.
        if (std::find(items.begin(), items.end(), shader) != items.end()) continue;
        items.push_back(shader);
        versions.push_back(shader->version());
    }
    // Before the file list is patched (while loading) there is no shader: the stored
    // parameters wait for it.
    if (items.empty() || versions == synced_) return;
    std::vector<shader_text::Uniform> all;
    // The union of the items' uniforms by name; on a duplicate name the first item in key order
    // decides the declaration.
    for (ShaderItemC* shader : items)
        for (const shader_text::Uniform& u : shader->uniforms())
            if (std::none_of(all.begin(), all.end(), [&](const shader_text::Uniform& o) { return o.name == u.name; }))
                all.push_back(u);
    uniforms_->match(all);
    synced_ = versions;
}

// The base class runs first and its result is returned. Reason 1 restarts the frame count and
// makes the next draw a first draw, with a delta of 0.
int32_t ShaderEffectC::initialise(int32_t reason, DemoInterfaceC* demo) {
    const int32_t result = DemoEffectC::initialise(reason, demo);
    if (reason == 1) {
        drawn_before_ = false;
        frame_ = 0;
    } else if (reason == 2 || reason == 3) {
        release_textures();
    }
    return result;
}

// A zero frame size forces reallocation at the next copy, and clearing music_uploaded_ forces a
// full music upload.
void ShaderEffectC::release_textures() {
    if (frame_texture_) glDeleteTextures(1, &frame_texture_);
    if (music_texture_) glDeleteTextures(1, &music_texture_);
    frame_texture_ = music_texture_ = 0;
    music_uploaded_ = false;
    frame_size_[0] = frame_size_[1] = 0;
}

// Index k is the uniform's position in the item's list and is the slot passed to the program.
// Names with no parameter and parameter types other than the four handled are skipped without a
// set_uniform call. Ints become floats, a Vector2 fills two components and a colour fills four.
void ShaderEffectC::set_uniforms(ShaderItemC* item, ShaderProgram& program, int32_t t) {
    const std::vector<shader_text::Uniform>& list = item->uniforms();
    for (size_t k = 0; k < list.size(); ++k) {
        ParameterC* p = uniforms_->find_by_name(list[k].name.c_str());
        if (!p) continue;
        float v[4] = {0, 0, 0, 0};
        switch (p->get_type()) {
            case ParameterC::kTypeFloat: v[0] = static_cast<FloatParamC*>(p)->value_at(t); break;
            case ParameterC::kTypeInt: v[0] = float(static_cast<IntParamC*>(p)->value_at(t)); break;
            case ParameterC::kTypeVector2: {
                const Vec2C x = static_cast<Vector2ParamC*>(p)->value_at(t);
                v[0] = x.x;
                v[1] = x.y;
                break;
            }
            case ParameterC::kTypeColor: {
                const RgbaC c = static_cast<ColorParamC*>(p)->value_at(t);
                v[0] = c.r;
                v[1] = c.g;
                v[2] = c.b;
                v[3] = c.a;
                break;
            }
            default: continue;
        }
        program.set_uniform(k, v);
    }
}

// For each channel i, both sampler names (the iChannel form and the u_tex form) point at texture
// unit i, and then unit i is bound according to the kind. `resolution` holds three floats per
// channel: width, height, and 1 when the width is set, else 0. Music gives 512, 2, 1; an empty
// channel gives 0, 0, 0.
void ShaderEffectC::bind_channels(ShaderProgram& program, DeviceIfaceC* device, int32_t t, const int window[4]) {
    float resolution[12] = {0};
    bool frame_copied = false;
    for (int i = 0; i < kChannels; ++i) {
        program.set_input_int(ShaderProgram::kChannel0 + i, i);
        program.set_input_int(ShaderProgram::kTex0 + i, i);
        active_texture(i);
        const int32_t kind = channel_kind_[i]->value_at(t);
        float w = 0.0f, h = 0.0f;
        if (kind == kPicture) {
            FileRefC* handle = nullptr;
            int32_t file_time = 0;
            channel_picture_[i]->get_file_and_time(t, handle, file_time);
            ImportedItemC* item = handle ? handle->get_item() : nullptr;
            // Only items of the importable image family are used as pictures; anything else leaves
            // the unit unbound.
            if (item && item->get_family() == family::kImageImportable) {
                auto* picture = static_cast<ImageItemC*>(item);
                picture->evaluate(file_time);
                picture->bind_texture(device, ImageItemC::kBindClamp | ImageItemC::kBindLinear);
                w = float(picture->get_pixel_width());
                h = float(picture->get_pixel_height());
            } else {
                // Unbinding keeps a texture from an earlier draw off this unit.
                glBindTexture(GL_TEXTURE_2D, 0);
            }
        } else if (kind == kFrameBelow) {
            // What the layers below drew under the rectangle, copied once per draw.
            if (!frame_copied) {
                // The copy runs before the quad is drawn, so it holds what the lower layers left.
                // `window` is x, y, width and height in window pixels. The texture is created
                // lazily and reallocated only when the size changes, and several channels showing
                // the frame below share one copy.
                if (!frame_texture_) glGenTextures(1, &frame_texture_);
                glBindTexture(GL_TEXTURE_2D, frame_texture_);
                if (frame_size_[0] != window[2] || frame_size_[1] != window[3]) {
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, window[2], window[3], 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                    frame_size_[0] = window[2];
                    frame_size_[1] = window[3];
                }
                glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, window[0], window[1], window[2], window[3]);
                frame_copied = true;
            }
            glBindTexture(GL_TEXTURE_2D, frame_texture_);
            w = float(window[2]);
            h = float(window[3]);
        } else if (kind == kMusic && bind_music()) {
            w = float(MusicSpectrum::kWidth);
            h = 2.0f;
        } else {
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        resolution[3 * i] = w;
        resolution[3 * i + 1] = h;
        resolution[3 * i + 2] = w > 0.0f ? 1.0f : 0.0f;
        const float size2[2] = {w, h};
        program.set_input(ShaderProgram::kTex0Resolution + i, size2, 2);
    }
    // Twelve floats: four channels of three each.
    program.set_input(ShaderProgram::kChannelResolution, resolution, 12);
    active_texture(0);
}

// Uses the music source the demo holds, and the picture follows that source's demo time rather
// than the effect's local time. A new path, or an earlier load that gave null, triggers a new
// load. The texture is filled completely the first time and updated in place after that.
bool ShaderEffectC::bind_music() {
    DemoInterfaceC* demo = demo_interface();
    auto* source = static_cast<MusicSourceC*>(demo ? demo->find_held(MusicSourceC::ident()) : nullptr);
    if (!source) return false;
    const char* path = source->music_path();
    if (!path || !*path) return false;
    if (music_path_ != path || !music_) {
        music_path_ = path;
        music_ = MusicSpectrum::of_file(music_path_);
        music_uploaded_ = false;
    }
    if (!music_) return false;
    if (!music_texture_) {
        glGenTextures(1, &music_texture_);
        music_uploaded_ = false;
    }
    glBindTexture(GL_TEXTURE_2D, music_texture_);
    const int32_t time = source->demo_time();
    // Same tick as the last upload: the texture already holds this picture.
    if (music_uploaded_ && time == music_time_) return true;
    FrameTimeC* time_base = demo->get_time_base();
    uint8_t picture[2 * MusicSpectrum::kWidth];
    // Without a time base the picture is taken at 0 seconds.
    music_->picture_at(time_base ? time_base->from_ticks(time, 1.0) : 0.0, picture);
    // Byte rows are uploaded with an unpack alignment of 1, and the alignment is put back to 4,
    // the GL default, afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!music_uploaded_) {
        constexpr int kR8 = 0x8229;
        glTexImage2D(GL_TEXTURE_2D, 0, kR8, MusicSpectrum::kWidth, 2, 0, GL_RED, GL_UNSIGNED_BYTE, picture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, MusicSpectrum::kWidth, 2, GL_RED, GL_UNSIGNED_BYTE, picture);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    music_uploaded_ = true;
    music_time_ = time;
    return true;
}

// Computes the rectangle and records the time even when nothing is drawn. Then it builds the
// program if needed, converts the rectangle to window pixels, sets the blending, binds the
// channels, sets the fixed and keyed inputs and draws one quad.
void ShaderEffectC::draw(int32_t t) {
    sync_uniforms();
    const Vec2C position = position_->value_at(t);
    const Vec2C size = size_->value_at(t);
    const float opacity = opacity_->value_at(t);
    const int32_t blending = blending_->value_at(t);
    ShaderItemC* item = shader_at(t);

    DemoInterfaceC* demo = demo_interface();
    DeviceSetC* devices = demo ? demo->get_device_set() : nullptr;
    DeviceIfaceC* device = devices ? devices->find_by_class(kOpenGLDevice) : nullptr;
    auto* viewport = static_cast<GraphicsViewportC*>(device ? device->query_interface(family::kViewport) : nullptr);
    // A positive size centres the rectangle on the position: position (100, 50) and size (40, 20)
    // give (80, 40) to (120, 60). Otherwise the viewport's whole view is used, and without a
    // viewport the rectangle is just the position.
    if (size.x > 0.0f && size.y > 0.0f) {
        box_.minimum = Vec2C{position.x - size.x * 0.5f, position.y - size.y * 0.5f};
        box_.maximum = Vec2C{position.x + size.x * 0.5f, position.y + size.y * 0.5f};
    } else if (viewport) {
        box_ = viewport->get_view_rect();
    } else {
        box_.minimum = box_.maximum = position;
    }
    // Updated before the early returns, so the next delta is measured from this call even when it
    // draws nothing.
    const int32_t previous = last_time_;
    const bool first = !drawn_before_;
    last_time_ = t;
    drawn_before_ = true;
    // Nothing to show, or nothing to show it on (a tool that only evaluates).
    if (!item || !viewport || opacity <= 0.0f) return;
    ShaderProgram* program = item->program();
    if (!program) {
        // `build` checks every shader, so this is a driver that reads GLSL otherwise:
        // the player's error box says where, once; later frames draw nothing.
        const std::string error = item->take_new_error();
        if (!error.empty()) VX_THROW("The shader does not compile here:\n%s", error.c_str());
        return;
    }

    // The rectangle in whole pixels of the window.
    int gl_viewport[4] = {0, 0, 0, 0};
    // Rounding the min and max of both corners gives a positive size even when an axis is flipped:
    // x corners 50.6 and 10.4 give x0 = 10, x1 = 51 and a width of 41. The viewport origin turns
    // these offsets into window coordinates.
    glGetIntegerv(GL_VIEWPORT, gl_viewport);
    const Vec2C p0 = viewport->layout_to_pixel(box_.minimum);
    const Vec2C p1 = viewport->layout_to_pixel(box_.maximum);
    const int x0 = int(std::lround(std::min(p0.x, p1.x))), x1 = int(std::lround(std::max(p0.x, p1.x)));
    const int y0 = int(std::lround(std::min(p0.y, p1.y))), y1 = int(std::lround(std::max(p0.y, p1.y)));
    // An empty rectangle returns before any GL state changes.
    if (x1 <= x0 || y1 <= y0) return;
    const int window[4] = {gl_viewport[0] + x0, gl_viewport[1] + y0, x1 - x0, y1 - y0};

    FrameTimeC* time_base = demo->get_time_base();
    // Without a time base, both time and delta are 0.
    const double seconds_per_tick = time_base ? time_base->from_ticks(1, 1.0) : 0.0;
    const float seconds = float(double(t) * seconds_per_tick);
    // Negative when local time runs backwards, and 0 on a first draw.
    const float delta = first ? 0.0f : float(double(t - previous) * seconds_per_tick);

    viewport->set_pixel_ortho(box_, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Lighting, depth testing, culling, texturing and the blend settings changed below are
    // restored by glPopAttrib.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // Add adds source times alpha to the destination. Multiply scales the destination by the
    // source colour and by one minus source alpha; the shader receives the premultiply flag for
    // this mode.
    if (blending == kAdd)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else if (blending == kMultiply)
        glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The program is in use before bind_channels and the calls below set its inputs.
    program->use();
    bind_channels(*program, device, t, window);
    const float origin[2] = {float(window[0]), float(window[1])};
    // Both time names, both delta names and both frame names get the same values, so either way of
    // writing a shader works. The third resolution component is fixed at 1.
    const float resolution[3] = {float(window[2]), float(window[3]), 1.0f};
    const float premultiply = blending == kMultiply ? 1.0f : 0.0f;
    const float channel_time[4] = {seconds, seconds, seconds, seconds};
    program->set_input(ShaderProgram::kOrigin, origin, 2);
    program->set_input(ShaderProgram::kOpacity, &opacity, 1);
    program->set_input(ShaderProgram::kPremultiply, &premultiply, 1);
    program->set_input(ShaderProgram::kResolution3, resolution, 3);
    program->set_input(ShaderProgram::kResolution2, resolution, 2);
    program->set_input(ShaderProgram::kTime, &seconds, 1);
    program->set_input(ShaderProgram::kUTime, &seconds, 1);
    program->set_input(ShaderProgram::kTimeDelta, &delta, 1);
    program->set_input(ShaderProgram::kUDelta, &delta, 1);
    program->set_input_int(ShaderProgram::kFrame, frame_);
    program->set_input_int(ShaderProgram::kUFrame, frame_);
    program->set_input(ShaderProgram::kChannelTime, channel_time, 4);
    set_uniforms(item, *program, t);
    // Counts only draws that reach the quad.
    ++frame_;

    const float xa = float(x0), xb = float(x1), ya = float(y0), yb = float(y1);
    // One quad over the rounded pixel rectangle, the same area the frame copy reads.
    glBegin(GL_QUADS);
    glVertex2f(xa, ya);
    glVertex2f(xb, ya);
    glVertex2f(xb, yb);
    glVertex2f(xa, yb);
    glEnd();
    // Leaves no program bound and the saved state restored for the layers drawn after this one.
    ShaderProgram::use_none();
    glPopAttrib();
}
