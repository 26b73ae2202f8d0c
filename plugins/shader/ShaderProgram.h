#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ShaderText.h"

// One compiled and linked program of a shader version, in the current OpenGL context,
// with the locations of every uniform the effect sets and the values it set last: a
// value that did not change since is not set again (the program keeps it).
class ShaderProgram {
public:
    // The inputs the effect sets itself, by index into locations.
    enum Input : int {
        kOrigin, kOpacity, kPremultiply,
        kResolution3, kTime, kTimeDelta, kFrame, kChannelResolution, kChannelTime,
        kResolution2, kUTime, kUDelta, kUFrame,
        kChannel0, kChannel1, kChannel2, kChannel3,   // iChannelN
        kTex0, kTex1, kTex2, kTex3,                   // u_texN
        kTex0Resolution, kTex1Resolution, kTex2Resolution, kTex3Resolution,
        kInputCount
    };

    ShaderProgram() = default;
    ~ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Compiles and links in the current context. False with the first error at the
    // user's line (or the driver's own words) in `error`; `uniforms` are the keyed ones.
    bool build(const shader_text::Composed& composed, const std::vector<shader_text::Uniform>& uniforms,
               shader_text::Diagnostic& error);
    // Deletes the program object (the context it was made in must be current).
    void release();
    bool ready() const { return program_ != 0; }

    void use() const;
    static void use_none();

    // Sets the value when it differs from the one set last (or none was).
    void set_input(int input, const float* values, int count);
    void set_input_int(int input, int value);
    void set_uniform(size_t index, const float* values);
    bool wants(int input) const { return inputs_[size_t(input)].location >= 0; }
    // How many times a value really went to OpenGL.
    uint64_t uniform_calls() const { return uniform_calls_; }

private:
    struct Slot {
        int location = -1;
        int count = 1;           // components
        bool integer = false;
        bool array = false;
        bool set = false;
        std::array<float, 12> last{};
    };
    void set_slot(Slot& slot, const float* values, int count, bool integer);

    unsigned program_ = 0;
    std::array<Slot, kInputCount> inputs_{};
    std::vector<Slot> uniforms_;
    std::vector<shader_text::UniformType> uniform_types_;
    uint64_t uniform_calls_ = 0;
};
