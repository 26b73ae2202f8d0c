/*
 * Builds the `InspectReport` for a loaded document by reading the model in one pass.
 * `report_document` first describes the top scene through `report_scene`, which walks layers,
 * effects and parameter groups down through `report_group`, `report_param`, `report_kind_fields`
 * and `report_controller`. It then lists every file handle, adding image, zoom, LightWave or
 * nested-scene details according to the item's class. Last, for each requested time, `report_at`
 * replays the player's frame walk and evaluates every parameter, recursing into drawn nested
 * scenes up to `scene_nesting::kMaxDepth`. Wherever a file handle appears, it is reported as its
 * index in the file list, found by `file_number`, so every part of the report shares one
 * numbering.
 */
#include "velkaram/InspectReport.h"

#include <algorithm>

#include "demosystem/ClassDescC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/DeviceIfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/ImportedItemC.h"
#include "effects/LWSceneItemC.h"
#include "effects/ZoomImagesC.h"
#include "engine/Bone.h"
#include "engine/Camera.h"
#include "engine/Light.h"
#include "engine/MeshStdLW.h"
#include "engine/Scene.h"
#include "support/FileSourceC.h"
#include "image/Bitmap.h"
#include "image/GrayRamImageC.h"
#include "image/ImageImportC.h"
#include "image/RgbaImageC.h"
#include "image/TextureUpload.h"
#include "model/AnimCurveC.h"
#include "model/AnimKeyC.h"
#include "model/ChunkFields.h"
#include "model/ColorParamC.h"
#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/FileParamC.h"
#include "model/FileRefKeyC.h"
#include "model/FloatParamC.h"
#include "model/FrameWalk.h"
#include "model/IntParamC.h"
#include "model/ParamGroupBaseC.h"
#include "model/ParameterC.h"
#include "model/SceneEffectC.h"
#include "model/SceneItemC.h"
#include "model/SceneNesting.h"
#include "model/TimeSpanC.h"
#include "model/ValueKeyC.h"
#include "model/Vector2ParamC.h"

namespace velkaram {

namespace {

using Kind = ValueReport::Kind;

// Null names become empty text, because building a std::string from a null pointer is undefined.
std::string text_of(const char* s) { return s ? s : ""; }

template <typename Ident>
IdentPair pair_of(const Ident& ident) {
    return IdentPair{ident.first, ident.second};
}

// The handle's number in the file list, -1 for none. Every handle a loaded document
// holds came from the list, so a handle not found there is shown as none.
int32_t file_number(FileRefListC& files, FileRefC* handle) {
    // A linear search, run once per file reference reported, so each lookup costs one pass over
    // the list. For example, a handle stored at position 3 gives 3.
    if (!handle) return -1;
    for (int32_t i = 0; i < files.get_file_count(); ++i)
        if (files.get_file(i) == handle) return i;
    return -1;
}

// A null span leaves the defaults: offset 0, no keys and no intervals.
SegmentReport report_segment(TimeSpanC* span) {
    SegmentReport s;
    if (!span) return s;
    s.offset = span->get_offset();
    const int count = span->key_count();
    for (int i = 0; i < count; ++i) {
        AnimKeyC* key = span->key_at(i);
        // A null key still takes a slot as time 0, so later keys keep their even/odd pairing.
        s.keys.push_back(key ? key->get_time() : 0);
    }
    // Keys 0 and 1 bound the first on-interval, 2 and 3 the second; an unpaired last
    // key opens nothing, and a pair with equal times is never active.
    for (size_t i = 0; i + 1 < s.keys.size(); i += 2) {
        // Example: offset 100 and keys {0, 50, 80, 80, 120} give [100,150). The pair 80/80 is
        // empty and dropped, and 120 is left unpaired. The sum is widened before adding because it
        // can leave int32.
        const int64_t start = int64_t(s.offset) + s.keys[i];
        const int64_t end = int64_t(s.offset) + s.keys[i + 1];
        if (start < end) s.intervals.emplace_back(start, end);
    }
    return s;
}

// The parts of `a` that lie inside `b`; both lists hold sorted, disjoint intervals.
std::vector<Interval> intersect(const std::vector<Interval>& a, const std::vector<Interval>& b) {
    // Compares every pair, so the cost is the product of the two list sizes. Example: a =
    // {[0,10),[20,30)} and b = {[5,25)} give {[5,10),[20,25)}. The final sort orders the result by
    // start.
    std::vector<Interval> out;
    for (const Interval& x : a)
        for (const Interval& y : b) {
            const int64_t start = std::max(x.first, y.first);
            const int64_t end = std::min(x.second, y.second);
            if (start < end) out.emplace_back(start, end);
        }
    std::sort(out.begin(), out.end());
    return out;
}

// `count` must not exceed the four floats a ValueReport holds; unused slots stay zero.
ValueReport value_of(Kind kind, const float* floats, int count) {
    ValueReport v;
    v.kind = kind;
    for (int i = 0; i < count; ++i) v.floats[i] = floats[i];
    return v;
}

ValueReport int_value(int32_t value) {
    ValueReport v;
    v.kind = Kind::kInt;
    v.integer = value;
    return v;
}

ValueReport vec2_value(const Vec2C& value) {
    const float f[2] = {value.x, value.y};
    return value_of(Kind::kVector2, f, 2);
}

ValueReport colour_value(const RgbaC& value) {
    const float f[4] = {value.r, value.g, value.b, value.a};
    return value_of(Kind::kColor, f, 4);
}

// A plugin may bring parameter classes of its own: only the built-in type numbers are
// taken as the built-in kinds, and anything else is shown without a value.
void report_kind_fields(ParameterC* p, ParamReport& r, FileRefListC& files) {
    // `r.type` is already set by report_param. Each static_cast relies on the type number matching
    // the parameter's real class.
    switch (r.type) {
        case ParameterC::kTypeInt: {
            auto* q = static_cast<IntParamC*>(p);
            r.has_range = true;
            r.minimum = int_value(q->get_minimum());
            r.maximum = int_value(q->get_maximum());
            r.static_value = int_value(q->static_value());
            for (int i = 0; i < q->label_count(); ++i)
                r.labels.emplace_back(q->label_value(i), text_of(q->label_text(i)));
            break;
        }
        case ParameterC::kTypeFloat: {
            auto* q = static_cast<FloatParamC*>(p);
            r.has_range = true;
            const float lo = q->get_minimum(), hi = q->get_maximum(), value = q->static_value();
            r.minimum = value_of(Kind::kFloat, &lo, 1);
            r.maximum = value_of(Kind::kFloat, &hi, 1);
            r.static_value = value_of(Kind::kFloat, &value, 1);
            break;
        }
        case ParameterC::kTypeVector2: {
            auto* q = static_cast<Vector2ParamC*>(p);
            r.has_range = true;
            r.minimum = vec2_value(q->get_minimum());
            r.maximum = vec2_value(q->get_maximum());
            r.static_value = vec2_value(q->static_value());
            break;
        }
        case ParameterC::kTypeColor: {
            auto* q = static_cast<ColorParamC*>(p);
            // Colours are always held within 0 to 1.
            r.has_range = true;
            r.minimum = colour_value(RgbaC{0, 0, 0, 0});
            r.maximum = colour_value(RgbaC{1, 1, 1, 1});
            r.static_value = colour_value(q->static_value());
            break;
        }
        case ParameterC::kTypeFile: {
            auto* q = static_cast<FileParamC*>(p);
            r.has_filters = true;
            r.family_filter = pair_of(q->get_family_filter());
            r.class_filter = pair_of(q->get_class_filter());
            r.static_value.kind = Kind::kFile;
            r.static_value.file = file_number(files, q->static_file());
            r.static_value.time_offset = q->static_time_offset();
            r.static_value.time_scale = q->static_time_scale();
            break;
        }
        default:
            break;
    }
    // Colour is always clamped. Other ranged types are clamped only when they carry kClamped. File
    // and unknown types never have a range, so they are never clamped.
    r.clamped = r.type == ParameterC::kTypeColor || (r.has_range && (r.flags & ParameterC::kClamped));
}

// Copies the curve's settings and its keys. Null keys are skipped, so key positions in the report
// can differ from positions in the curve.
ControllerReport report_controller(AnimCurveC* c, FileRefListC& files) {
    ControllerReport r;
    r.type = c->get_type();
    r.channels = c->get_channel_count();
    r.before_mode = c->get_before_mode();
    r.after_mode = c->get_after_mode();
    for (int i = 0; i < c->key_count(); ++i) {
        AnimKeyC* key = c->key_at(i);
        if (!key) continue;
        KeyReport k;
        k.time = key->get_time();
        k.flags = key->get_flags();
        switch (key->kind()) {
            case AnimKeyC::Kind::kValue: {
                auto* v = static_cast<ValueKeyC*>(key);
                k.kind = KeyReport::Kind::kValue;
                k.channels = v->channel_count();
                // The whole fixed array of kMaxChannels values is copied, not just the first
                // channel_count entries.
                std::copy(v->values(), v->values() + ValueKeyC::kMaxChannels, k.values);
                k.ease_in = v->get_ease_in();
                k.ease_out = v->get_ease_out();
                k.tension = v->get_tension();
                k.continuity = v->get_continuity();
                k.bias = v->get_bias();
                break;
            }
            case AnimKeyC::Kind::kFile: {
                auto* f = static_cast<FileRefKeyC*>(key);
                k.kind = KeyReport::Kind::kFile;
                k.file = file_number(files, f->get_file());
                k.time_offset = f->get_time_offset();
                k.time_scale = f->get_time_scale();
                break;
            }
            // Time keys carry only the time and flags set above.
            case AnimKeyC::Kind::kTime:
                break;
        }
        r.keys.push_back(k);
    }
    return r;
}

// The common fields are filled first, then the type-specific ones. The controller is reported only
// when the parameter has one; otherwise has_controller stays false.
ParamReport report_param(ParameterC* p, FileRefListC& files) {
    ParamReport r;
    r.ident = p->get_ident();
    r.type = p->get_type();
    r.name = text_of(p->get_name());
    r.flags = p->get_flags();
    r.style = p->get_style();
    r.step_count = p->get_step_count();
    r.increment = p->get_increment();
    report_kind_fields(p, r, files);
    if (AnimCurveC* c = p->get_controller()) {
        r.has_controller = true;
        r.controller = report_controller(c, files);
    }
    return r;
}

// What the parameter answers at a time: what the effect's draw would use.
ValueReport evaluate(ParameterC* p, int32_t time, FileRefListC& files) {
    // Each type uses its own value_at. An unrecognised type number gives a Kind::kNone value.
    switch (p->get_type()) {
        case ParameterC::kTypeInt:
            return int_value(static_cast<IntParamC*>(p)->value_at(time));
        case ParameterC::kTypeFloat: {
            const float v = static_cast<FloatParamC*>(p)->value_at(time);
            return value_of(Kind::kFloat, &v, 1);
        }
        case ParameterC::kTypeVector2:
            return vec2_value(static_cast<Vector2ParamC*>(p)->value_at(time));
        case ParameterC::kTypeColor:
            return colour_value(static_cast<ColorParamC*>(p)->value_at(time));
        case ParameterC::kTypeFile: {
            FileRefC* handle = nullptr;
            ValueReport v;
            v.kind = Kind::kFile;
            // Fills the handle and the file's local time together. The handle then becomes a
            // file-list number, or -1 when there is none.
            static_cast<FileParamC*>(p)->get_file_and_time(time, handle, v.local_time);
            v.file = file_number(files, handle);
            return v;
        }
        default:
            return ValueReport{};
    }
}

// Runs in two passes. walk_frame first records which effects are drawn, in drawing order. Then
// every effect in every layer gets its local time and evaluated values, drawn or not.
AtReport report_at(DemoSceneC& scene, int32_t time, FileRefListC& files, int depth) {
    AtReport at;
    at.time = time;
    // The same walk the player draws with, in its order; each effect is named by its
    // place in the lists.
    walk_frame(scene, time, [&](DemoEffectC* effect, int32_t local) {
        // The callback only gets a pointer, so the layer and effect indices are recovered by
        // searching every list. An effect pointer held in two slots is recorded once for each
        // slot.
        for (int l = 0; l < scene.layer_count(); ++l)
            for (int e = 0; e < scene.layer_at(l)->effect_count(); ++e)
                if (scene.layer_at(l)->effect_at(e) == effect) at.drawn.push_back(AtReport::Drawn{l, e, local});
    });

    for (int l = 0; l < scene.layer_count(); ++l) {
        DemoLayerC* layer = scene.layer_at(l);
        TimeSpanC* layer_span = layer->get_time_span();
        const int64_t layer_offset = layer_span ? layer_span->get_offset() : 0;
        for (int e = 0; e < layer->effect_count(); ++e) {
            DemoEffectC* effect = layer->effect_at(e);
            TimeSpanC* span = effect->get_time_span();
            AtReport::EffectValues ev;
            ev.layer = l;
            ev.effect = e;
            // Uses only the span offsets, so undrawn effects get a time too. Example: time 1000,
            // layer offset 200 and effect offset 300 give 500.
            ev.local_time = int64_t(time) - layer_offset - (span ? span->get_offset() : 0);
            // Matched by indices against the walk's list from the first pass.
            ev.drawn = std::any_of(at.drawn.begin(), at.drawn.end(),
                                   [&](const AtReport::Drawn& d) { return d.layer == l && d.effect == e; });
            // An effect that is not drawn can lie so far away that its local time
            // leaves int32; it is evaluated at the nearest time a parameter can take.
            const int32_t local = saturate_to_int32(ev.local_time);
            for (int g = 0; g < effect->group_count(); ++g) {
                ParamGroupBaseC* group = effect->group_at(g);
                std::vector<ValueReport> values;
                // A null group still adds an empty list, so `values` stays indexed like
                // effect->group_at.
                if (group)
                    for (int i = 0; i < group->param_count(); ++i)
                        if (ParameterC* p = group->param_at(i)) values.push_back(evaluate(p, local, files));
                ev.values.push_back(std::move(values));
            }
            // The child scene at the time the effect draws it, as deep as the player
            // draws nested scenes.
            if (auto* nested = ev.drawn ? dynamic_cast<SceneEffectC*>(effect) : nullptr) {
                int32_t child_time = 0;
                SceneItemC* item = nested->scene_at(local, child_time);
                // Depth starts at 0 from report_document, so recursion stops once depth + 1
                // reaches kMaxDepth.
                if (item && depth + 1 < scene_nesting::kMaxDepth) {
                    // The last matching file wins; inside_file stays -1 when no handle holds the
                    // item.
                    for (int32_t i = 0; i < files.get_file_count(); ++i)
                        if (files.get_file(i)->get_item() == item) ev.inside_file = i;
                    DemoSceneC& child = *item->get_scene();
                    ev.inside.push_back(
                        report_at(child, scene_nesting::wrap_time(child_time, child.get_length()), files, depth + 1));
                }
            }
            at.effects.push_back(std::move(ev));
        }
    }
    return at;
}

// The picture of a built-in image item and the texture it uploads at the start of a
// run: the next powers of two, before the OpenGL driver's maximum (unknown here).
void report_image(ImportedItemC* item, FileReport& f) {
    // The class ident picks one of three importers. Any other class leaves `picture` null, and the
    // function returns without setting has_image.
    const ClassIdentC ident = item->get_class_ident();
    const vexcode::Bitmap* picture = nullptr;
    bool textured = true;
    if (ident == ImageImportC::descriptor().class_ident()) {
        picture = static_cast<ImageImportC*>(item)->picture();
    } else if (ident == RgbaImageC::descriptor().class_ident()) {
        picture = static_cast<RgbaImageC*>(item)->picture();
    } else if (ident == GrayRamImageC::descriptor().class_ident()) {
        picture = static_cast<GrayRamImageC*>(item)->picture();
        // Gray RAM images get a picture report but no texture size.
        textured = false;
    }
    if (!picture) return;
    static const char* const kFormats[] = {"INDEXED8", "GRAY8", "RGB555", "RGB24", "BGR24", "RGBA32", "BGRA32"};
    f.has_image = true;
    f.image_width = picture->width();
    f.image_height = picture->height();
    // The table is indexed by the format value, so its order must follow the format enumeration up
    // to BGRA32. Any later value gives an empty name.
    f.image_format = picture->format() <= vexcode::BGRA32 ? kFormats[picture->format()] : "";
    if (textured && picture->width() > 0 && picture->height() > 0) {
        f.has_texture_size = true;
        // Passing INT32_MAX as the limit means no cap applies, so the size is only rounded up to a
        // power of two. For example, 300 becomes 512.
        f.texture_width = vexcode::textureSide(picture->width(), INT32_MAX);
        f.texture_height = vexcode::textureSide(picture->height(), INT32_MAX);
    }
}

void report_zoom(ImportedItemC* item, FileReport& f) {
    // Only an exact class ident match is reported; any other item leaves has_zoom false.
    if (item->get_class_ident() != ZoomImagesC::class_id()) return;
    auto* zoom = static_cast<ZoomImagesC*>(item);
    f.has_zoom = true;
    f.zoom_width = zoom->picture_width();
    f.zoom_height = zoom->picture_height();
    f.zoom_files = zoom->files();
}

void report_lightwave(ImportedItemC* item, FileReport& f) {
    if (item->get_class_ident() != LWSceneItemC::class_id()) return;
    auto* lw = static_cast<LWSceneItemC*>(item);
    // has_lightwave is set even when the import failed. lightwave_imported tells the two cases
    // apart, and the scene lists and frame range keep their zero defaults on failure.
    f.has_lightwave = true;
    if (vexcode::Scene* scene = lw->scene()) {
        f.lightwave_imported = true;
        for (int32_t i = 0; i < scene->meshCount(); ++i) f.lw_objects.push_back(text_of(scene->mesh(i)->name()));
        for (int32_t i = 0; i < scene->cameraCount(); ++i) f.lw_cameras.push_back(text_of(scene->camera(i)->name()));
        for (int32_t i = 0; i < scene->lightCount(); ++i) f.lw_lights.push_back(text_of(scene->light(i)->name()));
        for (int32_t i = 0; i < scene->boneCount(); ++i) f.lw_bones.push_back(text_of(scene->bones()[i]->name()));
        // Fills the first frame, last frame and fps in one call.
        scene->getFrameRange(f.lw_first_frame, f.lw_last_frame, f.lw_fps);
    }
    // The stored files are listed whether or not the import succeeded. Null cache entries are
    // skipped.
    if (const vexcode::FileSourceC* source = lw->file_source())
        for (int32_t i = 0; i < source->cache_count(); ++i)
            if (const vexcode::FileSourceC::CacheEntry* e = source->cache_entry(i))
                f.lw_files.push_back(FileReport::StoredFile{text_of(e->name.text()), e->size});
}

void report_scene(SceneReport& s, DemoSceneC& scene, FileRefListC& files) {
    s.name = text_of(scene.get_name());
    s.length = scene.get_length();
    // Example: tempo 120 and beat division 4 give 120 × 4 × 256 / 60 = 2048 ticks per second.
    s.ticks_per_second = double(scene.get_tempo()) * double(scene.get_beat_division()) * 256.0 / 60.0;
    s.width = scene.get_width();
    s.height = scene.get_height();
    s.tempo = scene.get_tempo();
    s.beat_division = scene.get_beat_division();
    s.grid_a = scene.get_grid_a();
    s.grid_b = scene.get_grid_b();
    s.view_value = scene.get_view_value();
    const RgbaC& bg = scene.get_background();
    s.background[0] = bg.r;
    s.background[1] = bg.g;
    s.background[2] = bg.b;
    s.background[3] = bg.a;
    for (int i = 0; i < scene.marker_count(); ++i) {
        const DemoSceneC::Marker& m = scene.marker_at(i);
        s.markers.push_back(MarkerReport{m.time, m.value, m.name});
    }
    for (int l = 0; l < scene.layer_count(); ++l) {
        DemoLayerC* layer = scene.layer_at(l);
        LayerReport lr;
        lr.name = text_of(layer->get_name());
        lr.flags = layer->get_flags();
        lr.segment = report_segment(layer->get_time_span());
        for (int e = 0; e < layer->effect_count(); ++e) {
            DemoEffectC* effect = layer->effect_at(e);
            EffectReport er;
            er.class_ident = pair_of(effect->get_class_ident());
            er.class_name = text_of(effect->get_class_name());
            er.name = text_of(effect->get_name());
            er.flags = effect->get_flags();
            er.segment = report_segment(effect->get_time_span());
            // Effect intervals are in the layer's time, which runs from the layer's offset.
            std::vector<Interval> shifted;
            for (const Interval& i : er.segment.intervals)
                shifted.emplace_back(i.first + lr.segment.offset, i.second + lr.segment.offset);
            er.scene_intervals = intersect(shifted, lr.segment.intervals);
            for (int g = 0; g < effect->group_count(); ++g) {
                ParamGroupBaseC* group = effect->group_at(g);
                // A null group becomes a default GroupReport, so group positions match
                // effect->group_at.
                er.groups.push_back(group ? report_group(*group, files) : GroupReport{});
            }
            lr.effects.push_back(std::move(er));
        }
        s.layers.push_back(std::move(lr));
    }
}

}  // namespace

// Plugin-defined type numbers fall through to "unknown".
const char* param_type_name(int32_t type) {
    switch (type) {
        case ParameterC::kTypeInt:
            return "int";
        case ParameterC::kTypeFloat:
            return "float";
        case ParameterC::kTypeVector2:
            return "vector2";
        case ParameterC::kTypeColor:
            return "colour";
        case ParameterC::kTypeFile:
            return "file";
        default:
            return "unknown";
    }
}

GroupReport report_group(ParamGroupBaseC& group, FileRefListC& files) {
    GroupReport gr;
    gr.ident = group.get_ident();
    gr.name = text_of(group.get_name());
    gr.flags = group.get_flags();
    for (int i = 0; i < group.param_count(); ++i)
        if (ParameterC* p = group.param_at(i)) gr.params.push_back(report_param(p, files));
    return gr;
}

std::vector<ClassReport> report_classes(ClassFactoryC& factory) {
    std::vector<ClassReport> classes;
    for (int i = 0; i < factory.get_classdesc_count(); ++i) {
        PluginClass::ClassDescC* desc = factory.get_classdesc(i);
        // Null descriptors are skipped. descriptor_source is read at the same factory index as the
        // descriptor.
        if (!desc) continue;
        ClassReport c;
        c.ident = pair_of(desc->class_ident());
        c.family = pair_of(desc->family_ident());
        c.kind = desc->class_kind();
        c.name = text_of(desc->get_name());
        c.source = text_of(factory.descriptor_source(i));
        classes.push_back(std::move(c));
    }
    return classes;
}

void report_document(InspectReport& report, DemoSceneC& scene, FileRefListC& files, DeviceSetC& devices,
                     const std::string& music, const std::vector<int32_t>& times) {
    // Fills in this order: scene, music, devices, files, then the per-time reports. The time
    // reports come last and only read the model.
    report_scene(report.scene, scene, files);

    report.music = music;
    for (int32_t i = 0; i < devices.get_device_count(); ++i) {
        DeviceIfaceC* device = devices.get_device(i);
        if (!device) continue;
        report.devices.push_back(
            DeviceReport{pair_of(device->class_ident()), pair_of(device->family_ident()), text_of(device->get_name())});
    }
    // Files are added in list order, so every number file_number gives elsewhere is also an index
    // into report.files.
    for (int32_t i = 0; i < files.get_file_count(); ++i) {
        FileRefC* handle = files.get_file(i);
        FileReport f;
        f.flags = handle->get_flags();
        // A folder is known only by its kFolder flag.
        f.folder = (f.flags & FileRefC::kFolder) != 0;
        f.parent = handle->get_parent_number();
        f.name = text_of(handle->get_name());
        if (ImportedItemC* item = handle->get_item()) {
            f.has_item = true;
            f.class_ident = pair_of(item->get_class_ident());
            f.family = pair_of(item->get_family());
            f.class_name = text_of(item->get_class_name());
            f.item_name = text_of(item->get_name());
            f.info = text_of(item->get_info());
            f.duration = item->get_duration();
            // Only this item's own scene is described; its nested scene effects are not expanded
            // here.
            if (auto* scene_item = dynamic_cast<SceneItemC*>(item)) {
                f.scene.emplace_back();
                report_scene(f.scene.back(), *scene_item->get_scene(), files);
            }
            report_image(item, f);
            report_zoom(item, f);
            report_lightwave(item, f);
        }
        report.files.push_back(std::move(f));
    }
    // Each requested time starts a fresh walk of the top scene at depth 0.
    for (int32_t t : times) report.at.push_back(report_at(scene, t, files, 0));
}

}  // namespace velkaram
