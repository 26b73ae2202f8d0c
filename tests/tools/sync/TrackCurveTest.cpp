#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "model/AnimCurveC.h"
#include "model/ColorParamC.h"
#include "model/FloatParamC.h"
#include "model/ValueKeyC.h"
#include "velkaram/SyncTrack.h"
#include "velkaram/TrackCurve.h"

// A parameter following tracks live, as the preview makes it: the tracker's value as a
// float, bit for bit, then the parameter's own clamp; its own animation where a track
// has no keys.

using velkaram::SyncKey;
using velkaram::SyncTrack;

namespace {

constexpr double kTicksPerRow = 128.0;
constexpr int64_t kOffset = 300;  // the effect's clock behind the scene's

std::shared_ptr<SyncTrack> track(const std::vector<SyncKey>& keys) {
    auto t = std::make_shared<SyncTrack>();
    t->assign(keys);
    return t;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(TrackCurve, AFloatTakesTheTrackersValueThenItsOwnClamp) {
    // Range 0.2 .. 0.9, animated by two keys of its own.
    FloatParamC p(nullptr, "Opacity", 0.5f, 2, 2, true, 0.2f, 0.9f, 0.01f);
    AnimCurveC* own = p.get_controller();
    for (int32_t t : {0, 4096}) {
        auto* k = static_cast<ValueKeyC*>(own->add_key(t));
        const float v = t ? 0.8f : 0.3f;
        k->set_value(&v);
    }
    own->prepare();
    p.add_flags(ParameterC::kAnimated);
    std::vector<float> before;
    for (int32_t t = 0; t < 4096; t += 97) before.push_back(p.value_at(t));

    auto keys = track({});
    velkaram::RowClock clock{kTicksPerRow, kOffset};
    velkaram::install_track_curve(&p, {keys, nullptr, nullptr, nullptr}, clock);
    // No keys yet: the parameter's own animation, unchanged.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(p.value_at(int32_t(i) * 97), before[i]);

    auto* editable = const_cast<SyncTrack*>(keys.get());
    editable->assign({{0, 0.1f, SyncKey::kLinear}, {8, 0.5f, SyncKey::kSmooth}, {20, 0.95f, SyncKey::kRamp},
                      {30, 0.3f, SyncKey::kStep}});
    for (int32_t t = -500; t < 5000; t += 37) {
        const double row = double(t + kOffset) / kTicksPerRow;
        const float want = float(velkaram::sync_value(keys->keys(), row));
        const float clamped = want < 0.2f ? 0.2f : want > 0.9f ? 0.9f : want;
        EXPECT_TRUE(same_bits(p.value_at(t), clamped)) << "tick " << t << " row " << row;
    }
    // Keys deleted: its own animation again.
    editable->clear();
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(p.value_at(int32_t(i) * 97), before[i]);
}

TEST(TrackCurve, AStaticColourKeepsItsValueInChannelsWithoutKeys) {
    ColorParamC p(nullptr, "Colour", RgbaC{0.25f, 0.5f, 0.75f, 1.0f}, 1, 16, true);
    auto green = track({{2, 1.5f, SyncKey::kStep}, {4, 0.125f, SyncKey::kLinear}, {6, 0.0f, SyncKey::kStep}});
    velkaram::install_track_curve(&p, {nullptr, green, track({}), nullptr}, velkaram::RowClock{kTicksPerRow, 0});
    for (int32_t row = 0; row <= 8; ++row) {
        const RgbaC c = p.value_at(int32_t(row * kTicksPerRow + 64));
        EXPECT_EQ(c.r, 0.25f);
        EXPECT_EQ(c.b, 0.75f);
        EXPECT_EQ(c.a, 1.0f);
        const float g = float(velkaram::sync_value(green->keys(), row + 0.5));
        EXPECT_EQ(c.g, g > 1.0f ? 1.0f : g) << "row " << row;
    }
}
