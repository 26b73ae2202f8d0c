#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/FrameRecorder.h"

class DemoPlayerC;

namespace velkaram {

// `velkaram render DOC --contact-sheet OUT.png`: a storyboard of the demo, thumbnails of
// frames rendered by the same fixed-step render as `--out` (a frame every `every`
// seconds from --from on), scaled down, laid out in rows with their times.
struct ContactSheetOptions {
    std::string out;
    double every = 0;        // seconds between thumbnails; 0 picks one (about 24 frames)
    int columns = 6;
    int thumb_width = 0;     // 0 x 0: 256 wide, as high as the frame's shape gives
    int thumb_height = 0;
};

// --contact-sheet, --every, --columns and --thumb.
bool is_contact_sheet_option(const std::string& name);
// Reads one of them with its value; false with the reason for a bad value.
bool parse_contact_sheet_option(const std::string& name, const char* value, ContactSheetOptions& options,
                                std::string& error);
// The lines that describe them, for the render's usage text.
const char* contact_sheet_help();

// The thumbnails' place on the sheet, computed before anything is rendered so that a
// sheet that cannot be written is refused at once. Frame size and count as the render
// will give them.
struct ContactSheetLayout {
    int columns = 1, rows = 1;
    int thumb_width = 0, thumb_height = 0;  // the cell's picture area
    // In 64 bits: a long render in one column of tall thumbnails runs past an int
    // before the size check can refuse it.
    int64_t width = 0, height = 0;
    int margin = 16, header = 40, caption = 30;
    // The top left corner of thumbnail `index`'s cell.
    int cell_x(int index) const { return margin + (index % columns) * (thumb_width + margin); }
    int cell_y(int index) const { return header + (index / columns) * (thumb_height + caption + margin); }
};
ContactSheetLayout layout_contact_sheet(const ContactSheetOptions& options, int frame_width, int frame_height,
                                        int frames);

// Renders the thumbnails of the document DEMO has loaded and writes the sheet. Returns
// the exit code (0, 1, or 130 when a signal stopped it); messages go to stderr.
int write_contact_sheet(DemoPlayerC& demo, player::RenderOptions options, const ContactSheetOptions& sheet,
                        const std::string& document);

}  // namespace velkaram
