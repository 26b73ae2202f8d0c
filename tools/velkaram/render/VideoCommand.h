#pragma once

namespace velkaram {

// `velkaram video join SEG... -o OUT [--music FILE] [--replace]`: joins the video
// segments of a sharded render into one video without encoding the frames again, and
// adds the music once over the whole length.
int run_video_command(int argc, char** argv);

}  // namespace velkaram
