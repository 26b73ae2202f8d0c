#pragma once

// Frames per second of demo time while frames are drawn on a fixed step (a render), 0
// while they follow the clock. Effects that show a frame rate read it, so that rendered
// frames are the same from run to run. It is kept beside the time base rather than in
// it: plugins built against the time base's layout allocate and copy it as it is.
// Per thread: the thread that renders is the one that draws.
double fixed_frame_rate();
void set_fixed_frame_rate(double frames_per_second);
