/*
 * Writes five one-colour pictures to a temporary folder, imports them into a document and deletes
 * the folder before the player loads that document. The player then plays a single frame. During
 * that frame, the observer draws each of the three textured items over the whole window and reads
 * the centre pixel back. It reads the gray item's picture directly and samples texture memory. The
 * checks are that each item shows its own colour, that memory grew by exactly the three items'
 * texture sizes, and that it fell back once the run ended.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PlayerFixtures.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/FileRefC.h"
#include "helpers/TempDir.h"
#include "image/Bitmap.h"
#include "image/BitmapCodec.h"
#include "image/GrayRamImageC.h"
#include "image/ImageImportC.h"
#include "image/PendingAlphaMap.h"
#include "image/RgbaImageC.h"
#include "platform/GLHeaders.h"
#include "player/BuiltinClasses.h"
#include "player/DemoPlayerC.h"
#include "support/MemoryOutputStream.h"
#include "support/TextureMemory.h"
#include "ui/MessageBox.h"

using namespace fixtures;
using namespace vexcode;

namespace {

// A one-colour picture file written through the codec of its extension.
void writeFlat(const testing_helpers::TempDir& dir, const std::string& name, int format, std::array<uint8_t, 3> rgb) {
    // An 8 x 8 RGB24 bitmap is filled first and then converted, so the file keeps the requested
    // pixel format: red.tga is stored as BGR24 and gray.tga as GRAY8.
    Bitmap b;
    b.create(8, 8, RGB24, 1);
    for (int i = 0; i < 64; ++i) std::memcpy(b.pixels() + 3 * i, rgb.data(), 3);
    b.convert(format, 1);
    MemoryOutputStream out;
    // The codec is picked from the file name's extension. A failed write ends only this helper,
    // not the test.
    ASSERT_TRUE(codecForId(codecIdForFileName(name.c_str()))->write(b, out));
    dir.write(name, std::string(reinterpret_cast<const char*>(out.data()), size_t(out.length())));
}

// Fills the current viewport with the bound texture and reads the centre back.
std::array<int, 3> drawnColour(ImageItemC* item, DeviceIfaceC& device) {
    // The viewport is read first so the centre pixel can be found in window coordinates: for a
    // viewport of 0, 0, 64, 48 that is pixel (32, 24).
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The device's viewport scissors the layout area; draw over the whole window.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    // GL_REPLACE makes each fragment the texel itself, so the colour read back comes from the
    // texture alone.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    item->bind_texture(&device, 0);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    uint8_t p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The quad was drawn to the back buffer and has not been swapped, so the read has to come from
    // there.
    glReadBuffer(GL_BACK);
    glReadPixels(viewport[0] + viewport[2] / 2, viewport[1] + viewport[3] / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

}  // namespace

// The document carries its pictures: imported from files that are gone by the time it
// loads, every item is rebuilt from the document's bytes, gets its texture at the
// start of the run and draws its picture; the end of the run returns the textures'
// memory.
TEST(ImageDocument, PlaysWithThePictureFilesDeleted) {
    // SDL's dummy audio driver lets the player start without a sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<ui::MessageRecord> boxes;
    // Boxes are collected so that the text of a failed load can be printed.
    ui::ScopedMessageRecorder recorder([&](const ui::MessageRecord& r) { boxes.push_back(r); });

    DemoPlayerC player;
    // The built-in classes must be registered before the document is built or loaded, so its items
    // can be created.
    player::register_builtin_classes(player.factory());
    ASSERT_TRUE(player.init(nullptr, false));

    std::vector<uint8_t> doc;
    {
        testing_helpers::TempDir dir;
        writeFlat(dir, "red.tga", BGR24, {255, 0, 0});
        writeFlat(dir, "green.pcx", RGB24, {0, 255, 0});
        writeFlat(dir, "blue.tga", RGB24, {0, 0, 255});
        writeFlat(dir, "black.pcx", GRAY8, {0, 0, 0});
        writeFlat(dir, "gray.tga", GRAY8, {77, 77, 77});
        DemoInterfaceC importer(nullptr, nullptr, nullptr, nullptr);
        importer.set_document_folder(dir.path().c_str());

        doc = build_document(player.factory(), [&](DocumentParts& d) {
            d.scene.set_size(64, 48);
            d.scene.set_length(100);
            for (const char* name : {"red.tga", "green.pcx"}) {
                auto* item = new ImageImportC();
                ASSERT_TRUE(item->load_file(name, &importer)) << name;
                d.files.add_file(item, 0);
            }
            set_pending_alpha_map("black.pcx");
            auto* rgba = new RgbaImageC();
            ASSERT_TRUE(rgba->load_file("blue.tga", &importer));
            d.files.add_file(rgba, 0);
            auto* gray = new GrayRamImageC();
            ASSERT_TRUE(gray->load_file("gray.tga", &importer));
            d.files.add_file(gray, 0);
        });
    }  // the folder and its pictures are deleted here

    // This is taken after the document is built but before loading, so only the textures the
    // played document creates are counted.
    const int32_t memory_before = texture_memory();
    ASSERT_EQ(player.load_document(doc.data(), uint32_t(doc.size())), 0) << (boxes.empty() ? "" : boxes.back().text);
    FileRefListC* files = player.file_list();
    ASSERT_EQ(files->get_file_count(), 4);

    std::vector<std::array<int, 3>> colours;
    int32_t memory_during = 0, texture_bytes = -1;
    // The first call returns 0 and every later one returns INT32_MAX, which is past the document's
    // length of 100. Exactly one frame is therefore played.
    player.transport().set_frame_clock([n = 0]() mutable { return n++ == 0 ? 0 : INT32_MAX; });
    player.set_frame_observer([&](GraphicsDeviceC& device, int32_t) {
        memory_during = texture_memory();
        // Only the three textured items are added up. The gray item is read from its picture in
        // memory, so memory_during - memory_before must equal this sum.
        texture_bytes = static_cast<ImageImportC*>(files->get_file(0)->get_item())->texture_memory() +
                        static_cast<ImageImportC*>(files->get_file(1)->get_item())->texture_memory() +
                        static_cast<RgbaImageC*>(files->get_file(2)->get_item())->texture_memory();
        for (int i = 0; i < 3; ++i)
            colours.push_back(drawnColour(static_cast<ImageItemC*>(files->get_file(i)->get_item()), device));
        auto* gray = static_cast<GrayRamImageC*>(files->get_file(3)->get_item());
        // If the gray item has no picture, -1 is stored and the check for 77 fails.
        colours.push_back({gray->picture() ? gray->picture()->row(0)[0] : -1, 0, 0});
    });
    EXPECT_EQ(player.run(), 0);
    ASSERT_EQ(colours.size(), 4u) << "one frame was played";
    EXPECT_EQ(colours[0], (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(colours[1], (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(colours[2], (std::array<int, 3>{0, 0, 255}));
    // Only the first channel is checked, because the gray value is stored there with the other two
    // set to 0.
    EXPECT_EQ(colours[3][0], 77);
    EXPECT_EQ(memory_during - memory_before, texture_bytes);
    EXPECT_EQ(texture_memory(), memory_before) << "the end of the run deletes every texture";
}
