#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers/TempDir.h"
#include "player/PngWriter.h"

using testing_helpers::TempDir;

namespace {

// Flat areas, a ramp and noise: every filter and match kind the writer meets.
std::vector<uint8_t> test_picture(int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            seed = seed * 1103515245u + 12345u;
            p[0] = x < width / 2 ? 20 : uint8_t(x * 255 / width);
            p[1] = uint8_t(y * 7);
            p[2] = y > height / 2 ? uint8_t(seed >> 24) : 200;
        }
    return rgb;
}

bool read_back(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    width = int(image.width);
    height = int(image.height);
    rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

}  // namespace

// What is written reads back exactly, rows top-down, whether the rows are handed over
// top-down or (with a negative stride, as OpenGL reads them) bottom-up; a stride wider
// than the row is honoured.
TEST(PngWriter, WritesLosslesslyInEitherRowOrder) {
    TempDir dir;
    for (auto [width, height] : {std::pair{1, 1}, std::pair{37, 23}, std::pair{320, 200}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const std::vector<uint8_t> picture = test_picture(width, height);
        const size_t row = size_t(width) * 3, padded = row + 5;
        std::vector<uint8_t> bottom_up(padded * size_t(height));
        for (int y = 0; y < height; ++y)
            std::copy_n(&picture[row * size_t(y)], row, &bottom_up[padded * size_t(height - 1 - y)]);

        const std::string a = dir.file("a.png"), b = dir.file("b.png");
        std::string error;
        ASSERT_TRUE(player::write_png_rgb(a.c_str(), width, height, picture.data(), ptrdiff_t(row), error, true))
            << error;
        ASSERT_TRUE(player::write_png_rgb(b.c_str(), width, height, &bottom_up[padded * size_t(height - 1)],
                                          -ptrdiff_t(padded), error, true))
            << error;
        for (const std::string& path : {a, b}) {
            int w = 0, h = 0;
            std::vector<uint8_t> back;
            ASSERT_TRUE(read_back(path, w, h, back)) << path;
            EXPECT_EQ(w, width);
            EXPECT_EQ(h, height);
            EXPECT_TRUE(back == picture) << path;
        }
    }
}

// Refusals: nothing to write, a stride shorter than a row, a file that cannot be made.
TEST(PngWriter, FailuresSayWhyAndLeaveNoFile) {
    TempDir dir;
    const std::vector<uint8_t> picture = test_picture(8, 8);
    std::string error;
    EXPECT_FALSE(player::write_png_rgb(dir.file("x.png").c_str(), 0, 8, picture.data(), 24, error));
    EXPECT_FALSE(player::write_png_rgb(dir.file("x.png").c_str(), 8, 8, picture.data(), 23, error));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
    error.clear();
    EXPECT_FALSE(player::write_png_rgb(dir.file("no/such/folder/x.png").c_str(), 8, 8, picture.data(), 24, error));
    EXPECT_FALSE(error.empty());
}

// A frame is made beside its name and renamed into place, never written in place: a
// second name of the old file keeps the old bytes (a writer stopped mid-frame would
// have left them truncated), and an existing file is replaced only when asked.
TEST(PngWriter, NeverWritesInPlace) {
    TempDir dir;
    const std::vector<uint8_t> picture = test_picture(8, 8);
    const std::string frame = dir.write("frame_00000.png", "old frame");
    std::filesystem::create_hard_link(frame, dir.file("second_name"));
    std::string error;
    EXPECT_FALSE(player::write_png_rgb(frame.c_str(), 8, 8, picture.data(), 24, error));
    EXPECT_EQ(testing_helpers::read_file(frame), "old frame");
    ASSERT_TRUE(player::write_png_rgb(frame.c_str(), 8, 8, picture.data(), 24, error, true)) << error;
    int w = 0, h = 0;
    std::vector<uint8_t> back;
    EXPECT_TRUE(read_back(frame, w, h, back));
    EXPECT_EQ(testing_helpers::read_file(dir.file("second_name")), "old frame");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}
