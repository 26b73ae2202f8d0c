/*
 * Turns a music file into picture rows for any moment. of_file decodes a WAV or Ogg Vorbis file
 * once into mono samples and caches the result by path behind a mutex, so every caller for one
 * path shares one object. picture_at takes the samples just before a given time, windows them,
 * runs a radix-2 FFT and writes two rows of kWidth bytes: the spectrum in decibels and the
 * waveform of the last kWidth samples.
 */
#include "MusicSpectrum.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// The FFT works in place by halving, so kWidth must be a power of two; doubling it gives kWidth
// usable frequency bins.
constexpr int kFftSize = 2 * MusicSpectrum::kWidth;
constexpr double kPi = 3.14159265358979323846;

bool decode_ogg(const std::string& path, std::vector<float>& mono, int& rate) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return false;
    const vorbis_info* info = ov_info(&file, -1);
    rate = info ? int(info->rate) : 0;
    bool ok = rate > 0;
    // Reads until ov_read_float returns 0. OV_HOLE is skipped and any other negative value ends
    // with failure. Channels are counted per section because sections of a chained stream may
    // differ.
    for (int section = 0; ok;) {
        float** channels = nullptr;
        const long n = ov_read_float(&file, &channels, 4096, &section);
        if (n == 0) break;
        if (n < 0) {
            if (n == OV_HOLE) continue;
            ok = false;
            break;
        }
        const int count = ov_info(&file, section)->channels;
        for (long i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < count; ++c) sum += channels[c][i];
            mono.push_back(sum / float(count));
        }
    }
    ov_clear(&file);
    return ok;
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool decode_wav(const std::string& path, std::vector<float>& mono, int& rate) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(in);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    int channels = 0, bits = 0;
    // Walks the RIFF chunks after the 12-byte header. Bodies are padded to an even length, so a
    // 17-byte chunk moves the cursor by 8 + 17 + 1 = 26.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = le32(&bytes[at + 4]);
        const uint8_t* body = &bytes[at + 8];
        const size_t room = bytes.size() - at - 8;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16 && room >= 16) {
            if (le16(body) != 1) return false;  // PCM only
            channels = le16(body + 2);
            rate = int(le32(body + 4));
            bits = le16(body + 14);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            // The data chunk must come after a fmt chunk and hold 16-bit samples; its length is
            // cut to the bytes actually in the file.
            if (channels <= 0 || bits != 16 || rate <= 0) return false;
            const size_t frames = std::min<size_t>(size, room) / (2 * size_t(channels));
            mono.resize(frames);
            for (size_t f = 0; f < frames; ++f) {
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c)
                    sum += float(int16_t(le16(body + 2 * (f * size_t(channels) + size_t(c))))) / 32768.0f;
                mono[f] = sum / float(channels);
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // Bit-reversal permutation: j runs through i with its bits reversed, and the i < j test swaps
    // each pair only once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterflies of length 2, 4, ... n; the negative exponent in w makes this the forward
    // transform.
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * kPi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

// Clamped to [0, 1] first; 0.5 gives 128 because lround rounds 127.5 away from zero.
uint8_t to_byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

std::shared_ptr<const MusicSpectrum> MusicSpectrum::of_file(const std::string& path) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const MusicSpectrum>> decoded;
    std::lock_guard<std::mutex> hold(lock);
    // Failures are cached too, so a found entry may be a null pointer.
    auto it = decoded.find(path);
    if (it != decoded.end()) return it->second;
    std::vector<float> mono;
    int rate = 0;
    std::shared_ptr<const MusicSpectrum> made;
    // WAV is tried first; the comma expression empties anything it appended before Ogg is tried.
    if (decode_wav(path, mono, rate) || (mono.clear(), decode_ogg(path, mono, rate)))
        made = std::make_shared<MusicSpectrum>(std::move(mono), rate);
    decoded.emplace(path, made);  // a file that does not decode is not tried every frame
    return made;
}

void MusicSpectrum::picture_at(double seconds, uint8_t out[2 * kWidth]) const {
    // The window ends at the moment: what has been heard by then.
    const int64_t end = int64_t(std::floor(seconds * double(rate_)));
    // Samples before 0 or past the end read as silence, so the start and end of the song still
    // give a full window.
    auto sample = [&](int64_t i) { return i >= 0 && i < int64_t(mono_.size()) ? double(mono_[size_t(i)]) : 0.0; };
    std::vector<std::complex<double>> a(kFftSize);
    for (int i = 0; i < kFftSize; ++i) {
        const double x = double(i) / double(kFftSize);
        // Blackman window, which tapers both ends of the window to zero.
        const double blackman = 0.42 - 0.5 * std::cos(2.0 * kPi * x) + 0.08 * std::cos(4.0 * kPi * x);
        a[size_t(i)] = sample(end - kFftSize + i) * blackman;
    }
    fft(a);
    for (int k = 0; k < kWidth; ++k) {
        // Only the first half of the bins is used, since for real input the second half mirrors
        // it.
        const double magnitude = std::abs(a[size_t(k)]) / double(kFftSize);
        const double decibels = magnitude > 0.0 ? 20.0 * std::log10(magnitude) : -1000.0;
        // -100 dB maps to 0 and -30 dB to 255: -65 dB gives 35/70 = 0.5, byte 128.
        out[k] = to_byte((decibels + 100.0) / 70.0);
        // Second row, the waveform: a sample of 0 gives 128, -1 gives 0 and 1 gives 255.
        out[kWidth + k] = to_byte(0.5 + 0.5 * sample(end - kWidth + k));
    }
}
