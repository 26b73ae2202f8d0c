#pragma once

#include <array>
#include <cstdint>
#include <string>

// The glow's composite in one pass: a fragment program that adds every kernel tap of
// the shrunk bright parts at once, where the fixed-function path draws and blends one
// full-rectangle quad per tap. Same taps, same bilinear samples and the same 8-bit
// tap weights, summed in one go; on a software rasteriser this is most of a frame.
// Made lazily in the context current at the first use, one program per number of
// taps; unusable (and then never tried again until reset) on a driver without GLSL.
class GlowShaderC {
public:
    static constexpr int kMaxTaps = 36;

    // The process's programs. They belong to the window they were made on and are
    // forgotten, to be made again, when drawn on another.
    static GlowShaderC& of_process();

    // Whether the program for a kernel of `count` taps exists or could be made now, in
    // the current context (each count's program is made once, at its first use).
    bool ready(int count);
    // The program made for `count` taps, 0 when there is none.
    uint32_t program(int count) const {
        return count >= 0 && count <= kMaxTaps ? programs_[size_t(count)].id : 0;
    }
    // Forgets the programs without deleting them: their context is gone.
    void reset();
    // Deletes the programs; needs a context of their share group current.
    void destroy();

    // Draws the quad (x0, y0)-(x1, y1) at z = 1 with texture coordinates (s0, t0)-(s1,
    // t1) on the texture bound to unit 0, adding for each of the `count` taps
    // weight x colour x texel at (s + du, t + dv). The caller sets blending (one, one)
    // and the projection, and has made the program with ready(count).
    void draw(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, const float colour[3],
              const float (*taps)[3], int count);

private:
    struct Program {
        bool tried = false;
        uint32_t id = 0;
        int taps = -1;
        int colour = -1;
        int texture = -1;
    };
    bool load();
    bool make(Program& p, const std::string& fragment_text);

    bool tried_ = false;
    bool usable_ = false;
    uint32_t window_id_ = 0;  // the window whose context the programs are of
    std::array<Program, kMaxTaps + 1> programs_{};
};
