#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "player/RenderProgress.h"

using player::RenderProgress;

namespace {

// What a RenderProgress wrote for three frames.
std::string written(bool terminal) {
    FILE* f = std::tmpfile();
    {
        RenderProgress progress("velkaram render", f, terminal);
        for (int i = 0; i < 3; ++i) progress.frame_written(i, 3, i * 100);
    }
    std::string text(size_t(std::ftell(f)), '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

}  // namespace

// On a terminal one line is rewritten in place and ended once; elsewhere each frame
// has a line of its own.
TEST(RenderProgress, OneLineInPlaceOnATerminalAndPlainLinesElsewhere) {
    const std::string terminal = written(true);
    EXPECT_EQ(terminal.rfind("\rvelkaram render: frame 1 of 3 at 0 ticks", 0), 0u) << terminal;
    EXPECT_NE(terminal.find("\rvelkaram render: frame 3 of 3 at 200 ticks"), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find('\n'), terminal.size() - 1) << terminal;
    EXPECT_NE(terminal.find("\033[K"), std::string::npos) << "the rest of a longer line is erased";

    const std::string plain = written(false);
    EXPECT_EQ(plain.find('\r'), std::string::npos);
    EXPECT_EQ(plain.find('\033'), std::string::npos);
    EXPECT_NE(plain.find("velkaram render: frame 1 of 3 at 0 ticks"), std::string::npos) << plain;
    EXPECT_NE(plain.find("\nvelkaram render: frame 2 of 3 at 100 ticks"), std::string::npos) << plain;
    EXPECT_NE(plain.find("frames/s, 0:00 left\n"), std::string::npos) << plain;
}

TEST(RenderProgress, FrameCountReadsInTheSingular) {
    EXPECT_EQ(player::frame_count_text(0), "0 frames");
    EXPECT_EQ(player::frame_count_text(1), "1 frame");
    EXPECT_EQ(player::frame_count_text(2), "2 frames");
}
