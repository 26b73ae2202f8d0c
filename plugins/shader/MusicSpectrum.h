#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The music as Shadertoy hands it to a shader: a 512 x 2 picture of bytes, row 0 the
// spectrum (512 bins of a 1024-sample Blackman-windowed FFT, in decibels from -100 to
// -30 as 0 to 255) and row 1 the waveform (the last 512 samples, -1 to 1 as 0 to 255),
// at a moment of the music. It is computed from the decoded samples alone, with no
// smoothing over earlier frames, so that a rendered frame shows what the same moment
// of playback shows.
class MusicSpectrum {
public:
    static constexpr int kWidth = 512;

    // The decoded music of a file (Ogg Vorbis or 16-bit PCM WAV), mono, kept for every
    // later call with the same path; null when it cannot be decoded.
    static std::shared_ptr<const MusicSpectrum> of_file(const std::string& path);
    // From samples already decoded (the tests' and the benchmark's).
    MusicSpectrum(std::vector<float> mono, int rate) : mono_(std::move(mono)), rate_(rate) {}

    // The 2 x 512 bytes at `seconds` into the music; silence before and after it.
    void picture_at(double seconds, uint8_t out[2 * kWidth]) const;
    int rate() const { return rate_; }

private:
    std::vector<float> mono_;
    int rate_ = 44100;
};
