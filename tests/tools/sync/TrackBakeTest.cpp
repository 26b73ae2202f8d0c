#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demosystem/ClassFactoryC.h"
#include "document/LoadedDocument.h"
#include "helpers/TempDir.h"
#include "tools/sync/ReferenceValue.h"
#include "model/ColorParamC.h"
#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/FloatParamC.h"
#include "model/ParamGroupBaseC.h"
#include "model/SceneClasses.h"
#include "player/BuiltinClasses.h"
#include "velkaram/Description.h"
#include "velkaram/SyncTrack.h"
#include "velkaram/TrackFile.h"

using velkaram::SyncKey;

namespace {

// 2048 ticks a second, 1024 a beat: at 8 rows a beat a row is 128 ticks. The effect's
// clock runs 640 ticks (five rows) behind the scene's.
constexpr int kTicksPerRow = 128;
constexpr int kEffectOffset = 640;

std::string description(const std::string& params) {
    return R"({"format_version": 1,
 "scene": {"length": 16384, "width": 64, "height": 48, "tempo": 120, "beat_division": 4,
   "layers": [{"name": "top", "segment": {"keys": [0, 16384]},
     "effects": [{"class_name": "Box effect", "segment": {"offset": )" +
           std::to_string(kEffectOffset) + R"(, "keys": [0, 16384]},
       "groups": [{"name": "Attributes", "params": [)" +
           params + R"(]}]}]}]}}
)";
}

struct Built {
    ClassFactoryC factory;
    std::vector<uint8_t> bytes;
    velkaram::DescriptionError error;
    bool ok = false;
};

void build(Built& b, const testing_helpers::TempDir& dir, const std::string& text) {
    player::register_builtin_classes(b.factory);
    b.factory.load_plugins((std::string(VK_PLUGIN_DIR) + "/example").c_str());
    register_scene_classes(b.factory);
    b.ok = velkaram::build_description(b.factory, text, "demo.json", dir.path(), b.bytes, b.error);
}

ParameterC* attribute(DemoSceneC& scene, const char* name) {
    ParamGroupBaseC* group = scene.layer_at(0)->effect_at(0)->group_at(1);
    for (int i = 0; i < group->param_count(); ++i)
        if (std::string(group->param_at(i)->get_name()) == name) return group->param_at(i);
    return nullptr;
}

const char* kind_name(uint8_t type) { return velkaram::sync_key_type_name(type); }

}  // namespace

// A description names .track files; the built document (loaded again from its bytes,
// as the player loads it) answers the tracker's value at every row, and between rows
// the model's segments follow the tracker's curves as closely as this reports.
TEST(TrackBake, BuiltKeysGiveTheTrackersValueAtEveryRow) {
    testing_helpers::TempDir dir;
    const std::vector<SyncKey> red = {{0, 0.1f, 1}, {8, 0.5f, 2}, {20, 0.9f, 3}, {28, 0.2f, 0}, {32, 0.7f, 0}};
    const std::vector<SyncKey> green = {{4, 1.0f, 0}, {6, 0.25f, 3}, {14, 0.75f, 1}, {15, 0.0f, 0}};
    const std::vector<SyncKey> opacity = {{2, 0.3f, 2}, {10, 0.6f, 3}, {18, 0.1f, 1}, {24, 0.9f, 0}};
    std::string why;
    ASSERT_TRUE(velkaram::write_track_file(dir.file("demo_top-3Ab2.colour.r.track"), red, why)) << why;
    ASSERT_TRUE(velkaram::write_track_file(dir.file("demo_top-3Ab2.colour.g.track"), green, why)) << why;
    ASSERT_TRUE(velkaram::write_track_file(dir.file("opacity.track"), opacity, why)) << why;

    Built b;
    build(b, dir, description(R"({"name": "Colour", "track": "top:b2.colour",
        "track_file": ["demo_top-3Ab2.colour.r.track", "demo_top-3Ab2.colour.g.track", null, null]},
      {"name": "Opacity", "track": "top:b2.opacity", "track_file": "opacity.track"})"));
    ASSERT_TRUE(b.ok) << b.error.text();
    LoadedDocument doc = load_document_memory(b.factory, b.bytes.data(), b.bytes.size());
    ASSERT_TRUE(doc.loaded());
    auto* colour = static_cast<ColorParamC*>(attribute(doc.scene(), "Colour"));
    auto* alpha = static_cast<FloatParamC*>(attribute(doc.scene(), "Opacity"));
    ASSERT_TRUE(colour && alpha);

    auto at = [](int64_t scene_ticks) { return int32_t(scene_ticks - kEffectOffset); };
    for (int row = -3; row <= 40; ++row) {
        const RgbaC c = colour->value_at(at(int64_t(row) * kTicksPerRow));
        EXPECT_EQ(c.r, float(sync_test::reference(red, row))) << "red at row " << row;
        EXPECT_EQ(c.g, float(sync_test::reference(green, row))) << "green at row " << row;
        EXPECT_EQ(c.b, 1.0f) << "the blue channel keeps its own value, row " << row;
        EXPECT_EQ(c.a, 1.0f);
        EXPECT_EQ(alpha->value_at(at(int64_t(row) * kTicksPerRow)), float(sync_test::reference(opacity, row)))
            << "opacity at row " << row;
    }

    // Between rows: the largest difference at any tick, by the kind of the tracker's
    // segment, as a share of that segment's change of value. A parameter of one
    // channel has keys of its own; the channels of a colour share theirs, so a row
    // where one channel's segment ends and another's curve goes on is a compromise.
    struct Worst {
        double share = 0.0;
        int row = 0;
    };
    auto measure = [&](const std::vector<SyncKey>& keys, auto value_of, Worst* worst) {
        for (size_t k = 0; k + 1 < keys.size(); ++k) {
            const double change = std::fabs(double(keys[k + 1].value - keys[k].value));
            for (int64_t t = int64_t(keys[k].row) * kTicksPerRow; t < int64_t(keys[k + 1].row) * kTicksPerRow; ++t) {
                const double row = double(t) / kTicksPerRow;
                const double d = std::fabs(double(value_of(at(t))) - double(float(velkaram::sync_value(keys, row))));
                if (d / change > worst[keys[k].type].share) worst[keys[k].type] = {d / change, int(std::floor(row))};
            }
        }
    };
    Worst single[4], shared[4];
    measure(opacity, [&](int32_t t) { return alpha->value_at(t); }, single);
    measure(red, [&](int32_t t) { return colour->value_at(t).r; }, shared);
    measure(green, [&](int32_t t) { return colour->value_at(t).g; }, shared);
    for (uint8_t type = 0; type < 4; ++type) {
        if (type != SyncKey::kStep)
            std::printf("between rows, %-6s segments: one channel %.3g (row %d), shared channels %.3g (row %d)\n",
                        kind_name(type), single[type].share, single[type].row, shared[type].share, shared[type].row);
        RecordProperty(std::string("one_channel_") + kind_name(type), std::to_string(single[type].share));
        RecordProperty(std::string("shared_channels_") + kind_name(type), std::to_string(shared[type].share));
    }
    // Steps are exact everywhere. One channel: a straight segment is the same line up
    // to float rounding, smooth and ramp segments are drawn by cubics through every
    // row's value within a fraction of a percent of the segment's change.
    EXPECT_EQ(single[SyncKey::kStep].share, 0.0);
    EXPECT_EQ(shared[SyncKey::kStep].share, 0.0);
    EXPECT_LT(single[SyncKey::kLinear].share, 1e-6);
    EXPECT_LT(single[SyncKey::kSmooth].share, 0.01);
    EXPECT_LT(single[SyncKey::kRamp].share, 0.01);
}

TEST(TrackBake, TrackFieldsThatCannotBeBakedAreRefusedWithTheirPlace) {
    testing_helpers::TempDir dir;
    std::vector<uint8_t> type4 = velkaram::track_file_bytes({{0, 1.0f, 1}, {4, 0.0f, 0}});
    type4[4 + 8] = 4;
    dir.write("type4.track", std::string(type4.begin(), type4.end()));
    struct Case {
        const char* what;
        std::string params;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"missing file", R"({"name": "Opacity", "track_file": "nowhere.track"})", "nowhere.track: cannot read"},
        {"unknown key type", R"({"name": "Opacity", "track_file": "type4.track"})", "unknown type 4"},
        {"one name for four channels", R"({"name": "Colour", "track_file": "type4.track"})", "array of 4"},
        {"empty name", R"({"name": "Opacity", "track": ""})", "cannot be empty"},
        {"a file parameter", R"({"name": "Picture", "track": "p"})", "no keys a track could give"},
        {"rows per beat", R"({"name": "Opacity", "rows_per_beat": 0})", "rows per beat"},
    };
    for (const Case& c : cases) {
        Built b;
        build(b, dir, description(c.params));
        EXPECT_FALSE(b.ok) << c.what;
        EXPECT_NE(b.error.text().find(c.says), std::string::npos) << c.what << ": " << b.error.text();
        EXPECT_NE(b.error.path.find("params[0]"), std::string::npos) << c.what << ": " << b.error.text();
    }
}
