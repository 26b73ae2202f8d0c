/*
 * Implements `velkaram lwo` and `velkaram lws`. Both share parse_options and is_regular_file,
 * build the engine's LWObject or LWScene from the file inside a try block, and then report what
 * was read through either the json_* writers or the print_* text writers. Each JSON emitter writes
 * keys into an object its caller has opened; json_head opens the top-level object, and the command
 * closes it. Text from the file that is bound for the terminal passes through shown or shown_lines
 * first. A damaged file still gets its report head (and trace) on stdout before the reader's
 * message goes to stderr.
 */
#include "velkaram/LightwaveCommand.h"
#include "velkaram/ToolCommand.h"

#include <sys/stat.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "lightwave/LWObject.h"
#include "lightwave/LWScene.h"
#include "lightwave/TraceText.h"
#include "support/FileSourceC.h"
#include "support/ParseException.h"
#include "velkaram/JsonWriter.h"

namespace velkaram {

namespace {

using importlw::LWObject;
using importlw::LWScene;
using vexcode::Envelope;

// Written as "format_version" at the head of every JSON report from both commands.
constexpr int kFormatVersion = 1;

const char kLwoUsage[] =
    "Usage: velkaram lwo FILE [--trace 1|2] [--json]\n"
    "\n"
    "Reads a LightWave object (LWO2) with the engine's reader and shows what it holds:\n"
    "the layers with their point, polygon and bone counts, bounds, vertex maps and\n"
    "pivots; the surfaces with every channel (value and envelope keys) and their\n"
    "texture blocks; the image clips; the description and commentary.\n"
    "\n"
    "Options:\n"
    "  --trace 1|2  also print the reader's trace: level 1 a dump of every chunk read,\n"
    "               level 2 also the bytes of every stretch it skipped\n"
    "  --json       print the report as JSON (format: docs/velkaram-lightwave.md)\n"
    "  --help       show this text\n"
    "\n"
    "A damaged object is reported on stderr with the reader's message (and the trace up\n"
    "to that point when asked for).\n"
    "\n"
    "Exit codes: 0 the object was read, 1 it is damaged or cannot be read, 2 usage.\n";

const char kLwsUsage[] =
    "Usage: velkaram lws FILE [--json]\n"
    "\n"
    "Reads a LightWave scene (LWSC version 3) with the engine's reader, loading every\n"
    "object file it names once, and shows what it holds: the frame range and rate, the\n"
    "global lighting, backdrop and fog, and the objects, lights, cameras and bones with\n"
    "their item numbers, parents, pivots, motions (nine channels) and envelopes, and the\n"
    "objects loaded.\n"
    "\n"
    "Object file names are taken as the scene gives them: first as they stand (relative\n"
    "to the current folder), then relative to the scene's own folder.\n"
    "\n"
    "Options:\n"
    "  --json   print the report as JSON (format: docs/velkaram-lightwave.md)\n"
    "  --help   show this text\n"
    "\n"
    "Exit codes: 0 the scene was read, 1 it or an object is damaged or cannot be read,\n"
    "2 usage.\n";

// A text for the terminal: control characters and bytes above 0x7E as \xNN, so that
// a file cannot drive the terminal.
std::string shown(const char* text) {
    std::string out;
    // Bytes are read as unsigned, so values above 0x7F compare as large numbers and fall into the
    // escaped branch.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        // Only 0x20..0x7E pass unchanged. A tab (0x09) becomes the four characters \x09, and each
        // byte of a multi-byte UTF-8 sequence is escaped on its own.
        if (*c >= 0x20 && *c < 0x7F) {
            out += char(*c);
        } else {
            char hex[8];
            // The buffer holds the four characters of \xNN and the terminating NUL.
            std::snprintf(hex, sizeof hex, "\\x%02X", *c);
            out += hex;
        }
    }
    return out;
}

// The same for a multi-line text: line ends kept.
std::string shown_lines(const char* text) {
    std::string out;
    const char* start = text;
    // The loop stops at the NUL, which also emits the last piece. "a\nb" gives "a", a kept
    // newline, then "b"; a trailing newline leaves an empty last piece.
    for (const char* c = text;; ++c) {
        if (*c == '\n' || !*c) {
            out += shown(std::string(start, size_t(c - start)).c_str());
            if (!*c) break;
            out += '\n';
            start = c + 1;
        }
    }
    return out;
}

// Eight hex digits with leading zeros, so 255 becomes "0x000000FF". The 16 bytes hold the ten
// characters and the NUL.
std::string hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Checked before the reader runs, so a missing path, a folder or a device is reported with a plain
// reason. stat follows symbolic links, so a link to a regular file passes.
bool is_regular_file(const char* path, std::string& error) {
    struct stat st;
    if (stat(path, &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    return true;
}

// ---- JSON ----------------------------------------------------------------------

void json_floats(JsonWriter& j, const float* v, int n) {
    j.begin_array(true);
    for (int i = 0; i < n; ++i) j.number(v[i]);
    j.end_array();
}

// Writes one channel: its constant value, the pre and post integers, and every key with its time,
// value, shape and four shape parameters gathered into a "params" array.
void json_envelope(JsonWriter& j, const Envelope& e) {
    j.begin_object(true);
    j.key("value").number(e.value);
    j.key("pre").integer(e.pre);
    j.key("post").integer(e.post);
    j.key("keys").begin_array(true);
    for (const vexcode::EnvelopeKey& k : e.keys) {
        j.begin_object(true);
        j.key("time").number(k.time);
        j.key("value").number(k.value);
        j.key("shape").integer(k.shape);
        const float p[4] = {k.p0, k.p1, k.p2, k.p3};
        j.key("params");
        json_floats(j, p, 4);
        j.end_object();
    }
    j.end_array();
    j.end_object();
}

void json_group(JsonWriter& j, const vexcode::EnvelopeGroup& g) {
    // A one-channel group is written as a bare envelope object and any other as an array of them,
    // so a reader of the JSON must accept both shapes for a channel.
    if (g.channelCount() == 1) {
        json_envelope(j, *g.channel(0));
        return;
    }
    j.begin_array();
    for (int i = 0; i < g.channelCount(); ++i) json_envelope(j, *g.channel(i));
    j.end_array();
}

void json_object(JsonWriter& j, const LWObject& o) {
    j.key("description").string(o.description.text());
    j.key("commentary").string(o.commentary.text());
    j.key("layers").begin_array();
    for (const importlw::LWLayer* l : o.layers) {
        j.begin_object();
        j.key("number").integer(l->number);
        j.key("name").string(l->name.text());
        j.key("parent").integer(l->parent);
        j.key("flags").integer(l->flags);
        // Bit 0 of the layer flags is also reported on its own as "hidden", the same bit the text
        // report marks "(hidden)".
        j.key("hidden").boolean(l->flags & 1);
        j.key("pivot");
        json_floats(j, l->pivot, 3);
        j.key("bounds").begin_object(true);
        j.key("min");
        json_floats(j, l->bbox_min, 3);
        j.key("max");
        json_floats(j, l->bbox_max, 3);
        j.end_object();
        // Only counts are written for points, polygons, corners and bones, never the lists
        // themselves.
        j.key("points").integer(l->points.count());
        j.key("polygons").integer(l->faces.count());
        j.key("corners").integer(l->corners.count());
        j.key("bones").integer(l->bones.count());
        j.key("smoothing_groups").integer(l->smoothing_groups);
        j.key("uv_maps").begin_array();
        for (const importlw::LWUVMap* m : l->uv_maps) {
            j.begin_object(true);
            j.key("name").string(m->name.text());
            j.key("uvs").integer(m->uvs.count());
            j.end_object();
        }
        j.end_array();
        j.key("weight_maps").begin_array();
        for (const importlw::LWWeightMap* m : l->weight_maps) {
            j.begin_object(true);
            j.key("name").string(m->name.text());
            j.key("weights").integer(m->weights.count());
            j.end_object();
        }
        j.end_array();
        j.end_object();
    }
    j.end_array();

    j.key("surfaces").begin_array();
    for (const importlw::LWSurface* s : o.surfaces) {
        j.begin_object();
        j.key("name").string(s->name.text());
        j.key("comment").string(s->comment.text());
        j.key("channels").begin_object();
        j.key("color");
        json_group(j, s->color);
        // The nine scalar channels are paired with their JSON keys, so one loop writes them in
        // this fixed order after color, each through json_group.
        const std::pair<const char*, const vexcode::ScalarEnvelope*> scalars[] = {
            {"diffuse", &s->diffuse},         {"luminosity", &s->luminosity},     {"specular", &s->specular},
            {"reflection", &s->reflection},   {"transparency", &s->transparency}, {"translucency", &s->translucency},
            {"glossiness", &s->glossiness},   {"sharpness", &s->sharpness},       {"bump", &s->bump}};
        for (auto& [name, channel] : scalars) {
            j.key(name);
            json_group(j, *channel);
        }
        j.end_object();
        j.key("double_sided").boolean(s->double_sided);
        j.key("max_smoothing_angle").number(s->max_smoothing_angle);
        j.key("reflection_options").integer(s->reflection_options);
        j.key("reflection_image").integer(s->reflection_image);
        j.key("reflection_seam_angle").number(s->reflection_seam_angle);
        j.key("refractive_index").number(s->refractive_index);
        j.key("refraction_image").integer(s->refraction_image);
        j.key("transparency_options").integer(s->transparency_options);
        j.key("color_highlights").number(s->color_highlights);
        j.key("color_filter").number(s->color_filter);
        j.key("additive_transparency").number(s->additive_transparency);
        j.key("blocks").begin_array();
        for (const importlw::LWTextureBlock* b : s->blocks) {
            j.begin_object();
            std::string ordinal;
            // Each byte of the ordinal becomes two hex digits, so bytes 0x80 0x41 give "8041" and
            // bytes that are not text survive in the JSON string. hex holds the two digits and the
            // NUL.
            for (const unsigned char* c = reinterpret_cast<const unsigned char*>(b->ordinal.text()); *c; ++c) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", *c);
                ordinal += hex;
            }
            j.key("ordinal_hex").string(ordinal);
            j.key("enabled").boolean(b->enabled);
            j.key("channel").integer(b->channel);
            j.key("opacity_type").integer(b->opacity_type);
            j.key("opacity").number(b->opacity);
            j.key("displacement_axis").integer(b->displacement_axis);
            j.key("transform");
            json_group(j, b->transform);
            j.key("reference_object").string(b->reference_object.text());
            j.key("coordinate_system").integer(b->coordinate_system);
            j.key("projection").integer(b->projection);
            j.key("major_axis").integer(b->major_axis);
            j.key("image").integer(b->image);
            j.key("wrap").begin_array(true);
            j.integer(b->wrap_width);
            j.integer(b->wrap_height);
            j.end_array();
            j.key("wrap_amount").begin_array(true);
            j.number(b->wrap_width_amount);
            j.number(b->wrap_height_amount);
            j.end_array();
            j.key("uv_map").string(b->uv_map_name.text());
            j.end_object();
        }
        j.end_array();
        j.end_object();
    }
    j.end_array();

    j.key("clips").begin_array();
    for (const importlw::LWClip* c : o.clips) {
        j.begin_object();
        j.key("index").integer(c->index);
        j.key("type").integer(c->type);
        j.key("still").string(c->still_name.text());
        j.key("sequence").begin_object(true);
        j.key("digits").integer(c->digits);
        j.key("flags").integer(c->flags);
        j.key("offset").integer(c->offset);
        j.key("start").integer(c->start);
        j.key("end").integer(c->end);
        j.key("prefix").string(c->prefix.text());
        j.key("suffix").string(c->suffix.text());
        j.end_object();
        j.key("reference").begin_object(true);
        j.key("index").integer(c->ref_index);
        j.key("text").string(c->ref_text.text());
        j.end_object();
        j.key("color_cycle").begin_object(true);
        j.key("low").integer(c->cycle_low);
        j.key("high").integer(c->cycle_high);
        j.key("file").string(c->cycle_name.text());
        j.end_object();
        // A three-number array in the order start_time, duration, frame_rate.
        j.key("time").begin_array(true);
        j.number(c->start_time);
        j.number(c->duration);
        j.number(c->frame_rate);
        j.end_array();
        j.key("contrast").number(c->contrast);
        j.key("brightness").number(c->brightness);
        j.key("saturation").number(c->saturation);
        j.end_object();
    }
    j.end_array();
}

void json_item(JsonWriter& j, const importlw::LWItem& item) {
    // Number, parent and target are written as 0x-prefixed hex strings, zero included as
    // "0x00000000". The text report leaves a zero parent or target out.
    j.key("number").string(hex32(item.number));
    j.key("name").string(item.name.text());
    j.key("parent").string(hex32(item.parent));
    j.key("target").string(hex32(item.target));
    j.key("pivot_position");
    json_floats(j, item.pivot_position, 3);
    j.key("pivot_rotation");
    json_floats(j, item.pivot_rotation, 3);
    j.key("controllers").begin_array(true);
    j.integer(item.h_controller);
    j.integer(item.p_controller);
    j.integer(item.b_controller);
    j.end_array();
    j.key("motion");
    json_group(j, item.motion);
    j.key("comments").begin_array(true);
    for (const vexcode::MString& c : item.comments) j.string(c.text());
    j.end_array();
}

void json_scene(JsonWriter& j, const LWScene& s) {
    j.key("frames").begin_object(true);
    j.key("first").integer(s.first_frame);
    j.key("last").integer(s.last_frame);
    j.key("step").integer(s.frame_step);
    j.key("current").integer(s.current_frame);
    j.key("per_second").number(s.frames_per_second);
    j.end_object();
    j.key("current_camera").integer(s.current_camera);
    j.key("global_light_intensity");
    json_group(j, s.global_light_intensity);
    j.key("ambient_color");
    json_group(j, s.ambient_color);
    j.key("ambient_intensity");
    json_group(j, s.ambient_intensity);
    j.key("solid_backdrop").boolean(s.solid_backdrop);
    j.key("backdrop_color");
    json_floats(j, s.backdrop_color, 3);
    j.key("fog").begin_object();
    j.key("type").integer(s.fog_type);
    j.key("color");
    json_floats(j, s.fog_color, 3);
    j.key("backdrop").boolean(s.backdrop_fog);
    j.key("min_distance");
    json_group(j, s.fog_min_distance);
    j.key("max_distance");
    json_group(j, s.fog_max_distance);
    j.end_object();

    j.key("objects").begin_array();
    // Each object, light, camera and bone entry starts with json_item's shared keys and then adds
    // the fields of its own kind.
    for (const importlw::LWObjectItem* o : s.objects) {
        j.begin_object();
        json_item(j, *o);
        // A negative mesh is written as is here; the text report calls such an item a null object
        // and skips its mesh and layer.
        j.key("mesh").integer(o->mesh);
        j.key("layer").integer(o->layer);
        j.key("dissolve");
        json_group(j, o->dissolve);
        j.key("unseen_by_camera").boolean(o->unseen_by_camera);
        j.key("morph_target").integer(o->morph_target);
        j.key("morph_amount");
        json_group(j, o->morph_amount);
        j.key("bone_falloff_type").integer(o->bone_falloff_type);
        j.key("edge_flags").integer(o->edge_flags);
        j.key("displacements").begin_array();
        for (const importlw::LWDisplacementTexture* t : o->displacements) {
            j.begin_object();
            j.key("kind").integer(t->kind);
            j.key("opacity");
            json_group(j, t->opacity);
            j.key("kind_axis").integer(t->kind_axis);
            j.key("axis").integer(t->axis);
            j.key("wrap").begin_array(true);
            j.integer(t->wrap_width);
            j.integer(t->wrap_height);
            j.end_array();
            j.key("world_coordinates").boolean(t->world_coordinates);
            j.key("transform");
            json_group(j, t->transform);
            j.key("amplitude");
            json_group(j, t->amplitude);
            j.key("image").string(t->image_file.text());
            j.end_object();
        }
        j.end_array();
        j.end_object();
    }
    j.end_array();
    j.key("lights").begin_array();
    for (const importlw::LWLightItem* l : s.lights) {
        j.begin_object();
        json_item(j, *l);
        j.key("type").integer(l->type);
        j.key("falloff").integer(l->falloff);
        j.key("color");
        json_group(j, l->color);
        j.key("intensity");
        json_group(j, l->intensity);
        j.key("range");
        json_group(j, l->range);
        j.key("cone_angle");
        json_group(j, l->cone_angle);
        j.end_object();
    }
    j.end_array();
    j.key("cameras").begin_array();
    for (const importlw::LWCameraItem* c : s.cameras) {
        j.begin_object();
        json_item(j, *c);
        j.key("zoom");
        json_group(j, c->zoom);
        j.key("pixel_aspect").number(c->pixel_aspect);
        j.key("frame_size").begin_array(true);
        j.integer(c->frame_width);
        j.integer(c->frame_height);
        j.end_array();
        j.end_object();
    }
    j.end_array();
    j.key("bones").begin_array();
    for (const importlw::LWBoneItem* b : s.bones) {
        j.begin_object();
        json_item(j, *b);
        j.key("active").boolean(b->active);
        j.key("rest_position");
        json_floats(j, b->rest_position, 3);
        j.key("rest_direction");
        json_floats(j, b->rest_direction, 3);
        j.key("rest_length").number(b->rest_length);
        j.key("strength").number(b->strength);
        j.key("scale_strength").boolean(b->scale_strength);
        j.key("weight_map").string(b->weight_map.text());
        j.key("weight_map_only").boolean(b->weight_map_only);
        j.key("normalization").boolean(b->normalization);
        j.key("limited_range").boolean(b->limited_range);
        j.key("range").begin_array(true);
        j.number(b->min_range);
        j.number(b->max_range);
        j.end_array();
        j.end_object();
    }
    j.end_array();
    j.key("meshes").begin_array();
    // Each loaded mesh entry holds its file name followed by the same keys json_object writes for
    // an lwo report.
    for (const LWObject* m : s.meshes) {
        j.begin_object();
        j.key("file").string(m->file_name.text());
        json_object(j, *m);
        j.end_object();
    }
    j.end_array();
}

// ---- text ----------------------------------------------------------------------

std::string envelope_text(const Envelope& e) {
    char text[192];
    // With no keys, only the constant value is shown. Otherwise the first and last keys bound the
    // time and value: keys at 0 s (value 1) and 2 s (value 0) give "2 keys, 0 .. 2 s, value 1 ..
    // 0" followed by the pre and post integers. snprintf cuts anything longer than 191 characters.
    if (e.keys.count() == 0) {
        std::snprintf(text, sizeof text, "%g", double(e.value));
    } else {
        std::snprintf(text, sizeof text, "%d keys, %g .. %g s, value %g .. %g, pre %d post %d", e.keys.count(),
                      double(e.keys[0].time), double(e.keys[e.keys.count() - 1].time), double(e.keys[0].value),
                      double(e.keys[e.keys.count() - 1].value), e.pre, e.post);
    }
    return text;
}

std::string group_text(const vexcode::EnvelopeGroup& g) {
    std::string out;
    for (int i = 0; i < g.channelCount(); ++i) {
        // Channels are joined by "; " when either neighbour has keys and by a single space
        // otherwise. Three constant channels 1, 0.5 and 0 read "1 0.5 0", while a keyed second
        // channel gives "1; 3 keys, ...".
        if (i) out += g.channel(i)->keys.count() || g.channel(i - 1)->keys.count() ? "; " : " ";
        out += envelope_text(*g.channel(i));
    }
    return out;
}

void print_object(const LWObject& o, const char* indent) {
    // Description and commentary are left out when empty; every other section prints its count
    // even when it is zero.
    if (!o.description.empty()) std::printf("%sdescription: \"%s\"\n", indent, shown(o.description.text()).c_str());
    if (!o.commentary.empty()) std::printf("%scommentary: \"%s\"\n", indent, shown(o.commentary.text()).c_str());
    std::printf("%slayers: %d\n", indent, o.layers.count());
    for (const importlw::LWLayer* l : o.layers) {
        // For example `layer 1 "body" (hidden): 120 points, 110 polygons (440 corners), 0 bones`,
        // followed on the same line by the parent when one is printed.
        std::printf("%s  layer %u \"%s\"%s: %d points, %d polygons (%d corners), %d bones", indent, l->number,
                    shown(l->name.text()).c_str(), (l->flags & 1) ? " (hidden)" : "", l->points.count(),
                    l->faces.count(), l->corners.count(), l->bones.count());
        // A parent of 0xFFFF is left off the line; any other value is printed.
        if (l->parent != 0xFFFF) std::printf(", parent %u", l->parent);
        std::printf("\n%s    bounds (%g, %g, %g) .. (%g, %g, %g), pivot (%g, %g, %g)\n", indent,
                    double(l->bbox_min[0]), double(l->bbox_min[1]), double(l->bbox_min[2]), double(l->bbox_max[0]),
                    double(l->bbox_max[1]), double(l->bbox_max[2]), double(l->pivot[0]), double(l->pivot[1]),
                    double(l->pivot[2]));
        for (const importlw::LWUVMap* m : l->uv_maps)
            std::printf("%s    UV map \"%s\": %d pairs\n", indent, shown(m->name.text()).c_str(), m->uvs.count());
        // The text report names weight maps without their counts, which only the JSON gives.
        for (const importlw::LWWeightMap* m : l->weight_maps)
            std::printf("%s    weight map \"%s\"\n", indent, shown(m->name.text()).c_str());
    }
    std::printf("%ssurfaces: %d\n", indent, o.surfaces.count());
    for (const importlw::LWSurface* s : o.surfaces) {
        std::printf("%s  \"%s\"%s\n", indent, shown(s->name.text()).c_str(), s->double_sided ? " (double-sided)" : "");
        const std::pair<const char*, const vexcode::EnvelopeGroup*> channels[] = {
            {"color", &s->color},           {"diffuse", &s->diffuse},           {"luminosity", &s->luminosity},
            {"specular", &s->specular},     {"reflection", &s->reflection},     {"transparency", &s->transparency},
            {"translucency", &s->translucency}, {"glossiness", &s->glossiness}, {"sharpness", &s->sharpness},
            {"bump", &s->bump}};
        // %-13s pads the channel names so the values line up in one column.
        for (auto& [name, g] : channels)
            std::printf("%s    %-13s %s\n", indent, name, group_text(*g).c_str());
        for (const importlw::LWTextureBlock* b : s->blocks)
            std::printf("%s    block: channel %u, %s, opacity %g (type %u), projection %u, image %u, UV map \"%s\"\n",
                        indent, b->channel, b->enabled ? "enabled" : "disabled", double(b->opacity),
                        b->opacity_type, b->projection, b->image, shown(b->uv_map_name.text()).c_str());
    }
    std::printf("%sclips: %d\n", indent, o.clips.count());
    for (const importlw::LWClip* c : o.clips) {
        // Any clip type other than sequence or animation is printed as a still, with still_name.
        if (c->type == importlw::LWClip::kSequence)
            std::printf("%s  clip %u: sequence \"%s\" + %u digits + \"%s\", %u .. %u\n", indent, c->index,
                        shown(c->prefix.text()).c_str(), c->digits, shown(c->suffix.text()).c_str(), c->start, c->end);
        else if (c->type == importlw::LWClip::kAnimation)
            std::printf("%s  clip %u: plug-in animation\n", indent, c->index);
        else
            std::printf("%s  clip %u: still \"%s\"\n", indent, c->index, shown(c->still_name.text()).c_str());
    }
}

void print_item(const importlw::LWItem& item, const char* kind) {
    std::printf("  %s %s \"%s\"", kind, hex32(item.number).c_str(), shown(item.name.text()).c_str());
    if (item.parent) std::printf(", parent %s", hex32(item.parent).c_str());
    if (item.target) std::printf(", target %s", hex32(item.target).c_str());
    std::printf("\n");
    // Labels for the nine motion channels, in the same index order as item.motion.channels:
    // position, then heading, pitch and bank, then scale.
    static const char* const kChannels[] = {"x", "y", "z", "heading", "pitch", "bank", "scale x", "scale y", "scale z"};
    for (int c = 0; c < 9; ++c)
        std::printf("    %-8s %s\n", kChannels[c], envelope_text(item.motion.channels[c]).c_str());
    for (const vexcode::MString& comment : item.comments) std::printf("    // %s\n", shown(comment.text()).c_str());
}

void print_scene(const LWScene& s) {
    std::printf("frames: %d .. %d step %d at %g per second (current %d)\n", s.first_frame, s.last_frame,
                s.frame_step, double(s.frames_per_second), s.current_frame);
    std::printf("ambient: colour %s, intensity %s; global light intensity %s\n", group_text(s.ambient_color).c_str(),
                group_text(s.ambient_intensity).c_str(), group_text(s.global_light_intensity).c_str());
    std::printf("backdrop: %s (%g, %g, %g); fog type %d\n", s.solid_backdrop ? "solid" : "gradient",
                double(s.backdrop_color[0]), double(s.backdrop_color[1]), double(s.backdrop_color[2]), s.fog_type);
    std::printf("objects: %d\n", s.objects.count());
    for (const importlw::LWObjectItem* o : s.objects) {
        // An item whose mesh is negative is labelled "null", and the next line skips its mesh and
        // layer.
        print_item(*o, o->mesh < 0 ? "null" : "object");
        if (o->mesh >= 0) std::printf("    mesh %d layer %d\n", o->mesh, o->layer);
        // Only the first dissolve channel is checked; dissolve is printed when that channel has
        // keys or a constant other than 0.
        if (o->dissolve.channels[0].keys.count() || o->dissolve.channels[0].value != 0.0f)
            std::printf("    dissolve %s\n", group_text(o->dissolve).c_str());
        if (o->displacements.count()) std::printf("    displacement textures: %d\n", o->displacements.count());
    }
    std::printf("lights: %d\n", s.lights.count());
    for (const importlw::LWLightItem* l : s.lights) {
        print_item(*l, "light");
        std::printf("    type %d, colour %s, intensity %s\n", l->type, group_text(l->color).c_str(),
                    group_text(l->intensity).c_str());
    }
    std::printf("cameras: %d (current %d)\n", s.cameras.count(), s.current_camera);
    for (const importlw::LWCameraItem* c : s.cameras) {
        print_item(*c, "camera");
        std::printf("    zoom %s, frame %d x %d\n", group_text(c->zoom).c_str(), c->frame_width, c->frame_height);
    }
    std::printf("bones: %d\n", s.bones.count());
    for (const importlw::LWBoneItem* b : s.bones) print_item(*b, "bone");
    std::printf("objects loaded: %d\n", s.meshes.count());
    // Meshes are numbered by their position in s.meshes, and each one's contents are printed with
    // the deeper indent.
    for (int32_t i = 0; i < s.meshes.count(); ++i) {
        std::printf("  mesh %d: \"%s\"\n", i, shown(s.meshes[i]->file_name.text()).c_str());
        print_object(*s.meshes[i], "    ");
    }
}

// ---- arguments -----------------------------------------------------------------

struct Options {
    // path must be set by exactly one FILE operand. trace 0 means no trace was asked for.
    const char* path = nullptr;
    bool json = false;
    int trace = 0;
};

// 0 to go on, else the exit code (help printed: 0 is returned through `done`).
int parse_options(const char* command, const char* usage, bool with_trace, int argc, char** argv, Options& o,
                  bool& done) {
    done = false;
    // Arguments are handled in order, so a --help that follows an unknown option or a second FILE
    // is never reached. Unlike the image command, help here does not win from every position.
    for (ArgReader args(argc, argv); args.next();) {
        const char* arg = args.word();
        if (args.flag("--help") || args.flag("-h")) {
            std::fputs(usage, stdout);
            done = true;
            return 0;
        }
        if (args.flag("--json")) {
            o.json = true;
        } else if (with_trace && args.option("--trace")) {
            const char* value = args.value();
            // Only exactly "1" or "2" pass (strcmp is nonzero for every mismatch), so value[0] -
            // '0' then yields 1 or 2.
            if (!value || (std::strcmp(value, "1") && std::strcmp(value, "2"))) {
                return usage_error(command, "--trace takes 1 or 2");
            }
            o.trace = value[0] - '0';
        } else if (args.is_option()) {
            return usage_error(command, std::string("unknown option \"") + arg + "\"");
        } else if (o.path) {
            return usage_error(command, "more than one FILE given");
        } else {
            o.path = arg;
        }
    }
    // Checked after all arguments were read, so a missing FILE is reported only when no other
    // mistake came first.
    if (!o.path) {
        return usage_error(command, "no FILE given");
    }
    return 0;
}

// Opens the top-level object and leaves it open; the caller adds the report keys and must call
// end_object itself. "error" is null exactly when "loaded" is true.
void json_head(JsonWriter& j, const char* path, const char* error) {
    j.begin_object();
    j.key("format_version").integer(kFormatVersion);
    j.key("file").string(path);
    j.key("loaded").boolean(!error);
    if (error)
        j.key("error").string(error);
    else
        j.key("error").null();
}

}  // namespace

int run_lwo_command(int argc, char** argv) {
    Options o;
    bool done;
    // A nonzero code is a usage error, and code 0 with done set means help was printed; either way
    // the command ends here.
    if (int code = parse_options("lwo", kLwoUsage, true, argc, argv, o, done); code || done) return code;
    std::string error;
    if (!is_regular_file(o.path, error)) {
        std::fprintf(stderr, "velkaram lwo: %s: cannot read the file: %s\n", o.path, error.c_str());
        // Nothing has been written to stdout yet when this check fails.
        return 1;
    }
    vexcode::FileSourceC source;
    importlw::TraceText trace;
    std::unique_ptr<LWObject> object;
    try {
        // The trace collector is passed only when a level was asked for, together with that level.
        // Because it gathers text while reading, it still holds everything read up to a failure.
        object = std::make_unique<LWObject>(o.path, source, o.trace ? &trace : nullptr, o.trace);
    } catch (const vexcode::RuntimeException& e) {
        error = e.message();
    } catch (const std::bad_alloc&) {
        error = "Out of memory!";
    }
    if (o.json) {
        JsonWriter j;
        json_head(j, o.path, object ? nullptr : error.c_str());
        if (object) json_object(j, *object);
        j.key("trace");
        // "trace" is always present: the collected text when asked for, null otherwise.
        if (o.trace)
            j.string(trace.text());
        else
            j.null();
        j.end_object();
        std::fputs(j.text().c_str(), stdout);
    } else {
        std::printf("object: %s\n", shown(o.path).c_str());
        if (object) print_object(*object, "");
        if (o.trace) std::printf("\ntrace (level %d):\n%s", o.trace, shown_lines(trace.text()).c_str());
    }
    // stdout is flushed before the error goes to stderr, so on a shared terminal the report comes
    // before the message.
    std::fflush(stdout);
    if (!object) {
        // The reader's message is escaped like file text before it reaches the terminal.
        std::fprintf(stderr, "velkaram lwo: %s\n", shown(error.c_str()).c_str());
        return 1;
    }
    return 0;
}

int run_lws_command(int argc, char** argv) {
    Options o;
    bool done;
    if (int code = parse_options("lws", kLwsUsage, false, argc, argv, o, done); code || done) return code;
    std::string error;
    if (!is_regular_file(o.path, error)) {
        std::fprintf(stderr, "velkaram lws: %s: cannot read the file: %s\n", o.path, error.c_str());
        return 1;
    }
    vexcode::FileSourceC source;
    std::string folder = o.path;
    // The base folder is the scene path up to its last '/': "demo/scenes/intro.lws" gives
    // "demo/scenes", and a path with no slash gives ".".
    size_t slash = folder.find_last_of('/');
    source.set_base_folder(slash == std::string::npos ? "." : folder.substr(0, slash).c_str());
    std::unique_ptr<LWScene> scene;
    try {
        // The scene is read through the source that carries that base folder. Any failure while
        // reading arrives as one of the two exceptions caught below and leaves scene empty.
        scene = std::make_unique<LWScene>(o.path, source);
    } catch (const vexcode::RuntimeException& e) {
        error = e.message();
    } catch (const std::bad_alloc&) {
        error = "Out of memory!";
    }
    if (o.json) {
        JsonWriter j;
        json_head(j, o.path, scene ? nullptr : error.c_str());
        if (scene) json_scene(j, *scene);
        // Unlike lwo, there is no trace key; this closes the object json_head opened.
        j.end_object();
        std::fputs(j.text().c_str(), stdout);
    } else {
        std::printf("scene: %s\n", shown(o.path).c_str());
        if (scene) print_scene(*scene);
    }
    std::fflush(stdout);
    if (!scene) {
        std::fprintf(stderr, "velkaram lws: %s\n", shown(error.c_str()).c_str());
        return 1;
    }
    return 0;
}

}  // namespace velkaram
