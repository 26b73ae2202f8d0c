#include "scalegen/ScaleShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "archive/ArchiveWriter.h"
#include "helpers/LwoWriter.h"
#include "helpers/LwsWriter.h"
#include "image/PictureEncoders.h"

namespace scale {

namespace {

using testing_helpers::LwoModel;
using testing_helpers::LwoWriter;
using testing_helpers::LwsWriter;

const std::vector<Shape> kShapes = {
    {"deep-scene", "null objects, each under the one before", 600},
    {"wide-scene", "null objects, all under the root", 600},
    {"shared-point", "triangles sharing one point", 2000},
    {"many-layers", "layers of one object, each an item", 100},
    {"bone-chain", "bones, each under the one before", 40},
    {"big-document", "markers; half as many layers, effects in one layer, keys in one parameter", 1000},
    {"crowded-archive", "archive entries whose names share one hash", 1000},
    {"nested-description", "nested arrays in a description", 1000},
    {"zoom-sequence", "numbered pictures of one zoom sequence", 100},
};

// A lit camera five units in front of whatever `parent` holds, aimed at `target`.
void add_view(LwsWriter& s, const LwsWriter::Item* parent, const LwsWriter::Item* target) {
    auto& light = s.light("Sun").at(0, 0, -10);
    auto& camera = s.camera("Camera").at(0, 0, -5);
    camera.width = 64;
    camera.height = 48;
    if (parent) {
        light.parent_to(*parent);
        camera.parent_to(*parent);
    }
    if (target) camera.target_to(*target);
}

Files scene_of_nulls(int count, bool deep) {
    LwsWriter s;
    // The cube first: it is item 0 whatever the count.
    auto& cube = s.object("cube.lwo");
    const LwsWriter::Item* previous = nullptr;
    for (int i = 0; i < count; ++i) {
        auto& null = s.null_object("Null " + std::to_string(i));
        if (deep) {
            null.at(0.01f, 0, 0);
            if (previous) null.parent_to(*previous);
        }
        previous = &null;
    }
    if (previous) cube.parent_to(*previous);
    add_view(s, previous, &cube);
    return {{deep ? "deep.lws" : "wide.lws", s.str()}, {"cube.lwo", testing_helpers::make_cube_model(0.5f).bytes()}};
}

Files shared_point(int count) {
    LwoModel m;
    m.surfaces[0].smoothing_degrees = 89.5f;
    m.points.push_back({0, 0, 0.2f});
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * 3.14159265358979 * double(i) / double(count);
        m.points.push_back({float(std::cos(a)), float(std::sin(a)), 0});
    }
    m.polygons.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        m.add_polygon({0, uint32_t(1 + (i + 1) % count), uint32_t(1 + i)});
    LwsWriter s;
    auto& fan = s.object("fan.lwo");
    add_view(s, nullptr, &fan);
    return {{"fan.lws", s.str()}, {"fan.lwo", m.bytes()}};
}

Files many_layers(int count) {
    LwoWriter w;
    w.begin_form();
    w.begin_chunk("TAGS");
    w.s0("Default");
    w.end();
    for (int i = 0; i < count; ++i) {
        w.begin_chunk("LAYR");
        w.u2(uint32_t(i));
        w.u2(0);
        w.vec(0, 0, 0);
        w.s0("layer " + std::to_string(i));
        w.end();
        w.begin_chunk("PNTS");
        const float x = 0.001f * float(i);
        w.vec(x, 0, 0);
        w.vec(x + 1, 0, 0);
        w.vec(x, 1, 0);
        w.end();
        w.begin_chunk("POLS");
        w.id("FACE");
        w.u2(3);
        w.vx(0);
        w.vx(1);
        w.vx(2);
        w.end();
    }
    w.end_form();
    LwsWriter s;
    for (int i = 0; i < count; ++i) s.object("layers.lwo", i + 1);
    add_view(s, nullptr, nullptr);
    return {{"layers.lws", s.str()}, {"layers.lwo", w.str()}};
}

Files bone_chain(int count) {
    LwsWriter s;
    auto& cube = s.object("cube.lwo");
    const LwsWriter::Item* previous = &cube;
    for (int i = 0; i < count; ++i) {
        auto& bone = s.bone("Bone " + std::to_string(i));
        bone.rest_position[2] = 0.01f;
        bone.rest_length = 0.01f;
        bone.at(0, 0, 0.01f).parent_to(*previous);
        previous = &bone;
    }
    add_view(s, nullptr, &cube);
    return {{"bones.lws", s.str()}, {"cube.lwo", testing_helpers::make_cube_model(0.5f).bytes()}};
}

Files big_document(int count) {
    // Every way a document grows, each in proportion to `count`: markers, layers of
    // one keyed effect, one layer of many effects, and one parameter of many keys.
    const int layers = std::max(1, count / 2);
    const int crowd = std::max(1, count / 2);
    std::string d = "{\n  \"format_version\": 1,\n  \"scene\": {\n    \"length\": 65536,\n    \"markers\": [\n";
    char line[512];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "      {\"time\": %d, \"name\": \"m%d\"}%s\n", i, i, i + 1 == count ? "" : ",");
        d += line;
    }
    d += "    ],\n    \"layers\": [\n";
    auto keys = [&](int n, int seed) {
        for (int k = 0; k < n; ++k) {
            std::snprintf(line, sizeof line, "           {\"time\": %d, \"value\": [%d.0, %d.0]}%s\n", k * 8,
                          (seed + k) % 640, (seed * 3 + k) % 480, k + 1 == n ? "" : ",");
            d += line;
        }
    };
    for (int i = 0; i < layers; ++i) {
        d += "      {\"name\": \"layer " + std::to_string(i) + "\", \"segment\": {\"offset\": 0, \"keys\": [0, 65536]},\n";
        d += "       \"effects\": [{\"class_name\": \"Scene Effect\", \"segment\": {\"offset\": 0, \"keys\": [0, 65536]},\n";
        d += "         \"groups\": [{\"name\": \"Transform\", \"params\": [{\"name\": \"Position\", \"controller\": {\"keys\": [\n";
        keys(i == 0 ? count : 8, i);
        d += "         ]}}]}]}]},\n";
    }
    d += "      {\"name\": \"crowded\", \"effects\": [\n";
    for (int i = 0; i < crowd; ++i) {
        std::snprintf(line, sizeof line, "        {\"class_name\": \"Scene Effect\", \"name\": \"e%d\"}%s\n", i,
                      i + 1 == crowd ? "" : ",");
        d += line;
    }
    d += "      ]}\n    ]\n  }\n}\n";
    return {{"big.json", d}};
}

Files crowded_archive(int count) {
    std::vector<vexcode::ArchiveInput> inputs;
    const std::vector<std::string> names = crowded_names(count);
    inputs.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        vexcode::ArchiveInput in;
        in.name = names[i];
        const std::string text = "entry " + std::to_string(i) + "\n";
        in.bytes.assign(text.begin(), text.end());
        inputs.push_back(std::move(in));
    }
    vexcode::ArchiveOptions options;
    options.compress = false;
    std::vector<uint8_t> archive;
    std::string error;
    if (!vexcode::build_archive(inputs, options, archive, error)) return {};
    return {{"crowded.316", std::string(archive.begin(), archive.end())}};
}

Files nested_description(int count) {
    std::string d = "{\n  \"format_version\": 1,\n  \"scene\": {\"layers\":\n";
    d.reserve(d.size() + size_t(count) * 4 + 64);
    // One bracket a line, so that where the nesting is refused has a line of its own.
    for (int i = 0; i < count; ++i) d += "[\n";
    for (int i = 0; i < count; ++i) d += "]";
    d += "\n  }\n}\n";
    return {{"nested.json", d}};
}

Files zoom_sequence(int count) {
    // One small picture under every number: the sequence's length is what grows.
    pictures::Bytes pixels(16 * 16 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    const pictures::Bytes jpeg = pictures::encodeJpeg(16, 16, 3, pixels, 75);
    const std::string bytes(jpeg.begin(), jpeg.end());
    Files files;
    files.reserve(size_t(count));
    char name[64];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(name, sizeof name, "seq/frame%06d.jpg", i);
        files.emplace_back(name, bytes);
    }
    return files;
}

}  // namespace

const std::vector<Shape>& shapes() { return kShapes; }

const Shape* find_shape(const std::string& name) {
    for (const Shape& s : kShapes)
        if (name == s.name) return &s;
    return nullptr;
}

std::vector<std::string> crowded_names(int count) {
    // The archive's name hash is linear over the bits of the characters, and flipping
    // bit 0 of one character changes it exactly as flipping bit 1 of the next does:
    // each pair of such flips keeps the hash. Pairs of "P" ("Q" / "R" when flipped) give
    // 2^pairs names of one hash that stay upper-case letters.
    int pairs = 1;
    while (pairs < 30 && (1 << pairs) < count) ++pairs;
    std::vector<std::string> names;
    names.reserve(size_t(count > 0 ? count : 0));
    for (int n = 0; n < count; ++n) {
        std::string name(size_t(2 * pairs), 'P');
        for (int b = 0; b < pairs; ++b)
            if (n >> b & 1) {
                name[size_t(2 * b)] ^= 1;
                name[size_t(2 * b + 1)] ^= 2;
            }
        names.push_back("data/" + name + ".bin");
    }
    return names;
}

Files make(const std::string& shape, int count) {
    if (count < 1) return {};
    if (shape == "deep-scene") return scene_of_nulls(count, true);
    if (shape == "wide-scene") return scene_of_nulls(count, false);
    if (shape == "shared-point") return shared_point(count);
    if (shape == "many-layers") return many_layers(count);
    if (shape == "bone-chain") return bone_chain(count);
    if (shape == "big-document") return big_document(count);
    if (shape == "crowded-archive") return crowded_archive(count);
    if (shape == "nested-description") return nested_description(count);
    if (shape == "zoom-sequence") return zoom_sequence(count);
    return {};
}

}  // namespace scale
