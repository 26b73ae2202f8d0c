/*
 * Checks that a UniformGroupC builds one parameter per shader uniform, saves them to an in-memory
 * chunk stream, loads them back with no shader, and then matches them against an edited uniform
 * list. The helpers form the round trip. saved writes the group inside a single chunk, load opens
 * those bytes with the same signature and enters that chunk before calling load, and names reads
 * back the order of the parameters. The test runs match after load, so the stored keys meet the
 * new uniforms.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "UniformGroupC.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/MemChunkReaderC.h"
#include "model/AnimCurveC.h"
#include "model/ColorParamC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"

using shader_text::Uniform;
using shader_text::UniformType;

namespace {

// Builds a uniform with only the first value slot set; the test reads that slot back as the
// default of a new float parameter, such as 0.25 for gain and 3.0 for speed.
Uniform uniform(const char* name, UniformType type, float value = 0.0f) {
    Uniform u;
    u.name = name;
    u.type = type;
    u.value[0] = value;
    return u;
}

// Writes the group inside one chunk on a memory writer. Each step is checked with EXPECT, so a
// failure is reported but the bytes are still returned for the caller to load.
std::vector<uint8_t> saved(UniformGroupC& group) {
    ChunkWriterC w;
    EXPECT_EQ(w.open_memory("VORNA|VELKARAM", 14), 0);
    EXPECT_EQ(w.start_chunk(0x7000, 1), 0);
    EXPECT_EQ(group.save(&w), 0);
    EXPECT_EQ(w.finish_chunk(), 0);
    EXPECT_EQ(w.close(), 0);
    return w.memory();
}

int load(const std::vector<uint8_t>& bytes, UniformGroupC& group) {
    MemChunkReaderC r(nullptr);
    // Opens with the same signature text and length that saved gave the writer.
    EXPECT_EQ(r.open_memory(bytes.data(), uint32_t(bytes.size()), "VORNA|VELKARAM", 14), 0);
    // Enters the one chunk that saved wrapped around the group before the reader reaches load, and
    // leaves it whatever load returned.
    EXPECT_EQ(r.enter_chunk(), 0);
    const int result = group.load(&r);
    r.leave_chunk();
    return result;
}

std::vector<std::string> names(UniformGroupC& group) {
    std::vector<std::string> out;
    for (int i = 0; i < group.param_count(); ++i) out.push_back(group.param_at(i)->get_name());
    return out;
}

}  // namespace

// The parameters are stored by name: a document loads them whatever the shader is
// then, and a shader edited so that a uniform moves, another comes and one goes keeps
// the keys of the uniforms whose names and kinds stay.
TEST(UniformGroup, KeysSurviveAnEditThatKeepsTheName) {
    UniformGroupC group(nullptr, 3);
    group.match({uniform("gone", UniformType::kFloat), uniform("gain", UniformType::kFloat, 0.25f),
                 uniform("tint", UniformType::kVec3), uniform("kind", UniformType::kInt)});
    ASSERT_EQ(names(group), (std::vector<std::string>{"gone", "gain", "tint", "kind"}));
    // Index 1 is gain because match keeps the order of the uniform list.
    auto* gain = static_cast<FloatParamC*>(group.param_at(1));
    EXPECT_EQ(gain->value_at(0), 0.25f) << "a new parameter takes the uniform's default";
    // Making gain animated, with keys at times 0 and 2048, gives the round trip more than a
    // default to keep: two keys and the value 1.0 at 2048.
    gain->add_flags(ParameterC::kAnimated);
    gain->set_value(0, 0.0f);
    gain->set_value(2048, 1.0f);

    UniformGroupC loaded(nullptr, 3);
    ASSERT_EQ(load(saved(group), loaded), 0);
    ASSERT_EQ(names(loaded), names(group)) << "stored parameters load without their shader";

    // The edited list: speed is new at the front, gain keeps its name and kind but gains a range
    // of 0 to 4, tint goes from vec3 to vec4, kind goes from int to float, and gone is dropped.
    Uniform ranged = uniform("gain", UniformType::kFloat, 0.9f);
    ranged.has_range = true;
    ranged.minimum = 0.0f;
    ranged.maximum = 4.0f;
    loaded.match({uniform("speed", UniformType::kFloat, 3.0f), ranged, uniform("tint", UniformType::kVec4),
                  uniform("kind", UniformType::kFloat)});
    ASSERT_EQ(names(loaded), (std::vector<std::string>{"speed", "gain", "tint", "kind"}));
    auto* kept = static_cast<FloatParamC*>(loaded.param_at(1));
    EXPECT_TRUE(kept->is_animated());
    ASSERT_NE(kept->get_controller(), nullptr);
    EXPECT_EQ(kept->get_controller()->key_count(), 2);
    EXPECT_FLOAT_EQ(kept->value_at(2048), 1.0f);
    EXPECT_EQ(kept->get_ident(), 1);
    float lo = 0, hi = 0;
    EXPECT_TRUE(kept->get_range(lo, hi));
    EXPECT_EQ(hi, 4.0f) << "the range comes from the shader as it is now";
    // speed had no stored parameter, so it starts from its uniform default of 3.0.
    EXPECT_EQ(static_cast<FloatParamC*>(loaded.param_at(0))->value_at(0), 3.0f);
    EXPECT_EQ(loaded.param_at(2)->get_type(), ParameterC::kTypeColor) << "vec3 to vec4 stays a colour";
    EXPECT_EQ(loaded.param_at(3)->get_type(), ParameterC::kTypeFloat) << "an int that became a float starts afresh";
    EXPECT_EQ(loaded.find_by_name("gone"), nullptr);
}
