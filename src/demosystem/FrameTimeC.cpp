/*
 * Converts between seconds and ticks using rates cached by set. The constructor also calls set, so
 * every getter and conversion reflects the last call to set.
 */
#include "demosystem/FrameTimeC.h"

FrameTimeC::FrameTimeC(int32_t tempo, int32_t beat_division, int32_t grid_a) { set(tempo, beat_division, grid_a); }

FrameTimeC::~FrameTimeC() = default;

// At 2048 ticks per second, to_ticks(500, 1000) gives 1024, and from_ticks(1024, 60) gives 30
// frames.
double FrameTimeC::to_ticks(double value, double divisor) { return value / divisor * ticks_per_second_; }

double FrameTimeC::from_ticks(int32_t ticks, double multiplier) { return ticks * seconds_per_tick_ * multiplier; }

int32_t FrameTimeC::get_tempo() { return tempo_; }

int32_t FrameTimeC::get_beat_division() { return beat_division_; }

int32_t FrameTimeC::get_grid_a() { return grid_a_; }

// Integer division: a grid setting of 3 gives 85, since 256 / 3 truncates.
int32_t FrameTimeC::ticks_per_grid() { return grid_a_ != 0 ? 256 / grid_a_ : 0; }

int32_t FrameTimeC::get_frame_mode() { return frame_mode_; }

void FrameTimeC::set_frame_mode(int32_t mode) { frame_mode_ = mode; }

void FrameTimeC::set(int32_t tempo, int32_t beat_division, int32_t grid_a) {
    tempo_ = tempo;
    beat_division_ = beat_division;
    grid_a_ = grid_a;
    ticks_per_second_ = 256.0 * tempo * beat_division / 60.0;
    // A scene with tempo or beat division 0 has no time: conversions give 0, not infinity.
    seconds_per_tick_ = ticks_per_second_ != 0.0 ? 1.0 / ticks_per_second_ : 0.0;
}
