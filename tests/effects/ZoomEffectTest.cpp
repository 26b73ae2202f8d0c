#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../gldevice/GLTestSupport.h"
#include "../image/PictureEncoders.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/FrameTimeC.h"
#include "demosystem/MemChunkReaderC.h"
#include "effects/ZoomEffectC.h"
#include "effects/ZoomImagesC.h"
#include "helpers/TempDir.h"
#include "model/FloatParamC.h"
#include "model/ParamGroupBaseC.h"
#include "model/Vector2ParamC.h"
#include "platform/GLHeaders.h"
#include "support/TextureMemory.h"

using namespace gltest;

namespace {

struct Release {
    void operator()(BaseObjC* o) const {
        if (o) o->release();
    }
};
using ZoomPtr = std::unique_ptr<ZoomEffectC, Release>;

constexpr char kSignature[] = "VORNA|VELKARAM";

using Rgb = std::array<int, 3>;
// The colours of picture k: the outer frame's top and bottom halves, the centre half
// and the centre quarter.
struct Bands {
    Rgb top, bottom, half, quarter;
};
const Bands kBands[3] = {
    {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 255}},
    {{255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {128, 128, 128}},
    {{0, 0, 0}, {0, 0, 0}, {255, 128, 0}, {0, 128, 255}},
};

// A side x side picture in those bands, top row first.
pictures::Bytes banded(int side, const Bands& b) {
    pictures::Bytes rgb;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            auto inside = [&](int from, int to) { return x >= from && x < to && y >= from && y < to; };
            const Rgb& c = inside(side * 3 / 8, side * 5 / 8) ? b.quarter
                           : inside(side / 4, side * 3 / 4)   ? b.half
                           : y < side / 2                     ? b.top
                                                              : b.bottom;
            rgb.insert(rgb.end(), c.begin(), c.end());
        }
    return pictures::encodeJpeg(side, side, 3, rgb, 98);
}

// A 128 x 128 window whose layout is its pixels; the zoom's 64 x 64 pictures, scaled
// by 2 about the window's centre, fill it exactly.
class ZoomRender : public ::testing::Test {
protected:
    void SetUp() override {
        DevicePtr d = open_windowed(128, 128);
        if (!d) GTEST_SKIP() << "no display";
        device = d.release();
        devices.add_device(device);
        demo = std::make_unique<DemoInterfaceC>(&devices, &time_base, &files, nullptr);
    }

    // Imports z01.jpg.. written to a folder, carries the item through a save, deletes
    // the files and loads the item back: what plays is what a document holds.
    FileRefC* sequence(const std::vector<pictures::Bytes>& jpegs) {
        testing_helpers::TempDir dir;
        for (size_t i = 0; i < jpegs.size(); ++i)
            dir.write("z0" + std::to_string(i + 1) + ".jpg", std::string(jpegs[i].begin(), jpegs[i].end()));
        auto* imported = new ZoomImagesC();
        imported->import_sequence("z01.jpg", dir.path().c_str());
        ChunkWriterC w;
        EXPECT_EQ(w.open_memory(kSignature, sizeof kSignature - 1), 0);
        w.start_chunk(0x7000, 1);
        EXPECT_EQ(imported->save(&w), 0);
        w.finish_chunk();
        EXPECT_EQ(w.close(), 0);
        imported->release();
        for (size_t i = 0; i < jpegs.size(); ++i) std::remove(dir.file("z0" + std::to_string(i + 1) + ".jpg").c_str());

        const std::vector<uint8_t> bytes = w.memory();
        MemChunkReaderC r(nullptr);
        EXPECT_EQ(r.open_memory(bytes.data(), uint32_t(bytes.size()), kSignature, sizeof kSignature - 1), 0);
        EXPECT_EQ(r.enter_chunk(), 0);
        auto* item = new ZoomImagesC();
        EXPECT_EQ(item->load(&r), 0);
        item->initialise(1, demo.get());
        return files.add_file(item, 0);
    }

    ZoomPtr make_zoom(FileRefC* handle) {
        ZoomPtr z(new ZoomEffectC());
        static_cast<Vector2ParamC*>(z->group_at(0)->param_at(0))->set_value(0, Vec2C{64, 64});
        static_cast<Vector2ParamC*>(z->group_at(0)->param_at(1))->set_value(0, Vec2C{2, 2});
        z->set_default_file(0, handle);
        z->initialise(1, demo.get());
        return z;
    }

    void draw(ZoomEffectC& z, float zoom) {
        static_cast<FloatParamC*>(z.group_at(1)->param_at(0))->set_value(0, zoom);
        device->activate();
        device->clear(GraphicsDeviceC::kClearColour | GraphicsDeviceC::kClearDepth, RgbaC(0, 0, 0, 1), 1.0f, 0);
        z.draw(0);
    }

    // Window pixel (x, y), y counted from the bottom.
    void expect_colour(int x, int y, const Rgb& c) {
        EXPECT_TRUE(near_colour(read_pixel(x, y), c[0], c[1], c[2], 8))
            << "at " << x << "," << y << " want " << c[0] << " " << c[1] << " " << c[2] << " got "
            << int(read_pixel(x, y)[0]) << " " << int(read_pixel(x, y)[1]) << " " << int(read_pixel(x, y)[2]);
    }

    GLDeviceC* device = nullptr;  // owned by the set
    DeviceSetC devices;
    FileRefListC files;
    FrameTimeC time_base{120, 4, 2};
    std::unique_ptr<DemoInterfaceC> demo;
};

}  // namespace

// At zoom 0 the first picture fills the box upright; just under 2 the second one has
// grown to twice its size, so its centre quarter covers the window's centre half.
TEST_F(ZoomRender, ShowsThePictureAtItsScaleWithTheFilesGone) {
    FileRefC* handle = sequence({banded(64, kBands[0]), banded(64, kBands[1]), banded(64, kBands[2])});
    ZoomPtr zoom = make_zoom(handle);
    const int32_t before = vexcode::texture_memory();

    draw(*zoom, 0.0f);
    EXPECT_EQ(vexcode::texture_memory() - before, 64 * 64 * 8);
    EXPECT_EQ(zoom->slot_picture(0), 0);
    expect_colour(64, 64, kBands[0].quarter);
    expect_colour(40, 64, kBands[0].half);
    expect_colour(64, 110, kBands[0].top);
    expect_colour(64, 18, kBands[0].bottom);
    expect_colour(4, 124, kBands[0].top);
    // The next picture is on its way, a slice of 64 / 11 rows.
    EXPECT_EQ(zoom->decompressor().index(), 1);
    EXPECT_EQ(zoom->decompressor().rows_per_step(), 6);

    draw(*zoom, 1.99999f);
    EXPECT_EQ(zoom->last_plan().v, 1);
    EXPECT_EQ(zoom->last_plan().w, 0);
    expect_colour(64, 64, kBands[1].quarter);
    expect_colour(40, 88, kBands[1].quarter);
    expect_colour(24, 64, kBands[1].half);
    expect_colour(12, 12, kBands[1].half);
    expect_colour(116, 116, kBands[1].half);

    // Another sequence of the same size: picture 0 is its own, not the one held.
    zoom->set_default_file(0, sequence({banded(64, kBands[2]), banded(64, kBands[1])}));
    draw(*zoom, 0.0f);
    expect_colour(64, 64, kBands[2].quarter);
    expect_colour(40, 64, kBands[2].half);

    zoom->initialise(2, demo.get());
    EXPECT_EQ(vexcode::texture_memory(), before);
    EXPECT_EQ(zoom->slot_texture(0), 0u);
}

// A picture of another size than the first is refused: the slot keeps what it held.
TEST_F(ZoomRender, APictureOfAnotherSizeIsNotShown) {
    FileRefC* handle = sequence({banded(64, kBands[0]), banded(64, kBands[1]), banded(32, kBands[2])});
    ZoomPtr zoom = make_zoom(handle);
    draw(*zoom, 1.0f);
    draw(*zoom, 2.99f);
    EXPECT_EQ(zoom->last_plan().v, 2);
    EXPECT_NE(zoom->slot_picture(0), 2);
    EXPECT_NE(zoom->slot_picture(1), 2);
    EXPECT_EQ(zoom->slot_picture(zoom->last_plan().w_slot), 1);
}
