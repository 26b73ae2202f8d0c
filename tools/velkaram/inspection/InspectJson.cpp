/*
 * Turns an InspectReport into JSON text through a JsonWriter. Each helper writes one value at the
 * writer's current position, so a caller writes the key first and then calls the helper.
 * inspect_json writes the header, the messages, the boxes and the plugin classes. Only for a
 * document that loaded does it go on to write the scene (layers, effects, groups, parameters and
 * controller keys), the music, the devices, the file list and the --at reports. Idents are written
 * as hex strings and a file number below zero as null. param_json and ident_json expose two of the
 * helpers to the classes command.
 */
#include "velkaram/InspectJson.h"

#include <cstdio>

#include "velkaram/JsonWriter.h"

namespace velkaram {

namespace {

// The version of the format; it changes only when a key changes its meaning or goes.
constexpr int kFormatVersion = 1;

// For example, 255 becomes "0x000000ff": ten characters and the terminator fit in the buffer.
std::string hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", v);
    return text;
}

// An ident is written as two hex strings, such as ["0x00000001","0x0000abcd"], not as two numbers.
void ident(JsonWriter& j, const IdentPair& id) {
    j.begin_array(true);
    j.string(hex32(id.first));
    j.string(hex32(id.second));
    j.end_array();
}

// Reads f[0] through f[count-1], so f must hold at least count floats.
void floats(JsonWriter& j, const float* f, int count) {
    j.begin_array(true);
    for (int i = 0; i < count; ++i) j.number(f[i]);
    j.end_array();
}

// Each interval becomes a two-number array [first, second] inside the outer array.
void intervals(JsonWriter& j, const std::vector<Interval>& list) {
    j.begin_array(true);
    for (const Interval& i : list) {
        j.begin_array(true);
        j.integer(i.first);
        j.integer(i.second);
        j.end_array();
    }
    j.end_array();
}

// A time segment: its offset, its key times and its intervals.
void segment(JsonWriter& j, const SegmentReport& s) {
    j.begin_object(true);
    j.key("offset").integer(s.offset);
    j.key("keys").begin_array(true);
    for (int32_t k : s.keys) j.integer(k);
    j.end_array();
    j.key("intervals");
    intervals(j, s.intervals);
    j.end_object();
}

// A file number below zero means no file and is written as null. Zero and above are written as
// integers.
void file_number(JsonWriter& j, int32_t file) {
    if (file < 0)
        j.null();
    else
        j.integer(file);
}

// The kind decides how many floats are read: one for a float, two for a vector, four for a colour.
// kNone is written as null.
void value(JsonWriter& j, const ValueReport& v) {
    using Kind = ValueReport::Kind;
    switch (v.kind) {
        case Kind::kNone:
            j.null();
            break;
        case Kind::kInt:
            j.integer(v.integer);
            break;
        case Kind::kFloat:
            j.number(v.floats[0]);
            break;
        case Kind::kVector2:
            floats(j, v.floats, 2);
            break;
        case Kind::kColor:
            floats(j, v.floats, 4);
            break;
        case Kind::kFile:
            j.begin_object(true);
            j.key("file");
            file_number(j, v.file);
            j.key("time_offset").integer(v.time_offset);
            j.key("time_scale").number(v.time_scale);
            j.end_object();
            break;
    }
}

// An evaluated file value carries its local time instead of the clock that made it.
void evaluated(JsonWriter& j, const ValueReport& v) {
    // Every kind but a file is written just as value writes it.
    if (v.kind != ValueReport::Kind::kFile) {
        value(j, v);
        return;
    }
    j.begin_object(true);
    j.key("file");
    file_number(j, v.file);
    j.key("local_time").integer(v.local_time);
    j.end_object();
}

// A kind that is neither value nor file is written as "time", with only its time and flags.
void key(JsonWriter& j, const KeyReport& k) {
    j.begin_object(true);
    j.key("kind").string(k.kind == KeyReport::Kind::kValue  ? "value"
                         : k.kind == KeyReport::Kind::kFile ? "file"
                                                            : "time");
    j.key("time").integer(k.time);
    j.key("flags").integer(k.flags);
    if (k.kind == KeyReport::Kind::kValue) {
        j.key("value");
        // channels sets how many of the key's values are written.
        floats(j, k.values, k.channels);
        j.key("ease_in").number(k.ease_in);
        j.key("ease_out").number(k.ease_out);
        j.key("tension").number(k.tension);
        j.key("continuity").number(k.continuity);
        j.key("bias").number(k.bias);
    } else if (k.kind == KeyReport::Kind::kFile) {
        j.key("file");
        file_number(j, k.file);
        j.key("time_offset").integer(k.time_offset);
        j.key("time_scale").number(k.time_scale);
    }
    j.end_object();
}

void param(JsonWriter& j, const ParamReport& p, size_t index) {
    j.begin_object();
    j.key("index").integer(int64_t(index));
    j.key("ident").integer(p.ident);
    j.key("type").integer(p.type);
    j.key("type_name").string(param_type_name(p.type));
    j.key("name").string(p.name);
    j.key("flags").integer(p.flags);
    // Derived from bit 0x100 of the flags: flags 0x101 gives true and 0x001 gives false.
    j.key("animated").boolean(p.flags & 0x100);
    j.key("style").integer(p.style);
    j.key("step_count").integer(p.step_count);
    j.key("increment").number(p.increment);
    j.key("range");
    // Without a range, "range" is null and the clamped flag is not written.
    if (p.has_range) {
        j.begin_object(true);
        j.key("clamped").boolean(p.clamped);
        j.key("minimum");
        value(j, p.minimum);
        j.key("maximum");
        value(j, p.maximum);
        j.end_object();
    } else {
        j.null();
    }
    j.key("labels").begin_array(true);
    for (const auto& [v, text] : p.labels) {
        j.begin_object(true);
        j.key("value").integer(v);
        j.key("text").string(text);
        j.end_object();
    }
    j.end_array();
    j.key("filters");
    // Filters are written as a family ident and a class ident, or as null when the parameter has
    // none.
    if (p.has_filters) {
        j.begin_object(true);
        j.key("family");
        ident(j, p.family_filter);
        j.key("class");
        ident(j, p.class_filter);
        j.end_object();
    } else {
        j.null();
    }
    j.key("static_value");
    value(j, p.static_value);
    j.key("controller");
    // With no controller, "controller" is null and only static_value carries the parameter's
    // value.
    if (p.has_controller) {
        const ControllerReport& c = p.controller;
        j.begin_object(c.keys.empty());
        j.key("type").integer(c.type);
        j.key("channels").integer(c.channels);
        j.key("before_mode").integer(c.before_mode);
        j.key("after_mode").integer(c.after_mode);
        j.key("keys").begin_array();
        for (const KeyReport& k : c.keys) key(j, k);
        j.end_array();
        j.end_object();
    } else {
        j.null();
    }
    j.end_object();
}

// index is the effect's position in its layer's list, the number that the --at reports use as
// "effect".
void effect(JsonWriter& j, const EffectReport& e, size_t index) {
    j.begin_object();
    j.key("index").integer(int64_t(index));
    j.key("class_ident");
    ident(j, e.class_ident);
    j.key("class_name").string(e.class_name);
    j.key("name").string(e.name);
    j.key("flags").integer(e.flags);
    j.key("segment");
    segment(j, e.segment);
    j.key("scene_intervals");
    intervals(j, e.scene_intervals);
    j.key("groups").begin_array();
    for (size_t g = 0; g < e.groups.size(); ++g) {
        const GroupReport& gr = e.groups[g];
        j.begin_object();
        j.key("index").integer(int64_t(g));
        j.key("ident").integer(gr.ident);
        j.key("name").string(gr.name);
        j.key("flags").integer(gr.flags);
        j.key("params").begin_array();
        for (size_t i = 0; i < gr.params.size(); ++i) param(j, gr.params[i], i);
        j.end_array();
        j.end_object();
    }
    j.end_array();
    j.end_object();
}

void scene(JsonWriter& j, const SceneReport& s) {
    j.begin_object();
    j.key("name").string(s.name);
    j.key("length").integer(s.length);
    j.key("ticks_per_second").number(s.ticks_per_second);
    j.key("width").integer(s.width);
    j.key("height").integer(s.height);
    j.key("tempo").integer(s.tempo);
    j.key("beat_division").integer(s.beat_division);
    // The two grid values are written as one two-number array.
    j.key("grid").begin_array(true);
    j.integer(s.grid_a);
    j.integer(s.grid_b);
    j.end_array();
    j.key("view_value").integer(s.view_value);
    j.key("background");
    floats(j, s.background, 4);
    j.key("markers").begin_array();
    for (const MarkerReport& m : s.markers) {
        j.begin_object(true);
        j.key("time").integer(m.time);
        j.key("value").integer(m.value);
        j.key("name").string(m.name);
        j.end_object();
    }
    j.end_array();
    j.key("layers").begin_array();
    for (size_t l = 0; l < s.layers.size(); ++l) {
        const LayerReport& layer = s.layers[l];
        j.begin_object();
        j.key("index").integer(int64_t(l));
        j.key("name").string(layer.name);
        j.key("flags").integer(layer.flags);
        j.key("segment");
        segment(j, layer.segment);
        j.key("effects").begin_array();
        for (size_t e = 0; e < layer.effects.size(); ++e) effect(j, layer.effects[e], e);
        j.end_array();
        j.end_object();
    }
    j.end_array();
    j.end_object();
}

// One object per file-list entry; index is its position in the list.
void files(JsonWriter& j, const std::vector<FileReport>& list) {
    j.begin_array();
    for (size_t i = 0; i < list.size(); ++i) {
        const FileReport& f = list[i];
        j.begin_object(f.scene.empty());
        j.key("index").integer(int64_t(i));
        j.key("folder").boolean(f.folder);
        j.key("name").string(f.name);
        j.key("parent").integer(f.parent);
        j.key("flags").integer(f.flags);
        j.key("item");
        // An entry with no item (has_item false) gets "item": null, so a folder entry carries only
        // its name, parent and flags.
        if (f.has_item) {
            j.begin_object();
            j.key("class_ident");
            ident(j, f.class_ident);
            j.key("class_name").string(f.class_name);
            j.key("family");
            ident(j, f.family);
            j.key("name").string(f.item_name);
            j.key("info").string(f.info);
            j.key("duration").integer(f.duration);
            j.key("scene");
            // Only the first nested scene is written, through the same scene writer, so it comes
            // out in full with its layers and effects.
            if (f.scene.empty())
                j.null();
            else
                scene(j, f.scene.front());
            j.key("image");
            if (f.has_image) {
                j.begin_object(true);
                j.key("width").integer(f.image_width);
                j.key("height").integer(f.image_height);
                j.key("format").string(f.image_format);
                j.key("texture");
                // An image can be present without a texture size, and then "texture" is null.
                if (f.has_texture_size) {
                    j.begin_array(true);
                    j.integer(f.texture_width);
                    j.integer(f.texture_height);
                    j.end_array();
                } else {
                    j.null();
                }
                j.end_object();
            } else {
                j.null();
            }
            j.key("zoom");
            if (f.has_zoom) {
                j.begin_object(true);
                // "pictures" is the number of names in zoom_files, not a separate count.
                j.key("pictures").integer(int64_t(f.zoom_files.size()));
                j.key("width").integer(f.zoom_width);
                j.key("height").integer(f.zoom_height);
                j.key("names");
                j.begin_array(true);
                for (const std::string& name : f.zoom_files) j.string(name);
                j.end_array();
                j.end_object();
            } else {
                j.null();
            }
            j.key("lightwave");
            if (f.has_lightwave) {
                j.begin_object();
                j.key("imported").boolean(f.lightwave_imported);
                // The four name lists are always written in this order (objects, cameras, lights,
                // bones), each as an array that may be empty.
                const std::pair<const char*, const std::vector<std::string>*> lists[] = {
                    {"objects", &f.lw_objects}, {"cameras", &f.lw_cameras}, {"lights", &f.lw_lights},
                    {"bones", &f.lw_bones}};
                for (const auto& [key, names] : lists) {
                    j.key(key);
                    j.begin_array(true);
                    for (const std::string& name : *names) j.string(name);
                    j.end_array();
                }
                j.key("first_frame").integer(f.lw_first_frame);
                j.key("last_frame").integer(f.lw_last_frame);
                j.key("fps").number(f.lw_fps);
                j.key("stored_files").begin_array();
                // Each stored file is written as its name and size.
                for (const FileReport::StoredFile& stored : f.lw_files) {
                    j.begin_object(true);
                    j.key("name").string(stored.name);
                    j.key("size").integer(stored.size);
                    j.end_object();
                }
                j.end_array();
                j.end_object();
            } else {
                j.null();
            }
            j.end_object();
        } else {
            j.null();
        }
        j.end_object();
    }
    j.end_array();
}

// Writes what a frame at one time draws and, for each effect, its values at its local time. An
// effect's nested report is written by calling at again on the first entry of inside, so the
// reports can nest more than one level deep.
void at(JsonWriter& j, const AtReport& a) {
    j.begin_object();
    j.key("time").integer(a.time);
    j.key("drawn").begin_array();
    for (const AtReport::Drawn& d : a.drawn) {
        j.begin_object(true);
        j.key("layer").integer(d.layer);
        j.key("effect").integer(d.effect);
        j.key("local_time").integer(d.local_time);
        j.end_object();
    }
    j.end_array();
    j.key("effects").begin_array();
    for (const AtReport::EffectValues& e : a.effects) {
        j.begin_object(e.inside.empty());
        j.key("layer").integer(e.layer);
        j.key("effect").integer(e.effect);
        j.key("local_time").integer(e.local_time);
        j.key("drawn").boolean(e.drawn);
        j.key("values").begin_array();
        // values holds one array per parameter group, each with the evaluated values of that
        // group's parameters.
        for (const std::vector<ValueReport>& group : e.values) {
            j.begin_array();
            for (const ValueReport& v : group) evaluated(j, v);
            j.end_array();
        }
        j.end_array();
        j.key("inside_file");
        // inside_file is written as null whenever inside is empty, whatever number it holds.
        file_number(j, e.inside.empty() ? -1 : e.inside_file);
        j.key("inside");
        if (e.inside.empty())
            j.null();
        else
            at(j, e.inside.front());
        j.end_object();
    }
    j.end_array();
    j.end_object();
}

}  // namespace

// Wrappers outside the unnamed namespace, so that other commands can write a parameter and an
// ident in the same form.
void param_json(JsonWriter& j, const ParamReport& p, size_t index) { param(j, p, index); }
void ident_json(JsonWriter& j, const IdentPair& id) { ident(j, id); }

// Builds the whole report and returns it as text; the caller decides where it goes.
std::string inspect_json(const InspectReport& r) {
    JsonWriter j;
    j.begin_object();
    j.key("format_version").integer(kFormatVersion);
    j.key("file").string(r.file);
    j.key("loaded").boolean(r.loaded);
    j.key("result").integer(r.result);
    j.key("messages").begin_array();
    for (const std::string& m : r.messages) j.string(m);
    j.end_array();
    j.key("boxes").begin_array();
    for (const BoxReport& b : r.boxes) {
        j.begin_object(true);
        j.key("caption").string(b.caption);
        j.key("text").string(b.text);
        j.key("icon").string(b.icon);
        j.end_object();
    }
    j.end_array();
    j.key("plugins").begin_object();
    j.key("folder").string(r.plugin_folder);
    j.key("found").boolean(r.plugin_folder_found);
    j.key("classes").begin_array();
    for (const ClassReport& c : r.classes) {
        j.begin_object(true);
        j.key("ident");
        ident(j, c.ident);
        j.key("family");
        ident(j, c.family);
        j.key("kind").integer(c.kind);
        j.key("name").string(c.name);
        j.key("source").string(c.source);
        j.end_object();
    }
    j.end_array();
    j.end_object();
    // A document that failed to load still gets its result, messages, boxes and plugin classes.
    // The scene, music, devices, files and "at" keys are left out, not written as null.
    if (r.loaded) {
        j.key("scene");
        scene(j, r.scene);
        j.key("music").string(r.music);
        j.key("devices").begin_array();
        for (const DeviceReport& d : r.devices) {
            j.begin_object(true);
            j.key("class_ident");
            ident(j, d.class_ident);
            j.key("family");
            ident(j, d.family);
            j.key("name").string(d.name);
            j.end_object();
        }
        j.end_array();
        j.key("files");
        files(j, r.files);
        j.key("at").begin_array();
        for (const AtReport& a : r.at) at(j, a);
        j.end_array();
    }
    j.end_object();
    return j.text();
}

}  // namespace velkaram
