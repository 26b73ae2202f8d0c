#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../image/PictureEncoders.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/MemChunkReaderC.h"
#include "effects/ImageDecompressor.h"
#include "effects/ZoomEffectC.h"
#include "effects/ZoomImagesC.h"
#include "helpers/TempDir.h"
#include "image/Bitmap.h"
#include "support/FileSourceC.h"
#include "support/RuntimeException.h"
#include "ui/MessageBox.h"

using vexcode::FileSourceC;
using vexcode::RuntimeException;

namespace {

constexpr char kSignature[] = "VORNA|VELKARAM";

struct Release {
    void operator()(BaseObjC* o) const {
        if (o) o->release();
    }
};
using ItemPtr = std::unique_ptr<ZoomImagesC, Release>;

// A picture whose every pixel tells its position: red the column, green the row, blue
// the picture's number.
pictures::Bytes gradient(int width, int height, int number, int components = 3) {
    pictures::Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (components == 1) {
                pixels.push_back(uint8_t(x * 4));
            } else {
                pixels.push_back(uint8_t(x * 4));
                pixels.push_back(uint8_t(y * 4));
                pixels.push_back(uint8_t(number * 40));
            }
        }
    return pictures::encodeJpeg(width, height, components, pixels);
}

void cache(FileSourceC& source, const std::string& name, const pictures::Bytes& bytes) {
    source.add_to_cache(name.c_str(), bytes.data(), int32_t(bytes.size()));
}

// Records the boxes shown while it lives.
struct Boxes {
    std::vector<ui::MessageRecord> shown;
    ui::ScopedMessageRecorder recorder{[this](const ui::MessageRecord& r) { shown.push_back(r); }};
};

// The output holds exactly what libjpeg decodes, bottom row first, gray spread to
// red, green and blue, and opaque.
bool same_as_libjpeg(const vexcode::Bitmap& out, const pictures::Bytes& jpeg) {
    int width = 0, height = 0, components = 0;
    const pictures::Bytes expected = pictures::decodeJpegReference(jpeg, &width, &height, &components);
    if (out.width() != width || out.height() != height || out.format() != vexcode::RGBA32) return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = out.row(height - 1 - y) + x * 4;
            const uint8_t* e = &expected[size_t((y * width + x) * components)];
            for (int c = 0; c < 3; ++c)
                if (p[c] != e[components == 1 ? 0 : c]) return false;
            if (p[3] != 255) return false;
        }
    return true;
}

std::vector<uint8_t> save_item(ZoomImagesC& item) {
    ChunkWriterC w;
    EXPECT_EQ(w.open_memory(kSignature, sizeof kSignature - 1), 0);
    w.start_chunk(0x7000, 1);
    EXPECT_EQ(item.save(&w), 0);
    w.finish_chunk();
    EXPECT_EQ(w.close(), 0);
    return w.memory();
}

int load_item(ZoomImagesC& item, const std::vector<uint8_t>& bytes) {
    MemChunkReaderC r(nullptr);
    EXPECT_EQ(r.open_memory(bytes.data(), uint32_t(bytes.size()), kSignature, sizeof kSignature - 1), 0);
    EXPECT_EQ(r.enter_chunk(), 0);
    return item.load(&r);
}

}  // namespace

// The sequence is counted up from the first name's last run of digits until a
// number is missing.
TEST(ZoomNumbering, FilesFoundFromTheFirstName) {
    struct Case {
        const char* first;
        std::vector<std::string> present;
        std::vector<std::string> expected;
        const char* pattern;
    } cases[] = {
        {"pic0009.jpg", {"pic0009.jpg", "pic0010.jpg", "pic0011.jpg", "pic0012.jpg"},
         {"pic0009.jpg", "pic0010.jpg", "pic0011.jpg", "pic0012.jpg"}, "pic%04d.jpg"},
        {"a1b7.jpg", {"a1b7.jpg", "a1b8.jpg", "a1b9.jpg", "a1b10.jpg"},
         {"a1b7.jpg", "a1b8.jpg", "a1b9.jpg", "a1b10.jpg"}, "a1b%01d.jpg"},
        // A gap ends the sequence; the pictures after it are not part of it.
        {"s01.jpg", {"s01.jpg", "s02.jpg", "s04.jpg"}, {"s01.jpg", "s02.jpg"}, "s%02d.jpg"},
        // A '%' in a name is a character, not a format.
        {"50%off_%s_1.jpg", {"50%off_%s_1.jpg", "50%off_%s_2.jpg"}, {"50%off_%s_1.jpg", "50%off_%s_2.jpg"},
         "50%off_%s_%01d.jpg"},
    };
    for (const Case& c : cases) {
        FileSourceC source;
        source.set_mode(FileSourceC::kCacheOnly);
        int32_t size = 10;
        for (const std::string& name : c.present) cache(source, name, pictures::Bytes(size_t(size++), 1));
        std::vector<std::string> files;
        const int32_t largest = ZoomImagesC::build_file_list(c.first, source, files);
        EXPECT_EQ(files, c.expected) << c.first;
        EXPECT_EQ(largest, 9 + int32_t(c.expected.size())) << c.first;
        EXPECT_EQ(ZoomImagesC::numbering_of(c.first).pattern(), c.pattern);
    }
}

TEST(ZoomNumbering, NoDigitsOrNoFirstFileFail) {
    FileSourceC source;
    source.set_mode(FileSourceC::kCacheOnly);
    cache(source, "pic.jpg", {1, 2, 3});
    std::vector<std::string> files{"kept"};
    try {
        ZoomImagesC::build_file_list("pic.jpg", source, files);
        FAIL() << "no numbering";
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.message(), "Can't figure out file-numbering scheme in \"pic.jpg\"");
        EXPECT_STREQ(e.source_file(), "OmbZoomPlugin");
        EXPECT_EQ(e.line(), 397);
    }
    try {
        ZoomImagesC::build_file_list("pic0001.jpg", source, files);
        FAIL() << "no first file";
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.message(), "Unable to open \"pic0001.jpg\"!");
        EXPECT_EQ(e.line(), 430);
    }
    EXPECT_EQ(files, std::vector<std::string>{"kept"}) << "a failure leaves the list alone";
}

// Imported from disk, the item keeps every file; saved and loaded it needs none of
// them, and rebuilds its list from what it carries.
TEST(ZoomImporter, ImportSaveAndLoadWithoutTheFiles) {
    testing_helpers::TempDir dir;
    for (int i = 1; i <= 3; ++i) {
        const pictures::Bytes jpeg = gradient(48, 32, i);
        dir.write("z00" + std::to_string(i) + ".jpg", std::string(jpeg.begin(), jpeg.end()));
    }
    ItemPtr item(new ZoomImagesC());
    item->import_sequence("z001.jpg", dir.path().c_str());
    EXPECT_EQ(item->files(), (std::vector<std::string>{"z001.jpg", "z002.jpg", "z003.jpg"}));
    EXPECT_EQ(item->picture_width(), 48);
    EXPECT_EQ(item->picture_height(), 32);
    EXPECT_STREQ(item->get_info(), "3 images (48 x 32)");
    EXPECT_STREQ(item->get_name(), "z001.jpg");
    EXPECT_EQ(item->default_effect(), ZoomEffectC::class_id());
    const std::vector<uint8_t> bytes = save_item(*item);

    for (int i = 1; i <= 3; ++i) std::remove(dir.file("z00" + std::to_string(i) + ".jpg").c_str());
    ItemPtr loaded(new ZoomImagesC());
    ASSERT_EQ(load_item(*loaded, bytes), 0);
    EXPECT_EQ(loaded->files(), item->files());
    EXPECT_EQ(loaded->largest_file_size(), item->largest_file_size());
    EXPECT_STREQ(loaded->get_info(), "3 images (48 x 32)");
    EXPECT_EQ(loaded->file_source()->mode(), FileSourceC::kCacheOnly);

    ImageDecompressor d;
    ASSERT_TRUE(d.prepare(loaded->largest_file_size(), 48, 32, nullptr));
    EXPECT_TRUE(d.request("z003.jpg", 2, loaded->file_source(), 1, true));
    EXPECT_TRUE(same_as_libjpeg(*d.output(), gradient(48, 32, 3)));
}

TEST(ZoomImporter, FailuresShowTheBox) {
    testing_helpers::TempDir dir;
    dir.write("bad01.jpg", "not a picture");
    Boxes boxes;
    ItemPtr item(new ZoomImagesC());
    EXPECT_FALSE(item->load_file("nothing.jpg", nullptr));
    EXPECT_FALSE(item->load_file(dir.file("bad01.jpg").c_str(), nullptr));
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].caption, "OmbZoom Error");
    EXPECT_EQ(boxes.shown[0].icon, ui::Icon::kError);
    EXPECT_EQ(boxes.shown[0].text, "Exception thrown in source module:\nOmbZoomPlugin line 397\n\n"
                                   "Can't figure out file-numbering scheme in \"nothing.jpg\"");
    EXPECT_EQ(boxes.shown[1].text, "Exception thrown in source module:\nOmbZoomPlugin line 486\n\n"
                                   "Unable to decompress \"" +
                                       dir.file("bad01.jpg") + "\"!");
    EXPECT_TRUE(item->files().empty());
    EXPECT_STREQ(item->get_info(), "0 images (0 x 0)");

    // A document whose sequence lost its first file, and one whose picture size no
    // picture can have: the box, and load error 5.
    const pictures::Bytes jpeg = gradient(8, 8, 0);
    dir.write("q01.jpg", std::string(jpeg.begin(), jpeg.end()));
    ItemPtr good(new ZoomImagesC());
    good->import_sequence("q01.jpg", dir.path().c_str());
    good->set_name("q07.jpg");
    EXPECT_EQ(load_item(*item, save_item(*good)), 5);
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_NE(boxes.shown[2].text.find("Unable to open \"q07.jpg\"!"), std::string::npos);

    // Sizes no picture can have, up to ones whose byte count overflows 64 bits.
    const int32_t damaged[][2] = {{65535, 65535}, {0x7FFFFFFF, 0x7FFFFFFF}, {0, 8}, {8, -1}};
    size_t shown = boxes.shown.size();
    for (const auto& size : damaged) {
        ChunkWriterC w;
        ASSERT_EQ(w.open_memory(kSignature, sizeof kSignature - 1), 0);
        w.start_chunk(0x7000, 1);
        w.start_chunk(0x1000, 1);
        w.write_text("q01.jpg");
        w.finish_chunk();
        w.start_chunk(0x2000, 1);
        const int32_t sizes[3] = {100, size[0], size[1]};
        w.write(sizes, sizeof sizes);
        w.finish_chunk();
        w.start_chunk(0x3000, 1);
        good->file_source()->save_cache(&w);
        w.finish_chunk();
        w.finish_chunk();
        ASSERT_EQ(w.close(), 0);
        const std::string named = std::to_string(size[0]) + " x " + std::to_string(size[1]);
        EXPECT_EQ(load_item(*item, w.memory()), 5) << named;
        ASSERT_EQ(boxes.shown.size(), ++shown) << named;
        EXPECT_NE(boxes.shown.back().text.find("Damaged picture size " + named), std::string::npos) << named;
    }

    // The decoder refuses the same sizes on its own.
    ImageDecompressor d;
    char error[256] = "";
    for (const auto& size : damaged) EXPECT_FALSE(d.prepare(4096, size[0], size[1], error)) << size[0];
}

TEST(ZoomDecompressor, RowsPerStep) {
    struct Case {
        int32_t height, steps, rows;
    } cases[] = {{480, 11, 44}, {480, 12, 40}, {480, 1, 480}, {480, 0, 480}, {1, 100, 1}, {7, 3, 3}, {99, 99, 1}};
    for (const Case& c : cases) EXPECT_EQ(ImageDecompressor::rows_for(c.height, c.steps), c.rows) << c.height;
}

// A picture asked for a slice at a time takes steps - 1 frames; asked for with
// finish it is complete at once, and a finished picture is not decoded again.
TEST(ZoomDecompressor, SlicesFinishAndReuse) {
    FileSourceC source;
    source.set_mode(FileSourceC::kCacheOnly);
    cache(source, "p0.jpg", gradient(16, 40, 0));
    cache(source, "p1.jpg", gradient(16, 40, 1, 1));
    cache(source, "odd.jpg", gradient(40, 16, 2));
    ImageDecompressor d;
    char error[256] = "";
    ASSERT_TRUE(d.prepare(int32_t(gradient(16, 40, 0).size() + 4096), 16, 40, error)) << error;

    int calls = 1;
    while (!d.request("p0.jpg", 0, &source, 5, false)) ++calls;
    EXPECT_EQ(calls, 1 + 4) << "a start, then four slices";
    EXPECT_EQ(d.rows_per_step(), 10);
    EXPECT_EQ(d.rows_decoded(), 40);
    EXPECT_TRUE(same_as_libjpeg(*d.output(), gradient(16, 40, 0)));

    EXPECT_TRUE(d.request("p0.jpg", 0, &source, 1, true));
    EXPECT_EQ(d.rows_decoded(), 40) << "already done";
    EXPECT_TRUE(d.request("p1.jpg", 1, &source, 12, true));
    EXPECT_EQ(d.rows_decoded(), 80);
    EXPECT_TRUE(same_as_libjpeg(*d.output(), gradient(16, 40, 1, 1)));

    // Another size, a missing file, damaged bytes: refused, the output kept.
    EXPECT_FALSE(d.request("odd.jpg", 2, &source, 1, true));
    EXPECT_FALSE(d.request("gone.jpg", 3, &source, 1, true));
    pictures::Bytes cut = gradient(16, 40, 0);
    cut.resize(cut.size() / 2);
    cache(source, "cut.jpg", cut);
    EXPECT_FALSE(d.request("cut.jpg", 4, &source, 1, true));
    EXPECT_EQ(d.state(), ImageDecompressor::kIdle);
    EXPECT_TRUE(same_as_libjpeg(*d.output(), gradient(16, 40, 1, 1))) << "the last good picture stays";
}

// The zoom's decoder refuses what the picture codec refuses: a progressive picture
// decodes, one made of over a thousand scans does not.
TEST(ZoomDecompressor, ProgressivePicturesWithinTheScanLimit) {
    pictures::Bytes rgb(16 * 40 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 5);
    const pictures::Bytes usual = pictures::encodeProgressiveJpeg(16, 40, rgb, false);
    const pictures::Bytes many = pictures::encodeProgressiveJpeg(16, 40, rgb, true);
    FileSourceC source;
    source.set_mode(FileSourceC::kCacheOnly);
    cache(source, "usual.jpg", usual);
    cache(source, "many.jpg", many);
    ImageDecompressor d;
    char error[256] = "";
    ASSERT_TRUE(d.prepare(int32_t(std::max(usual.size(), many.size())), 16, 40, error)) << error;
    EXPECT_TRUE(d.request("usual.jpg", 0, &source, 1, true));
    EXPECT_TRUE(same_as_libjpeg(*d.output(), usual));
    EXPECT_FALSE(d.request("many.jpg", 1, &source, 4, true));
    EXPECT_EQ(d.state(), ImageDecompressor::kIdle);
}

// The plan for the listed zoom values: which pictures, how large, how opaque, and
// which slot each one goes to.
TEST(ZoomPlan, PicturesSlotsAndAlphas) {
    const int32_t none[2] = {-1, -1};
    struct Case {
        const char* what;
        float zoom, last;
        int32_t count;
        bool loop;
        int32_t held[2];
        int32_t v, w, x;
        float f;
        int v_slot;
        bool draw_w;
        float v_alpha;
    } cases[] = {
        {"single, beyond the end", 7.3f, 0.0f, 5, false, {-1, -1}, 4, 3, -1, 0.99999f, 0, true, 0.99999f},
        {"single, zero", 0.0f, 0.0f, 5, false, {-1, -1}, 0, -1, 1, 0.0f, 0, false, 1.0f},
        {"single, below zero", -3.5f, 0.0f, 5, false, {-1, -1}, 0, -1, -1, 0.0f, 0, false, 1.0f},
        {"single, backwards", 2.5f, 3.0f, 5, false, {-1, -1}, 2, 1, 1, 0.5f, 0, true, 0.5f},
        {"loop, negative", -0.25f, 0.0f, 5, true, {-1, -1}, 4, 3, 3, 0.75f, 0, true, 0.75f},
        {"loop, wraps forward", 4.5f, 4.0f, 5, true, {-1, -1}, 4, 3, 0, 0.5f, 0, true, 0.5f},
        {"loop, far below", -5001.5f, 0.0f, 5, true, {-1, -1}, 3, 2, 2, 0.5f, 0, true, 0.5f},
        {"slot 1 holds v", 1.5f, 1.0f, 5, false, {0, 1}, 1, 0, 2, 0.5f, 1, true, 0.5f},
        {"slot 0 holds w", 2.5f, 2.0f, 5, false, {1, 7}, 2, 1, 3, 0.5f, 1, true, 0.5f},
        {"neither held", 2.5f, 2.0f, 5, false, {6, 7}, 2, 1, 3, 0.5f, 0, true, 0.5f},
    };
    for (const Case& c : cases) {
        const ZoomEffectC::Plan p = ZoomEffectC::plan(c.zoom, c.last, c.count, c.loop, c.held, 1.0f, 1.0f);
        EXPECT_EQ(p.v, c.v) << c.what;
        EXPECT_EQ(p.w, c.w) << c.what;
        EXPECT_EQ(p.x, c.x) << c.what;
        EXPECT_NEAR(p.f, c.f, 1e-5f) << c.what;
        EXPECT_EQ(p.v_slot, c.v_slot) << c.what;
        EXPECT_EQ(p.w_slot, 1 - c.v_slot) << c.what;
        EXPECT_EQ(p.draw_w, c.draw_w) << c.what;
        EXPECT_NEAR(p.v_alpha, c.v_alpha, 1e-5f) << c.what;
        EXPECT_EQ(p.w_alpha, 1.0f) << c.what;
    }
    // The size factor runs from K to just under 2K; the alpha follows the colour's.
    const ZoomEffectC::Plan top = ZoomEffectC::plan(7.3f, 0.0f, 5, false, none, 1.5f, 0.5f);
    EXPECT_NEAR(top.size, 3.0f, 1e-4f);
    EXPECT_LT(top.size, 3.0f);
    EXPECT_NEAR(top.v_alpha, 0.5f * 0.99999f, 1e-5f);
    EXPECT_EQ(top.w_alpha, 0.5f);
    EXPECT_FLOAT_EQ(ZoomEffectC::plan(0.0f, 0.0f, 5, false, none, 1.5f, 0.5f).size, 1.5f);
    EXPECT_NEAR(ZoomEffectC::plan(0.5f, 0.0f, 5, false, none, 1.0f, 1.0f).size, 1.4378f, 1e-3f);
    EXPECT_EQ(ZoomEffectC::plan(std::nanf(""), 0.0f, 5, true, none, 1.0f, 1.0f).v, 0) << "a wild value shows picture 0";
}
