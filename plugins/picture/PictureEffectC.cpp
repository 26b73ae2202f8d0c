/*
 * Implements the Picture effect. The constructor builds the Transform and Attributes groups,
 * restore copies share those groups with their master, and save and load pass the groups to the
 * base class's group storage. draw evaluates every parameter at the time, builds the transform
 * matrix, and stores the four turned corners and their bounds. hit_test, get_bounding_box and
 * get_transform read these back, so they answer for the last draw. draw then renders a tinted,
 * textured quad through the OpenGL device's viewport when there is a picture, a positive alpha and
 * a non-empty box.
 */
#include "PictureEffectC.h"

#include <algorithm>
#include <cmath>

#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/GraphicsViewportC.h"
#include "demosystem/ImageItemC.h"
#include "model/ColorParamC.h"
#include "model/FileParamC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParamGroupC.h"
#include "model/Vector2ParamC.h"
#include "platform/GLHeaders.h"

namespace {

// The device the class info lists as needed, and the one draw looks up for its viewport.
const ClassIdentC kOpenGLDevice(0, 0x2710);

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<PictureEffectC>,
    .kind = PluginClass::kKindEffect,
    .ident = {PictureEffectC::kIdent[0], PictureEffectC::kIdent[1]},
    .family = {0, 0x1000000},
    .name = "Picture",
    .description = "An imported picture in a box: placed, scaled, turned, faded and blended",
    .author = "Velkaram developers",
    .copyright_line = "Copyright (c) Velkaram developers",
    .web_address = "https://velkaram.invalid/",
    .help_page = "",
    .extensions = nullptr,
    .needed_drivers = &kOpenGLDevice,
    .needed_driver_count = 1,
};

// The chunk version of the effect's groups.
constexpr uint32_t kVersion = 1;

// Degrees times this gives radians: 90 becomes about 1.5708.
constexpr float kDegrees = 3.14159265358979f / 180.0f;

}  // namespace

PluginClass::ClassDescC& PictureEffectC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

PictureEffectC::PictureEffectC() {
    transform_ = new ParamGroupC(this, "Transform", 0);
    position_ = transform_->add(
        new Vector2ParamC(transform_, "Position", Vec2C{0, 0}, 0, 129, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.1f));
    scale_ = transform_->add(
        new Vector2ParamC(transform_, "Scale", Vec2C{1, 1}, 1, 33, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.01f));
    // Unclamped: a picture may spin any number of turns.
    rotation_ = transform_->add(new FloatParamC(transform_, "Rotation", 0.0f, 2, 1, true, 0.0f, 0.0f, 1.0f));
    attributes_ = new ParamGroupC(this, "Attributes", 1);
    picture_ = attributes_->add(
        new FileParamC(attributes_, "Picture", family::kImageImportable, ClassIdentC(), 0, 8, true));
    // Size is limited to 16384 on each axis; its 0 x 0 default makes draw use the picture's own
    // size.
    size_ = attributes_->add(
        new Vector2ParamC(attributes_, "Size", Vec2C{0, 0}, 1, 1, true, Vec2C{0, 0}, Vec2C{16384, 16384}, 1.0f));
    colour_ = attributes_->add(new ColorParamC(attributes_, "Colour", RgbaC{1, 1, 1, 1}, 2, 16, true));
    opacity_ = attributes_->add(new FloatParamC(attributes_, "Opacity", 1.0f, 3, 2, true, 0.0f, 1.0f, 0.01f));
    // The range 0 to 2 covers the three Blending values labelled below.
    blending_ = attributes_->add(new IntParamC(attributes_, "Blending", kNormal, 4, 2, true, 0, 2, 1));
    blending_->add_label_text(kNormal, "Normal");
    blending_->add_label_text(kAdd, "Add");
    blending_->add_label_text(kMultiply, "Multiply");
}

PictureEffectC::PictureEffectC(EditableObjC* master) : DemoEffectC(master) {}

PictureEffectC::~PictureEffectC() {
    // A restore copy holds its master's groups (see restore), so only the master releases them.
    if (is_restore_copy()) return;
    transform_->release();
    attributes_->release();
}

BaseObjC* PictureEffectC::create() { return new PictureEffectC(); }
EditableObjC* PictureEffectC::create_restore_copy(EditableObjC* master) { return new PictureEffectC(master); }

void PictureEffectC::restore(EditableObjC* source) {
    auto* s = static_cast<PictureEffectC*>(source);
    if (s && s != this) {
        // A restore copy shares the groups and parameters of its master.
        transform_ = s->transform_;
        attributes_ = s->attributes_;
        position_ = s->position_;
        scale_ = s->scale_;
        rotation_ = s->rotation_;
        picture_ = s->picture_;
        size_ = s->size_;
        colour_ = s->colour_;
        opacity_ = s->opacity_;
        blending_ = s->blending_;
    }
    DemoEffectC::restore(source);
}

int PictureEffectC::save(ChunkWriterC* writer) { return save_with_groups(writer, kVersion); }
int PictureEffectC::load(ChunkReaderC* reader) { return load_with_groups(reader, kVersion); }

ParamGroupBaseC* PictureEffectC::group_at(int index) {
    // Index 0 is Transform and 1 is Attributes, the same indices given to the groups'
    // constructors.
    return index == 0 ? transform_ : index == 1 ? attributes_ : nullptr;
}

const char* PictureEffectC::get_class_name() { return kInfo.name; }

// A file handed to the effect becomes its picture from that time.
void PictureEffectC::set_default_file(int32_t time, FileRefC* handle) { picture_->set_file(time, handle); }

ParameterC* PictureEffectC::get_default_param(int32_t kind) {
    if (kind == kPositionParam) return position_;
    if (kind == kScaleParam) return scale_;
    return nullptr;
}

int32_t PictureEffectC::hit_test(const Vec2C& point) {
    // Inside the turned box: on the left of each of its edges, taken counter-clockwise
    // (a mirrored box runs clockwise, so the sign of its area decides).
    float area = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const Vec2C& a = corners_[i];
        const Vec2C& b = corners_[(i + 1) % 4];
        area += a.x * b.y - b.x * a.y;
    }
    // A zero area means a degenerate box, for example one of size or scale 0, and nothing can hit
    // it.
    if (area == 0.0f) return 0;
    // For corners (-1,-1), (1,-1), (1,1), (-1,1) the area sum is 8. The point (0,0) gives side 2
    // on every edge, so it is inside, while (2,0) gives -2 on the edge from (1,-1) to (1,1). A
    // point exactly on an edge counts as inside.
    for (int i = 0; i < 4; ++i) {
        const Vec2C& a = corners_[i];
        const Vec2C& b = corners_[(i + 1) % 4];
        const float side = (b.x - a.x) * (point.y - a.y) - (b.y - a.y) * (point.x - a.x);
        if ((area > 0.0f && side < 0.0f) || (area < 0.0f && side > 0.0f)) return 0;
    }
    return 1;
}

ImageItemC* PictureEffectC::picture_at(int32_t local_time) {
    FileRefC* handle = nullptr;
    int32_t file_time = 0;
    picture_->get_file_and_time(local_time, handle, file_time);
    ImportedItemC* item = handle ? handle->get_item() : nullptr;
    // The family says the item is a picture; a type test would not see through the
    // library boundary.
    if (!item || !(item->get_family() == family::kImageImportable)) return nullptr;
    return static_cast<ImageItemC*>(item);
}

void PictureEffectC::draw(int32_t t) {
    ImageItemC* picture = picture_at(t);
    Vec2C size = size_->value_at(t);
    // A size of zero or below on either axis falls back to the picture's layout size, and if that
    // is empty too, to its pixel size. Without a picture the evaluated size is kept.
    if ((size.x <= 0.0f || size.y <= 0.0f) && picture) {
        size = Vec2C{picture->get_width(), picture->get_height()};
        if (size.x <= 0.0f || size.y <= 0.0f)
            size = Vec2C{float(picture->get_pixel_width()), float(picture->get_pixel_height())};
    }
    const float turn = rotation_->value_at(t) * kDegrees;
    const float c = std::cos(turn), s = std::sin(turn);
    Affine2C rotate;
    rotate.m[0][0] = c;
    rotate.m[0][1] = s;
    rotate.m[1][0] = -s;
    rotate.m[1][1] = c;
    transform_matrix_ =
        Affine2C::scale(scale_->value_at(t)).followed_by(rotate).followed_by(Affine2C::translate(position_->value_at(t)));
    // The corners are centred on the origin, so scaling and turning work about the box's centre:
    // 200 x 100 gives corners from (-100,-50) to (100,50).
    const Vec2C half{size.x * 0.5f, size.y * 0.5f};
    const Vec2C local[4] = {{-half.x, -half.y}, {half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}};
    for (int i = 0; i < 4; ++i) corners_[i] = transform_matrix_.apply(local[i]);
    // The bounds start at the first corner and widen over all four, giving the axis-aligned box
    // around the turned one.
    box_.minimum = box_.maximum = corners_[0];
    for (const Vec2C& p : corners_) {
        box_.minimum = Vec2C{std::min(box_.minimum.x, p.x), std::min(box_.minimum.y, p.y)};
        box_.maximum = Vec2C{std::max(box_.maximum.x, p.x), std::max(box_.maximum.y, p.y)};
    }

    const RgbaC tint = colour_->value_at(t);
    // The tint's alpha times the opacity: 0.5 at opacity 0.4 gives 0.2.
    const float alpha = tint.a * opacity_->value_at(t);
    const int32_t blending = blending_->value_at(t);
    // Nothing to show, or nothing to show it on (a tool that only evaluates).
    if (!picture || alpha <= 0.0f || !(box_.maximum.x > box_.minimum.x) || !(box_.maximum.y > box_.minimum.y))
        return;
    DemoInterfaceC* demo = demo_interface();
    // If any link is missing (interface, device set, OpenGL device or viewport), the draw ends
    // with nothing drawn.
    DeviceSetC* devices = demo ? demo->get_device_set() : nullptr;
    DeviceIfaceC* device = devices ? devices->find_by_class(kOpenGLDevice) : nullptr;
    auto* viewport = static_cast<GraphicsViewportC*>(device ? device->query_interface(family::kViewport) : nullptr);
    if (!viewport) return;

    // Layout units straight through, clipped to the picture's own bounds.
    viewport->set_ortho(box_, box_.minimum.x, box_.maximum.x, box_.maximum.y, box_.minimum.y, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // glPopAttrib at the end undoes the enables, blend function, texture state and current colour
    // set below, so later drawing starts from the state it had before.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    if (blending == kAdd) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glColor4f(tint.r, tint.g, tint.b, alpha);
    } else if (blending == kMultiply) {
        // dst x (picture x alpha + 1 - alpha): the picture's colours darken what is
        // below as far as the opacity says.
        glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
        // The tint is premultiplied by alpha. With a white tint, a black texel at alpha 0.5 halves
        // the colour below, and at alpha 0 leaves it unchanged.
        glColor4f(tint.r * alpha, tint.g * alpha, tint.b * alpha, alpha);
    } else {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(tint.r, tint.g, tint.b, alpha);
    }
    glEnable(GL_TEXTURE_2D);
    picture->bind_texture(device, ImageItemC::kBindClamp | ImageItemC::kBindLinear);
    // GL_MODULATE multiplies each texel by the colour set above; this is how the tint and alpha
    // reach the picture.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Textures hold their bottom row first: (0, 0) is the picture's lower left.
    static const float kTex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(kTex[i][0], kTex[i][1]);
        glVertex2f(corners_[i].x, corners_[i].y);
    }
    glEnd();
    glPopAttrib();
}
