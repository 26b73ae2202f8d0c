#pragma once

#include <cstdint>

// The demo's time base: tempo and beat division of the scene give the ticks per
// second (256 x tempo x beat division / 60; 2048 with 120 and 4). The virtual order
// and the fields are binding for plugin libraries.
class FrameTimeC {
public:
    FrameTimeC(int32_t tempo = 120, int32_t beat_division = 4, int32_t grid_a = 2);
    virtual ~FrameTimeC();

    // value / divisor seconds in ticks: divisor 1 for seconds, 1000 for milliseconds.
    virtual double to_ticks(double value, double divisor);
    // ticks in seconds times the multiplier (frames per second gives frames).
    virtual double from_ticks(int32_t ticks, double multiplier);
    virtual int32_t get_tempo();
    virtual int32_t get_beat_division();
    virtual int32_t get_grid_a();
    // 256 / grid setting A; 0 for a grid setting of 0.
    virtual int32_t ticks_per_grid();
    // Set to 1 by the player before every frame.
    virtual int32_t get_frame_mode();
    virtual void set_frame_mode(int32_t mode);
    virtual void set(int32_t tempo, int32_t beat_division, int32_t grid_a);

private:
    int32_t tempo_ = 0;
    int32_t beat_division_ = 0;
    int32_t grid_a_ = 0;
    double ticks_per_second_ = 0.0;
    double seconds_per_tick_ = 0.0;  // 0 while the rate is 0
    int32_t frame_mode_ = 0;
    // Nothing more: plugins built against this layout allocate and copy it (a render's
    // frame rate lives in FixedFrameRate.h).
};
