#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "../image/PictureEncoders.h"
#include "PlayerFixtures.h"
#include "demosystem/DemoInterfaceC.h"
#include "effects/ZoomEffectC.h"
#include "effects/ZoomImagesC.h"
#include "helpers/TempDir.h"
#include "model/FloatParamC.h"
#include "platform/GLHeaders.h"
#include "player/BuiltinClasses.h"
#include "player/DemoPlayerC.h"
#include "ui/MessageBox.h"

using namespace fixtures;

namespace {

using Rgb = std::array<int, 3>;

// A square picture: an outer frame red above and blue below the middle, the centre
// half `half` and the centre quarter `quarter`.
pictures::Bytes banded(int side, Rgb half, Rgb quarter) {
    pictures::Bytes rgb;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            auto inside = [&](int from, int to) { return x >= from && x < to && y >= from && y < to; };
            const Rgb c = inside(side * 3 / 8, side * 5 / 8) ? quarter
                          : inside(side / 4, side * 3 / 4)   ? half
                          : y < side / 2                     ? Rgb{255, 0, 0}
                                                             : Rgb{0, 0, 255};
            rgb.insert(rgb.end(), c.begin(), c.end());
        }
    return pictures::encodeJpeg(side, side, 3, rgb, 98);
}

// The pixel at a fraction of the rectangle (x, y, width, height), y from the bottom.
Rgb pixel_at(const GLint r[4], float fx, float fy) {
    uint8_t p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(r[0] + int(fx * float(r[2])), r[1] + int(fy * float(r[3])), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

bool near(const Rgb& a, const Rgb& b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 10) return false;
    return true;
}

}  // namespace

// A document zooming through a sequence it carries: played after the JPEG files are
// deleted, the frame at zoom 0 shows the first picture filling the effect's box, and
// the frame at zoom just under 2 the second picture at twice its size.
TEST(ZoomDocument, PlaysTheSequenceItCarries) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<ui::MessageRecord> boxes;
    ui::ScopedMessageRecorder recorder([&](const ui::MessageRecord& r) { boxes.push_back(r); });
    DemoPlayerC player;
    player::register_builtin_classes(player.factory());
    ASSERT_TRUE(player.init(nullptr, false));

    const Rgb green{0, 255, 0}, white{255, 255, 255}, magenta{255, 0, 255}, gray{128, 128, 128};
    std::vector<uint8_t> doc;
    {
        testing_helpers::TempDir dir;
        const pictures::Bytes pics[3] = {banded(64, green, white), banded(64, magenta, gray),
                                         banded(64, white, green)};
        for (int i = 0; i < 3; ++i)
            dir.write("seq" + std::to_string(i + 1) + ".jpg", std::string(pics[i].begin(), pics[i].end()));
        DemoInterfaceC importer(nullptr, nullptr, nullptr, nullptr);
        importer.set_document_folder(dir.path().c_str());
        doc = build_document(player.factory(), [&](DocumentParts& d) {
            d.scene.set_size(128, 128);
            d.scene.set_length(100);
            auto* item = new ZoomImagesC();
            ASSERT_TRUE(item->load_file("seq1.jpg", &importer));
            FileRefC* handle = d.files.add_file(item, 0);
            DemoLayerC* layer = add_layer(d.scene, 0, 0, 100);
            DemoEffectC* zoom = add_effect(player.factory(), layer, ZoomEffectC::class_id(), "zoom", 0, 0, 100);
            ASSERT_NE(zoom, nullptr);
            zoom->set_default_file(0, handle);
            static_cast<Vector2ParamC*>(zoom->group_at(0)->param_at(0))->set_value(0, Vec2C{64, 64});
            static_cast<Vector2ParamC*>(zoom->group_at(0)->param_at(1))->set_value(0, Vec2C{2, 2});
            auto* value = static_cast<FloatParamC*>(zoom->group_at(1)->param_at(0));
            value->add_flags(ParameterC::kAnimated);
            value->set_value(10, 0.0f);
            value->set_value(50, 1.99999f);
        });
    }  // the folder and its pictures are deleted here

    ASSERT_EQ(player.load_document(doc.data(), uint32_t(doc.size())), 0) << (boxes.empty() ? "" : boxes.back().text);
    struct Frame {
        std::array<Rgb, 5> at;
    };
    std::vector<Frame> frames;
    player.transport().set_frame_clock([n = 0]() mutable {
        // From the first frame on: the window has its size before anything is drawn.
        const int32_t times[] = {10, 50};
        return n < 2 ? times[n++] : INT32_MAX;
    });
    player.set_frame_observer([&](GraphicsDeviceC&, int32_t) {
        // The effect's box in window pixels: where it scissored its drawing.
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        frames.push_back({{pixel_at(box, 0.5f, 0.5f), pixel_at(box, 0.3f, 0.5f), pixel_at(box, 0.5f, 0.9f),
                           pixel_at(box, 0.5f, 0.1f), pixel_at(box, 0.1f, 0.1f)}});
    });
    EXPECT_EQ(player.run(), 0);
    ASSERT_EQ(frames.size(), 2u);
    const std::array<Rgb, 5> at_zero = {white, green, Rgb{255, 0, 0}, Rgb{0, 0, 255}, Rgb{0, 0, 255}};
    // Twice the size: the centre quarter spans the middle half, the centre half the rest.
    const std::array<Rgb, 5> just_under_two = {gray, gray, magenta, magenta, magenta};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(near(frames[0].at[size_t(i)], at_zero[size_t(i)])) << "zoom 0, sample " << i;
        EXPECT_TRUE(near(frames[1].at[size_t(i)], just_under_two[size_t(i)])) << "zoom 1.99999, sample " << i;
    }
    EXPECT_TRUE(boxes.empty());
}
