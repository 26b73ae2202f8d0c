/*
 * Turns an inspection report into aligned, human-readable text. Names, messages and other document
 * strings go through printable_text before they are printed. inspect_text writes the header,
 * messages, boxes and class table first, and it stops there when the document did not load. After
 * that it writes the scene, music, devices, files and layers, then the scene that each file holds,
 * and then each time-point report. print_at calls itself to follow an effect into the scene of the
 * file it shows, and the text that describes where it is grows with each level.
 */
#include "velkaram/InspectText.h"

#include <cstdio>

#include "velkaram/JsonWriter.h"
#include "velkaram/TextTable.h"

namespace velkaram {

namespace {

// quoted passes false for line ends, so a newline inside a name prints as \x0a and the row stays
// on one line of its table.
std::string quoted(const std::string& s) { return "\"" + printable_text(s, false) + "\""; }

std::string num(int64_t v) { return std::to_string(v); }
std::string num(float v) { return JsonWriter::float_text(v); }

// Sixteen bytes hold "0x" and up to eight hex digits plus the terminator.
std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

// Each half is padded to eight hex digits. The whole text is 24 characters, which fits in 32 with
// the terminator.
std::string ident(const IdentPair& id) {
    char text[32];
    std::snprintf(text, sizeof text, "(0x%08x, 0x%08x)", id.first, id.second);
    return text;
}

// A zero, negative or NaN rate gives an empty string, because the negated test is also true for
// NaN. For example, 300 ticks at 60 ticks/s gives "5 s". %g keeps six significant digits.
std::string seconds(double ticks, double ticks_per_second) {
    if (!(ticks_per_second > 0)) return "";
    char text[48];
    std::snprintf(text, sizeof text, "%g s", ticks / ticks_per_second);
    return text;
}

// Writes count floats as a parenthesized, comma-separated list, such as "(1, 0.5)" for two values.
std::string list(const float* f, int count) {
    std::string out = "(";
    for (int i = 0; i < count; ++i) out += (i ? ", " : "") + num(f[i]);
    return out + ")";
}

// A negative index means there is no file. Index 3 prints as "#3".
std::string file_text(int32_t file) { return file < 0 ? "none" : "#" + num(int64_t(file)); }

// The first label whose value matches wins. The result starts with a space so it can be added
// straight after the number, and a null param or no match adds nothing.
std::string label_of(const ParamReport* p, int32_t v) {
    if (p)
        for (const auto& [value, text] : p->labels)
            if (value == v) return " " + quoted(text);
    return "";
}

// A static value or a range end; `param` adds an integer's label.
std::string value_text(const ValueReport& v, const ParamReport* param = nullptr) {
    using Kind = ValueReport::Kind;
    // kNone, and any kind the switch does not list, falls through to "?".
    switch (v.kind) {
        case Kind::kInt:
            // Only integers take a label. Floats, vectors, colors and files print without one.
            return num(int64_t(v.integer)) + label_of(param, v.integer);
        case Kind::kFloat:
            return num(v.floats[0]);
        case Kind::kVector2:
            return list(v.floats, 2);
        case Kind::kColor:
            return list(v.floats, 4);
        case Kind::kFile:
            // A static file value shows the file with its time offset and scale.
            return file_text(v.file) + ", offset " + num(int64_t(v.time_offset)) + ", scale " + num(v.time_scale);
        case Kind::kNone:
            break;
    }
    return "?";
}

// An evaluated file value shows the file's local time at that moment instead of its offset and
// scale. A negative file prints as "none" with nothing after it.
std::string evaluated_text(const ValueReport& v, const ParamReport* param) {
    if (v.kind == ValueReport::Kind::kFile)
        return v.file < 0 ? "none" : file_text(v.file) + " at " + num(int64_t(v.local_time));
    return value_text(v, param);
}

// Intervals print half-open and separated by spaces. For example, {0,100} and {200,300} give "[0,
// 100) [200, 300)". An empty list gives "never".
std::string intervals_text(const std::vector<Interval>& list) {
    if (list.empty()) return "never";
    std::string out;
    for (const Interval& i : list) out += (out.empty() ? "" : " ") + ("[" + num(i.first) + ", " + num(i.second) + ")");
    return out;
}

// For offset 10 with keys 0 and 50, this gives "offset 10, keys 0 50: on " followed by the
// intervals.
std::string segment_text(const SegmentReport& s) {
    std::string out = "offset " + num(int64_t(s.offset)) + ", ";
    if (s.keys.empty()) {
        out += "no keys";
    } else {
        out += "keys";
        for (int32_t k : s.keys) out += " " + num(int64_t(k));
    }
    return out + ": on " + intervals_text(s.intervals);
}

// Writes one table row per parameter, then a second pass for labels, filters and controller keys.
// In every table the flag list given to TextTable is as long as the header row, nine entries here.
void print_params(std::string& out, const GroupReport& g) {
    TextTable table({true, false, false, false, false, false, true, false, true});
    table.add_row({"ident", "type", "name", "flags", "static value", "range", "step", "increment", "style"});
    for (const ParamReport& p : g.params) {
        std::string range = "-";
        // "-" means the parameter has no range, and "off" means it has one that is not clamped.
        // Otherwise the text is "min .. max", printed without labels because no param is passed.
        if (p.has_range) range = p.clamped ? value_text(p.minimum) + " .. " + value_text(p.maximum) : "off";
        table.add_row({num(int64_t(p.ident)), param_type_name(p.type), quoted(p.name), hex(p.flags),
                       value_text(p.static_value, &p), range, num(int64_t(p.step_count)), num(p.increment),
                       num(int64_t(p.style))});
    }
    // The table is rendered six spaces in, which is the indent params_text promises.
    out += table.render(6);

    // A separate pass keeps the detail lines below the whole table instead of between its rows.
    for (const ParamReport& p : g.params) {
        if (!p.labels.empty()) {
            out += "      labels of " + quoted(p.name) + ":";
            for (const auto& [value, text] : p.labels) out += " " + num(int64_t(value)) + " " + quoted(text);
            out += "\n";
        }
        if (p.has_filters)
            out += "      filters of " + quoted(p.name) + ": family " + ident(p.family_filter) + ", class " +
                   ident(p.class_filter) + "\n";
        // A parameter with no controller, or with a controller but no keys, prints no key table.
        if (!p.has_controller || p.controller.keys.empty()) continue;
        const ControllerReport& c = p.controller;
        // "channel" takes an s for every count except 1.
        out += "      keys of " + quoted(p.name) + ": controller type " + num(int64_t(c.type)) + ", " +
               num(int64_t(c.channels)) + " channel" + (c.channels == 1 ? "" : "s") + ", before mode " +
               num(int64_t(c.before_mode)) + ", after mode " + num(int64_t(c.after_mode)) + "\n";
        TextTable keys({true, false, false, false, false, false, false, false, false});
        keys.add_row({"time", "kind", "flags", "value", "ease in", "ease out", "tension", "continuity", "bias"});
        // File keys fill only the first four columns and time keys only the first three. Value
        // keys print k.channels values from their array.
        for (const KeyReport& k : c.keys) {
            switch (k.kind) {
                case KeyReport::Kind::kValue:
                    keys.add_row({num(int64_t(k.time)), "value", hex(k.flags), list(k.values, k.channels),
                                  num(k.ease_in), num(k.ease_out), num(k.tension), num(k.continuity), num(k.bias)});
                    break;
                case KeyReport::Kind::kFile:
                    keys.add_row({num(int64_t(k.time)), "file", hex(k.flags),
                                  file_text(k.file) + ", offset " + num(int64_t(k.time_offset)) + ", scale " +
                                      num(k.time_scale)});
                    break;
                case KeyReport::Kind::kTime:
                    keys.add_row({num(int64_t(k.time)), "time", hex(k.flags)});
                    break;
            }
        }
        out += keys.render(8);
    }
}

// Prints the scene's name and a two-column summary, followed by a marker table when there are
// markers.
void print_scene(std::string& out, const SceneReport& s) {
    out += "scene " + quoted(s.name) + "\n";
    TextTable t({false, false});
    std::string length = num(int64_t(s.length)) + " ticks";
    // The seconds and rate are added only for a positive rate, because seconds() returns an empty
    // string otherwise.
    if (s.ticks_per_second > 0)
        length += " (" + seconds(s.length, s.ticks_per_second) + " at " + JsonWriter::float_text(float(s.ticks_per_second)) +
                  " ticks/s)";
    t.add_row({"length", length});
    t.add_row({"layout", num(int64_t(s.width)) + " x " + num(int64_t(s.height))});
    t.add_row({"tempo", num(int64_t(s.tempo)) + ", beat division " + num(int64_t(s.beat_division))});
    t.add_row({"grid", num(int64_t(s.grid_a)) + ", " + num(int64_t(s.grid_b))});
    t.add_row({"view value", num(int64_t(s.view_value))});
    t.add_row({"background", list(s.background, 4)});
    // The summary row gives only the marker count. The markers themselves follow in their own
    // table.
    t.add_row({"markers", s.markers.empty() ? "none" : num(int64_t(s.markers.size()))});
    out += t.render(2);
    if (!s.markers.empty()) {
        TextTable m({true, true, false});
        m.add_row({"time", "value", "name"});
        for (const MarkerReport& marker : s.markers)
            m.add_row({num(int64_t(marker.time)), num(int64_t(marker.value)), quoted(marker.name)});
        out += m.render(4);
    }
}

// Layers, effects and groups are numbered by their position in their vectors, the same numbers
// that the drawn table in print_at uses.
void print_layers(std::string& out, const SceneReport& s) {
    out += "\nlayers  " + num(int64_t(s.layers.size())) + "\n";
    for (size_t l = 0; l < s.layers.size(); ++l) {
        const LayerReport& layer = s.layers[l];
        out += "\nlayer " + num(int64_t(l)) + " " + quoted(layer.name) + "  flags " + hex(layer.flags) + "\n";
        out += "  segment  " + segment_text(layer.segment) + "\n";
        for (size_t e = 0; e < layer.effects.size(); ++e) {
            const EffectReport& effect = layer.effects[e];
            out += "\n  effect " + num(int64_t(e)) + " " + quoted(effect.name) + "  " + quoted(effect.class_name) + " " +
                   ident(effect.class_ident) + "  flags " + hex(effect.flags) + "\n";
            // The segment's intervals are in the layer's time, and scene_intervals are in the
            // scene's time.
            out += "    segment  " + segment_text(effect.segment) + " in the layer; drawn " +
                   intervals_text(effect.scene_intervals) + " in the scene\n";
            for (size_t g = 0; g < effect.groups.size(); ++g) {
                const GroupReport& group = effect.groups[g];
                out += "    group " + num(int64_t(g)) + " " + quoted(group.name) + "  ident " +
                       num(int64_t(group.ident)) + "  flags " + hex(group.flags) + "\n";
                print_params(out, group);
            }
        }
    }
}

// When there are no files, only the "none" count line is written.
void print_files(std::string& out, const std::vector<FileReport>& files) {
    out += "\nfiles  " + (files.empty() ? std::string("none") : num(int64_t(files.size()))) + "\n";
    if (files.empty()) return;
    TextTable t({true, false, true, false, false, false, false, true});
    t.add_row({"#", "kind", "parent", "flags", "class", "name", "info", "duration"});
    for (size_t i = 0; i < files.size(); ++i) {
        const FileReport& f = files[i];
        // Files with an item fill all eight columns. Others fill six, with an empty class cell and
        // the file's own name in the name column.
        if (f.has_item)
            t.add_row({num(int64_t(i)), f.folder ? "folder" : "item", num(int64_t(f.parent)), hex(f.flags),
                       quoted(f.class_name) + " " + ident(f.class_ident), quoted(f.item_name), quoted(f.info),
                       num(int64_t(f.duration))});
        else
            t.add_row({num(int64_t(i)), f.folder ? "folder" : "empty", num(int64_t(f.parent)), hex(f.flags), "",
                       quoted(f.name)});
    }
    out += t.render(2);
    // A second pass prints each file's zoom, LightWave and picture details under the table, marked
    // with the file's index.
    for (size_t i = 0; i < files.size(); ++i) {
        const FileReport& f = files[i];
        if (f.has_zoom) {
            out += "  #" + num(int64_t(i)) + " zoom " + num(int64_t(f.zoom_files.size())) + " pictures " +
                   num(int64_t(f.zoom_width)) + " x " + num(int64_t(f.zoom_height));
            for (size_t n = 0; n < f.zoom_files.size(); ++n) out += (n ? ", " : ": ") + quoted(f.zoom_files[n]);
            out += "\n";
        }
        if (f.has_lightwave) {
            const std::string at = "  #" + num(int64_t(i)) + " ";
            if (f.lightwave_imported) {
                out += at + "lightwave frames " + num(int64_t(f.lw_first_frame)) + " to " +
                       num(int64_t(f.lw_last_frame)) + " at " + num(f.lw_fps) + " fps\n";
                // Pairing each heading with its list lets all four print the same way, such as:
                // objects 2: "a", "b".
                const std::pair<const char*, const std::vector<std::string>*> lists[] = {
                    {"objects", &f.lw_objects}, {"cameras", &f.lw_cameras}, {"lights", &f.lw_lights},
                    {"bones", &f.lw_bones}};
                for (const auto& [what, names] : lists) {
                    out += at + what + " " + num(int64_t(names->size()));
                    for (size_t n = 0; n < names->size(); ++n) out += (n ? ", " : ": ") + quoted((*names)[n]);
                    out += "\n";
                }
            } else {
                out += at + "lightwave scene not imported\n";
            }
            out += at + "stored files " + num(int64_t(f.lw_files.size())) + "\n";
            for (const FileReport::StoredFile& stored : f.lw_files)
                out += at + "  " + quoted(stored.name) + " " + num(int64_t(stored.size)) + " bytes\n";
        }
        // continue skips files without a picture, so the size line below is written only for files
        // that have one.
        if (!f.has_image) continue;
        out += "  #" + num(int64_t(i)) + " picture " + num(int64_t(f.image_width)) + " x " +
               num(int64_t(f.image_height)) + " " + f.image_format;
        if (f.has_texture_size)
            out += ", texture " + num(int64_t(f.texture_width)) + " x " + num(int64_t(f.texture_height));
        out += "\n";
    }
}

// where describes the nesting for a nested call and is empty at the top level. Each drawn entry's
// and each effect's layer and effect numbers must index into s, because they are used without a
// check.
void print_at(std::string& out, const SceneReport& s, const std::vector<FileReport>& files, const AtReport& a,
              const std::string& where = "") {
    out += "\nat " + num(int64_t(a.time)) + where;
    if (s.ticks_per_second > 0) out += " (" + seconds(a.time, s.ticks_per_second) + ")";
    out += "\n  drawn  " + (a.drawn.empty() ? std::string("nothing") : num(int64_t(a.drawn.size())) + ", in drawing order") +
           "\n";
    if (!a.drawn.empty()) {
        TextTable t({true, true, true, false});
        t.add_row({"layer", "effect", "local time", "name"});
        for (const AtReport::Drawn& d : a.drawn)
            t.add_row({num(int64_t(d.layer)), num(int64_t(d.effect)), num(int64_t(d.local_time)),
                       quoted(s.layers[size_t(d.layer)].effects[size_t(d.effect)].name)});
        out += t.render(4);
    }
    for (const AtReport::EffectValues& e : a.effects) {
        const EffectReport& effect = s.layers[size_t(e.layer)].effects[size_t(e.effect)];
        out += "  layer " + num(int64_t(e.layer)) + ", effect " + num(int64_t(e.effect)) + " " + quoted(effect.name) +
               ": local time " + num(e.local_time) + (e.drawn ? ", drawn" : ", not drawn") + "\n";
        TextTable t({false, false, false});
        // Both loops stop at the shorter of the evaluated values and the group and parameter
        // lists, so only the part present in both is printed.
        for (size_t g = 0; g < e.values.size() && g < effect.groups.size(); ++g)
            for (size_t i = 0; i < e.values[g].size() && i < effect.groups[g].params.size(); ++i) {
                const ParamReport& p = effect.groups[g].params[i];
                t.add_row({quoted(effect.groups[g].name), quoted(p.name), evaluated_text(e.values[g][i], &p)});
            }
        out += t.render(4);
        // The scene the effect shows, at the child's time.
        const size_t f = size_t(e.inside_file);
        // Only the first nested report and the file's first scene are followed. At the top level,
        // with a.time 500, file 2, layer 0 and effect 1, the nested heading ends " inside file #2
        // (layer 0, effect 1 at 500)".
        if (!e.inside.empty() && e.inside_file >= 0 && f < files.size() && !files[f].scene.empty())
            print_at(out, files[f].scene.front(), files, e.inside.front(),
                     " inside file #" + num(int64_t(e.inside_file)) + " (layer " + num(int64_t(e.layer)) +
                         ", effect " + num(int64_t(e.effect)) + " at" + where + " " + num(int64_t(a.time)) + ")");
    }
}

}  // namespace

std::string printable_text(const std::string& s, bool keep_line_ends) {
    // The JSON form already marks every such byte as \u00NN.
    const std::string json = JsonWriter::quote(s);
    std::string out;
    for (size_t i = 1; i + 1 < json.size(); ++i) {
        if (json[i] != '\\') {
            out += json[i];
        } else if (json[i + 1] == 'u') {
            const std::string code = json.substr(i + 4, 2);
            out += keep_line_ends && code == "0a" ? std::string("\n") : "\\x" + code;
            i += 5;
        } else {
            out += json[i + 1];  // a quote or a backslash
            ++i;
        }
    }
    return out;
}

// Prints one group's parameters on their own, using the same code as the full report.
std::string params_text(const GroupReport& group) {
    std::string out;
    print_params(out, group);
    return out;
}

// Produces the whole report as one string. Class information appears even when the document did
// not load.
std::string inspect_text(const InspectReport& r) {
    std::string out;
    TextTable head({false, false});
    head.add_row({"document", r.file});
    head.add_row({"plugins", r.plugin_folder + (r.plugin_folder_found ? "" : " (not found)")});
    head.add_row({"messages", r.messages.empty() ? "none" : num(int64_t(r.messages.size()))});
    head.add_row({"boxes", r.boxes.empty() ? "none" : num(int64_t(r.boxes.size()))});
    out += head.render(0);
    for (const std::string& m : r.messages) out += "  message  " + quoted(m) + "\n";
    for (const BoxReport& b : r.boxes) out += "  box      " + quoted(b.caption) + " " + quoted(b.text) + "\n";

    out += "\nclasses  " + num(int64_t(r.classes.size())) + "\n";
    TextTable classes({false, false, true, false, false});
    classes.add_row({"ident", "family", "kind", "name", "source"});
    for (const ClassReport& c : r.classes)
        classes.add_row({ident(c.ident), ident(c.family), num(int64_t(c.kind)), quoted(c.name), c.source});
    out += classes.render(2);
    // An unloaded document stops the text after the classes. The scene, files and time points are
    // not printed.
    if (!r.loaded) return out;

    out += "\n";
    print_scene(out, r.scene);
    out += "\nmusic  " + (r.music.empty() ? std::string("none") : quoted(r.music)) + "\n";
    out += "\ndevices  " + num(int64_t(r.devices.size())) + "\n";
    TextTable devices({false, false, false});
    for (const DeviceReport& d : r.devices)
        devices.add_row({ident(d.class_ident), quoted(d.name), "family " + ident(d.family)});
    out += devices.render(2);
    print_files(out, r.files);
    print_layers(out, r.scene);
    // Scenes that files carry are printed after the main scene's layers, each headed by the file's
    // index.
    for (size_t i = 0; i < r.files.size(); ++i) {
        if (r.files[i].scene.empty()) continue;
        out += "\nfile #" + num(int64_t(i)) + " holds ";
        print_scene(out, r.files[i].scene.front());
        print_layers(out, r.files[i].scene.front());
    }
    // Each time-point report is read against the top-level scene. print_at reaches nested scenes
    // itself.
    for (const AtReport& a : r.at) print_at(out, r.scene, r.files, a);
    return out;
}

}  // namespace velkaram
