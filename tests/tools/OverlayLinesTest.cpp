#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velkaram/PreviewOverlay.h"

// A message over the preview's picture: each line of it on a line of its own (a
// loader's reason comes with newlines, which are no glyphs), long lines broken at a
// space, a word longer than a line cut.
TEST(OverlayLines, OneLinePerLineOfTheTextEachWithinTheWidth) {
    using Lines = std::vector<std::string>;
    const struct {
        const char* text;
        size_t columns;
        Lines lines;
    } cases[] = {
        {"", 20, Lines{}},
        {"short", 20, Lines{"short"}},
        {"Loading file failed.\nchunk 0x2000 at offset 40 runs 940 bytes past the end\n", 80,
         Lines{"Loading file failed.", "chunk 0x2000 at offset 40 runs 940 bytes past the end"}},
        {"one\r\ntwo", 20, Lines{"one", "two"}},
        {"first\n\nthird", 20, Lines{"first", "", "third"}},
        {"demo.json:5: scene.background: not a colour", 20, Lines{"demo.json:5:", "scene.background:", "not a colour"}},
        {"0123456789abcdef", 6, Lines{"012345", "6789ab", "cdef"}},
        {"a\tb", 20, Lines{"a b"}},
    };
    for (const auto& c : cases) {
        const Lines lines = velkaram::overlay_lines(c.text, c.columns);
        EXPECT_EQ(lines, c.lines) << c.text;
        for (const std::string& l : lines) EXPECT_LE(l.size(), c.columns) << c.text;
    }
}
