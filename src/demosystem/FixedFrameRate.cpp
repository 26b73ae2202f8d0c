/*
 * Holds one frame rate per thread, starting at 0 in every thread.
 */
#include "demosystem/FixedFrameRate.h"

namespace {
thread_local double g_fixed_frame_rate = 0.0;
}  // namespace

double fixed_frame_rate() { return g_fixed_frame_rate; }

void set_fixed_frame_rate(double frames_per_second) { g_fixed_frame_rate = frames_per_second; }
