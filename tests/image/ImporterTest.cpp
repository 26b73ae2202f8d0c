/*
 * Exercises three picture importers end to end: a picture is written into a temporary folder with
 * the project's own codecs, imported with load_file, saved into an in-memory chunk document,
 * loaded back into a fresh item and then started with initialise so that its OpenGL texture can be
 * read back and compared. The fixture opens a small OpenGL window, registers it in a device set
 * and builds a DemoInterfaceC whose document folder is the temporary folder; a test is skipped
 * when no window opens. The pending alpha map and the render settings' compression flag are global
 * state that SetUp and TearDown reset, and the decode cache is switched on only inside its own
 * test. The helpers read filter, wrap and level-0 texels from whatever texture is bound to the 2D
 * target, so each test binds the item's texture first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../gldevice/GLTestSupport.h"
#include "PictureEncoders.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/MemChunkReaderC.h"
#include "helpers/TempDir.h"
#include "image/Bitmap.h"
#include "image/BitmapCodec.h"
#include "image/DecodeCache.h"
#include "image/GrayRamImageC.h"
#include "image/ImageImportC.h"
#include "image/PendingAlphaMap.h"
#include "image/RgbaImageC.h"
#include "image/TextureUpload.h"
#include "platform/GLHeaders.h"
#include "support/MemoryOutputStream.h"
#include "support/RenderSettings.h"
#include "support/TextureMemory.h"

using namespace vexcode;
using pictures::Bytes;

namespace {

// Passed with length 8, so only its eight letters are written, without the terminating zero;
// saveItem and loadItem must use the same signature for the reader to accept the writer's block.
constexpr char kSignature[] = "ITEMTEST";

// An item saved inside one outer chunk, as a document nests it.
Bytes saveItem(EditableObjC& item) {
    ChunkWriterC writer;
    writer.open_memory(kSignature, 8);
    // loadItem calls enter_chunk once before handing over the reader, so the item's own chunks sit
    // one level inside this wrapper.
    writer.start_chunk(0x7000, 1);
    // EXPECT rather than ASSERT because the function returns a value; a failed save still closes
    // the chunk and returns whatever bytes were written.
    EXPECT_EQ(item.save(&writer), 0);
    writer.finish_chunk();
    writer.close();
    return writer.memory();
}

// Messages the reader gathered during the latest loadItem only, since each call clears the list
// first; tests check that an undecodable picture leaves exactly one naming the file.
std::vector<std::string> g_loadMessages;

// Returns -1 when the block does not open under the signature, otherwise load's own result: 0 when
// the item loads, 5 when its picture cannot be decoded, as the tests below expect.
int loadItem(EditableObjC& item, const Bytes& block) {
    MemChunkReaderC reader(nullptr);
    if (reader.open_memory(block.data(), uint32_t(block.size()), kSignature, 8) != 0) return -1;
    reader.enter_chunk();
    const int result = item.load(&reader);
    g_loadMessages.clear();
    // Copied while the reader is still open, before close.
    for (int i = 0; i < reader.message_count(); ++i) g_loadMessages.emplace_back(reader.message_at(i));
    reader.close();
    return result;
}

// A picture file written by our own codecs; pixel (x, y) of the top-down picture is
// given by `colour`.
template <typename F>
std::string writePicture(const testing_helpers::TempDir& dir, const std::string& name, int w, int h, int format,
                         F colour) {
    Bitmap b;
    b.create(w, h, format, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<uint8_t, 4> c = colour(x, y);
            // Copies only bytesPerPixel bytes of the four-byte colour, so an RGB24 picture takes
            // the first three and a GRAY8 picture only the first; the rest is unused.
            std::memcpy(b.row(y) + x * b.bytesPerPixel(), c.data(), size_t(b.bytesPerPixel()));
        }
    MemoryOutputStream out;
    // The codec is picked from the file name's extension, so the name alone decides the file
    // format: "p.pcx" is written as PCX and "c.tga" as TGA.
    EXPECT_TRUE(codecForId(codecIdForFileName(name.c_str()))->write(b, out));
    return dir.write(name, std::string(reinterpret_cast<const char*>(out.data()), size_t(out.length())));
}

// Order is minifying filter, magnifying filter, S wrap, T wrap, matching the arrays the bind test
// compares against.
std::array<GLint, 4> boundParameters() {
    std::array<GLint, 4> p{};
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &p[0]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &p[1]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &p[2]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &p[3]);
    return p;
}

// The level-0 image of the texture bound to the 2D target, RGBA, bottom row first.
Bytes textureImage(int* width, int* height) {
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
    Bytes out(size_t(*width) * size_t(*height) * 4);
    // Packs rows with no padding, so the read fills exactly width × height × 4 bytes whatever pack
    // alignment earlier code left.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Members are built before SetUp runs, so the temporary folder exists when it becomes the document
// folder; being declared first, it is destroyed after the devices and the demo interface.
class ImporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        gltest::DevicePtr device = gltest::open_windowed(64, 48);
        if (!device) GTEST_SKIP() << "no OpenGL window";
        gl = device.get();
        // The device set takes ownership through release; gl stays a non-owning pointer, which
        // bind_texture needs to tell the OpenGL device from others.
        devices.add_device(device.release());
        demo = std::make_unique<DemoInterfaceC>(&devices, nullptr, nullptr, nullptr);
        // Relative names such as "p.pcx" resolve inside the temporary folder, and a full path
        // inside it is stored relative to it.
        demo->set_document_folder(dir.path().c_str());
        // A map left pending by an earlier test would otherwise be consumed by the next RgbaImageC
        // import.
        clear_pending_alpha_map();
    }
    // The flag is global, so a test that turns compression on would leak it into later tests
    // without this reset.
    void TearDown() override { g_render_settings.use_texture_compression = false; }

    testing_helpers::TempDir dir;
    DeviceSetC devices;
    GLDeviceC* gl = nullptr;
    std::unique_ptr<DemoInterfaceC> demo;
    // Records every message box shown during the test, in order; RgbaRefusals reads caption, text
    // and icon from it.
    gltest::Capture capture;
};

}  // namespace

// Each side becomes the smallest power of two not below it, capped at the maximum: 100 gives 128,
// 60 gives 64, 64 stays 64, 2048 is cut to 1024.
TEST(TextureSize, PowersOfTwoWithinTheMaximum) {
    EXPECT_EQ(textureSide(100, 1024), 128);
    EXPECT_EQ(textureSide(60, 1024), 64);
    EXPECT_EQ(textureSide(64, 1024), 64);
    EXPECT_EQ(textureSide(2048, 1024), 1024);
    EXPECT_EQ(textureSide(512, 1024), 512);
    EXPECT_EQ(textureSide(1, 256), 1);
}

// A 100 x 60 picture imported, carried by the document and decoded from it: one
// 128 x 64 RGBA texture, counted from the proxy's channel sizes, whatever the number
// of starts; reason 2 gives its memory back.
TEST_F(ImporterTest, ImageFromTheDocumentBecomesOnePowerOfTwoTexture) {
    writePicture(dir, "left red.tga", 100, 60, RGB24, [](int x, int) {
        return x < 50 ? std::array<uint8_t, 4>{255, 0, 0, 0} : std::array<uint8_t, 4>{0, 0, 255, 0};
    });
    ImageImportC imported;
    ASSERT_TRUE(imported.load_file((dir.path() + "/left red.tga").c_str(), demo.get()));
    EXPECT_STREQ(imported.get_name(), "left red.tga") << "kept relative to the document folder";
    // Written as RGB24 but reported as 32 bpp, because the item keeps its pixels at 32 bits, as
    // get_bits_per_pixel confirms below.
    EXPECT_STREQ(imported.get_info(), "100 x 60  32 bpp");

    ImageImportC item;
    ASSERT_EQ(loadItem(item, saveItem(imported)), 0);
    ASSERT_NE(item.picture(), nullptr);
    EXPECT_EQ(item.get_pixel_width(), 100);
    EXPECT_EQ(item.get_pixel_height(), 60);
    EXPECT_EQ(item.get_row_length(), 100);
    EXPECT_EQ(item.get_bits_per_pixel(), 32);
    EXPECT_FLOAT_EQ(item.get_width(), 100.0f);

    const int32_t before = texture_memory();
    item.initialise(1, demo.get());
    const uint32_t name = item.texture_name();
    ASSERT_NE(name, 0u);
    // A second start with reason 1 finds the texture already made and keeps its name.
    item.initialise(1, demo.get());
    EXPECT_EQ(item.texture_name(), name) << "a second start makes no second texture";

    glBindTexture(GL_TEXTURE_2D, name);
    int w = 0, h = 0;
    Bytes texels = textureImage(&w, &h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 64);
    GLint r = 0, g = 0, b = 0, a = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &r);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_GREEN_SIZE, &g);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_BLUE_SIZE, &b);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &a);
    // Bits per texel from the proxy's channel sizes, plus 7, times the texel count, over 8: with
    // four 8-bit channels (32 + 7) × 8192 / 8 = 39936.
    EXPECT_EQ(item.texture_memory(), (r + g + b + a + 7) * 64 * 128 / 8);
    if (r == 8 && a == 8) {
        EXPECT_EQ(item.texture_memory(), 39936);
    }
    // The global counter grows by exactly what the item reports, so releasing it later must return
    // the same amount.
    EXPECT_EQ(texture_memory() - before, item.texture_memory());
    // Scaled, the left quarter stays red and the right quarter blue.
    const size_t row = 32 * 128 * 4;
    EXPECT_EQ(Bytes(texels.begin() + long(row + 16 * 4), texels.begin() + long(row + 17 * 4)), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(Bytes(texels.begin() + long(row + 112 * 4), texels.begin() + long(row + 113 * 4)), (Bytes{0, 0, 255, 255}));

    // Reason 2 deletes the texture and returns its memory but keeps the decoded pixels, which is
    // why reason 4 can make it again.
    item.initialise(2, demo.get());
    EXPECT_EQ(item.texture_name(), 0u);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(texture_memory(), before);
    EXPECT_NE(item.get_pixels(), nullptr) << "the picture stays for effects that read it";
    item.initialise(4, demo.get());
    EXPECT_NE(item.texture_name(), 0u) << "reason 4 makes it again";
}

TEST_F(ImporterTest, APowerOfTwoPictureIsUploadedAsItIsAndBindsWithTheFlags) {
    // Rows differ so that the bottom-up order shows.
    writePicture(dir, "p.pcx", 64, 64, RGB24, [](int x, int y) {
        return std::array<uint8_t, 4>{uint8_t(x * 4), uint8_t(y * 4), uint8_t(x ^ y), 0};
    });
    ImageImportC item;
    ASSERT_TRUE(item.load_file("p.pcx", demo.get()));
    item.initialise(1, demo.get());
    ASSERT_NE(item.texture_name(), 0u);
    glBindTexture(GL_TEXTURE_2D, item.texture_name());
    int w = 0, h = 0;
    Bytes texels = textureImage(&w, &h);
    ASSERT_EQ(w, 64);
    // A 64 × 64 picture needs no scaling, so the texture matches the item's pixels byte for byte,
    // which shows those pixels are already RGBA with the bottom row first.
    EXPECT_EQ(std::memcmp(texels.data(), item.get_pixels(), texels.size()), 0);
    // Row 0 of the texture is the picture's bottom row.
    EXPECT_EQ(texels[1], 63 * 4);

    glBindTexture(GL_TEXTURE_2D, 0);
    // As the three cases show, 0x20 selects linear filtering over nearest and 0x10 changes both
    // wraps from GL_REPEAT to 0x812F; each bind sets all four parameters afresh.
    item.bind_texture(gl, 0x30);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), item.texture_name());
    EXPECT_EQ(boundParameters(), (std::array<GLint, 4>{GL_LINEAR, GL_LINEAR, 0x812F, 0x812F}));
    item.bind_texture(gl, 0);
    EXPECT_EQ(boundParameters(), (std::array<GLint, 4>{GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT}));
    item.bind_texture(gl, 0x20);
    EXPECT_EQ(boundParameters(), (std::array<GLint, 4>{GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT}));

    glBindTexture(GL_TEXTURE_2D, 0);
    // With no OpenGL device nothing is bound, so the 2D binding stays 0.
    item.bind_texture(nullptr, 0x30);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << "only the OpenGL device binds";
}

TEST_F(ImporterTest, CompressionWhenAskedCountsWhatTheDriverKeeps) {
    g_render_settings.use_texture_compression = true;
    writePicture(dir, "c.tga", 32, 32, RGB24, [](int x, int) { return std::array<uint8_t, 4>{uint8_t(x * 8), 9, 9, 0}; });
    ImageImportC item;
    ASSERT_TRUE(item.load_file("c.tga", demo.get()));
    const int32_t before = texture_memory();
    item.initialise(1, demo.get());
    ASSERT_NE(item.texture_name(), 0u);
    glBindTexture(GL_TEXTURE_2D, item.texture_name());
    GLint compressed = 0, size = 0;
    // When the first query answers nonzero, the item must count exactly the second query's value;
    // otherwise the driver kept the texture uncompressed and only a positive count is required.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, 0x86A1, &compressed);
    if (compressed) {
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, 0x86A0, &size);
        EXPECT_EQ(item.texture_memory(), size);
    } else {
        EXPECT_GT(item.texture_memory(), 0);
    }
    EXPECT_EQ(texture_memory() - before, item.texture_memory());
}

TEST_F(ImporterTest, DocumentItemsThatCannotBeDecodedEndTheLoadWithFive) {
    ImageImportC source;
    writePicture(dir, "ok.tga", 2, 2, RGB24, [](int, int) { return std::array<uint8_t, 4>{1, 2, 3, 0}; });
    ASSERT_TRUE(source.load_file("ok.tga", demo.get()));

    // The same bytes under a name whose extension no codec takes, and under jfif (a
    // JPEG name) although they are a TGA.
    for (const char* name : {"ok.bmp", "ok.jfif"}) {
        // Only the name changes, so the saved bytes stay a TGA while the extension picks no codec
        // or the JPEG one; the load must fail with 5, leave no picture and give one message naming
        // the file.
        source.set_name(name);
        ImageImportC item;
        EXPECT_EQ(loadItem(item, saveItem(source)), 5) << name;
        EXPECT_EQ(item.picture(), nullptr);
        ASSERT_EQ(g_loadMessages.size(), 1u);
        EXPECT_NE(g_loadMessages[0].find(name), std::string::npos);
    }

    // A JPEG named .jfif, which the importer's extension list does not offer, decodes.
    Bytes jpeg = pictures::encodeJpeg(8, 8, 3, Bytes(192, 128));
    dir.write("photo.jfif", std::string(jpeg.begin(), jpeg.end()));
    ImageImportC jfif;
    ASSERT_TRUE(jfif.load_file("photo.jfif", demo.get()));
    ImageImportC loaded;
    EXPECT_EQ(loadItem(loaded, saveItem(jfif)), 0);
    EXPECT_EQ(loaded.get_pixel_width(), 8);

    // A size field beyond its chunk is damage, not an allocation.
    Bytes doc = saveItem(jfif);
    // Stops at the first match; bytes 12 to 15 after the identifier are overwritten with 0xFF, so
    // the load must report 5 instead of trying to allocate that much.
    for (size_t i = 0; i + 4 < doc.size(); ++i)
        if (std::memcmp(&doc[i], "\x00\x20\x00\x00", 4) == 0) {  // the bytes chunk's identifier
            doc[i + 12] = doc[i + 13] = doc[i + 14] = doc[i + 15] = 0xFF;
            break;
        }
    ImageImportC damaged;
    EXPECT_EQ(loadItem(damaged, doc), 5);
}

TEST_F(ImporterTest, RgbaCombinesAlphaAsTheInverseOfTheMapsGray) {
    writePicture(dir, "colour.tga", 4, 1, RGB24, [](int x, int) { return std::array<uint8_t, 4>{uint8_t(10 * x), 20, 30, 0}; });
    const uint8_t grays[4] = {255, 0, 100, 200};
    writePicture(dir, "alpha.pcx", 4, 1, GRAY8, [&](int x, int) { return std::array<uint8_t, 4>{grays[x], 0, 0, 0}; });

    set_pending_alpha_map("alpha.pcx");
    RgbaImageC imported;
    ASSERT_TRUE(imported.load_file("colour.tga", demo.get()));
    // load_file consumes the pending map, so a later import does not silently reuse it.
    EXPECT_STREQ(pending_alpha_map(), "");
    EXPECT_STREQ(imported.alpha_name(), "alpha.pcx");
    // Named by a full path inside the document's folder, both names are kept relative.
    set_pending_alpha_map((dir.path() + "/alpha.pcx").c_str());
    RgbaImageC absolute;
    ASSERT_TRUE(absolute.load_file((dir.path() + "/colour.tga").c_str(), demo.get()));
    EXPECT_STREQ(absolute.get_name(), "colour.tga");
    EXPECT_STREQ(absolute.alpha_name(), "alpha.pcx");

    RgbaImageC item;
    ASSERT_EQ(loadItem(item, saveItem(imported)), 0);
    ASSERT_NE(item.picture(), nullptr);
    const uint8_t* p = item.picture()->row(0);
    // Alpha is 255 minus the map's gray: grays 255, 0, 100, 200 give 0, 255, 155, 55, after each
    // pixel's red 0, 10, 20, 30 and fixed green 20 and blue 30.
    const Bytes expected = {0, 20, 30, 0, 10, 20, 30, 255, 20, 20, 30, 155, 30, 20, 30, 55};
    EXPECT_EQ(Bytes(p, p + 16), expected);
    EXPECT_EQ(item.get_pixel_width(), 0) << "the RGB+A item hands out no picture";

    const int32_t before = texture_memory();
    item.initialise(1, demo.get());
    ASSERT_NE(item.texture_name(), 0u);
    // Once uploaded, the combined picture is dropped, so after reason 2 frees the texture a new
    // start with reason 1 has nothing to upload.
    EXPECT_EQ(item.picture(), nullptr) << "the pixels live only in the texture";
    glBindTexture(GL_TEXTURE_2D, item.texture_name());
    int w = 0, h = 0;
    Bytes texels = textureImage(&w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(texels, expected);
    EXPECT_EQ(texture_memory() - before, item.texture_memory());
    item.initialise(2, demo.get());
    EXPECT_EQ(texture_memory(), before);
    item.initialise(1, demo.get());
    EXPECT_EQ(item.texture_name(), 0u) << "no picture is left to make it again";
}

TEST_F(ImporterTest, RgbaRefusals) {
    writePicture(dir, "c.tga", 4, 2, RGB24, [](int, int) { return std::array<uint8_t, 4>{1, 1, 1, 0}; });
    writePicture(dir, "small.tga", 2, 2, GRAY8, [](int, int) { return std::array<uint8_t, 4>{0, 0, 0, 0}; });
    RgbaImageC item;

    // With no alpha map pending, the import is refused with an information box rather than an
    // error.
    EXPECT_FALSE(item.load_file("c.tga", demo.get()));
    ASSERT_EQ(capture.boxes.size(), 1u);
    EXPECT_EQ(capture.boxes[0].caption, "RGB+A Image importer information");
    EXPECT_EQ(capture.boxes[0].text,
              "Alpha-map filename is missing! Note that you can not use this\nimporter manually to import RGB+A "
              "Images. It is intended to be\nused by other plugins.");
    EXPECT_EQ(capture.boxes[0].icon, ui::Icon::kInformation);

    set_pending_alpha_map("missing.tga");
    // A map that cannot be opened still clears the pending name, so the next import starts with
    // none.
    EXPECT_FALSE(item.load_file("c.tga", demo.get()));
    EXPECT_STREQ(pending_alpha_map(), "");
    ASSERT_EQ(capture.boxes.size(), 2u);
    EXPECT_EQ(capture.boxes[1].caption, "RGB+A Image importer error");
    EXPECT_EQ(capture.boxes[1].text, "Unable to open alpha-map \"missing.tga\"");

    set_pending_alpha_map("small.tga");
    // Colour and map must have the same size; the message gives both, the map's 2 × 2 and the
    // colour's 4 × 2, and no picture is kept.
    EXPECT_FALSE(item.load_file("c.tga", demo.get()));
    ASSERT_EQ(capture.boxes.size(), 3u);
    EXPECT_NE(capture.boxes[2].text.find("2 x 2"), std::string::npos) << capture.boxes[2].text;
    EXPECT_NE(capture.boxes[2].text.find("4 x 2"), std::string::npos) << capture.boxes[2].text;
    EXPECT_EQ(item.picture(), nullptr);

    set_pending_alpha_map(std::string(300, 'a').c_str());
    // A longer name is stored cut to 256 characters.
    EXPECT_EQ(std::strlen(pending_alpha_map()), 256u);
}

TEST_F(ImporterTest, RgbaInformationGivesBothFileSizesInKilobytes) {
    // Pictures padded to 10000 and 3000 bytes: a TGA's ID field takes any length.
    Bytes colour = {255, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0x20};
    // The header's first byte asks for the longest ID field, so the 18-byte header is followed by
    // 255 bytes of ID, then the pixel bytes, then zero padding up to the wanted file size.
    colour.resize(18 + 255, 0);
    colour.insert(colour.end(), {1, 2, 3});
    colour.resize(10000, 0);
    Bytes alpha = {255, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0x20};
    alpha.resize(18 + 255, 0);
    alpha.push_back(7);
    alpha.resize(3000, 0);
    dir.write("c.tga", std::string(colour.begin(), colour.end()));
    dir.write("a.tga", std::string(alpha.begin(), alpha.end()));
    set_pending_alpha_map("a.tga");
    RgbaImageC item;
    ASSERT_TRUE(item.load_file("c.tga", demo.get()));
    // Sizes are divided by 1024 and truncated: 10000 gives 9 and 3000 gives 2, where rounding
    // would give 10 and 3.
    EXPECT_STREQ(item.get_info(), "32-bit RGB+A (9+2 kB)");
}

TEST_F(ImporterTest, GrayRamKeepsTheGrayPictureInMemory) {
    GrayRamImageC item;
    // Before any load there is no picture to describe.
    EXPECT_STREQ(item.get_info(), "(no info)");
    writePicture(dir, "g.tga", 2, 1, RGB24, [](int x, int) {
        return x ? std::array<uint8_t, 4>{0, 255, 0, 0} : std::array<uint8_t, 4>{255, 0, 0, 0};
    });
    GrayRamImageC imported;
    ASSERT_TRUE(imported.load_file("g.tga", demo.get()));
    ASSERT_EQ(loadItem(item, saveItem(imported)), 0);
    ASSERT_NE(item.picture(), nullptr);
    EXPECT_EQ(item.picture()->format(), GRAY8);
    // The colour picture is reduced to one gray byte per pixel: pure red becomes 54 and pure green
    // 182, so green weighs more than three times as much as red.
    EXPECT_EQ(item.picture()->row(0)[0], 54);
    EXPECT_EQ(item.picture()->row(0)[1], 182);
    EXPECT_STREQ(item.get_info(), "GRAY 2 x 1 x 8bit");
    EXPECT_EQ(item.get_family(), FamilyIdentC(0, 0x2000000));
}

// With the cache on (the preview's reloads), a picture whose bytes were decoded before
// is not decoded again and every item still owns its pixels; changed bytes, another
// decode of the same bytes and a picture dropped by a sweep are decoded anew. Off (the
// player, build and render), nothing is kept.
TEST_F(ImporterTest, DecodeCacheAnswersUnchangedBytesOnly) {
    auto solid = [&](uint8_t red) {
        writePicture(dir, "a.tga", 3, 2, RGB24, [red](int, int) { return std::array<uint8_t, 4>{red, 7, 9, 0}; });
    };
    solid(200);
    const auto decodes = [] { return DecodeCache::counts().decodes; };
    const auto hits = [] { return DecodeCache::counts().hits; };
    // With the cache off, import and load each decode without recording anything, so neither
    // counter moves and no entry is kept.
    ASSERT_FALSE(DecodeCache::enabled()) << "off unless a caller turns it on";
    {
        ImageImportC imported, loaded;
        ASSERT_TRUE(imported.load_file("a.tga", demo.get()));
        ASSERT_EQ(loadItem(loaded, saveItem(imported)), 0);
        EXPECT_EQ(DecodeCache::counts().entries, 0u);
        EXPECT_EQ(decodes() + hits(), 0u);
    }

    DecodeCache::setEnabled(true);
    // Turns the global cache off again even when an ASSERT leaves the test early.
    struct Off {
        ~Off() { DecodeCache::setEnabled(false); }
    } off;
    ImageImportC imported;
    ASSERT_TRUE(imported.load_file("a.tga", demo.get()));
    EXPECT_EQ(decodes(), 1u);
    const Bytes document = saveItem(imported);
    auto first = std::make_unique<ImageImportC>();
    ImageImportC second;
    ASSERT_EQ(loadItem(*first, document), 0);
    ASSERT_EQ(loadItem(second, document), 0);
    // Both loads find the bytes decoded by the import, so the decode count stays at 1 and each
    // adds a hit.
    EXPECT_EQ(decodes(), 1u);
    EXPECT_EQ(hits(), 2u);
    // Each its own bitmap: the first going takes nothing of the second with it, and a
    // write into one picture shows in no other.
    ASSERT_NE(first->picture(), second.picture());
    // Written through the first item, then the first item is destroyed; the second and a later
    // third must still read the decoded 200, so each load hands out its own copy and the cached
    // picture is never shared.
    first->get_pixels()[0] = 1;
    first.reset();
    EXPECT_EQ(second.get_pixels()[0], 200);
    EXPECT_EQ(second.get_pixels()[1], 7);
    ImageImportC third;
    ASSERT_EQ(loadItem(third, document), 0);
    EXPECT_EQ(third.get_pixels()[0], 200) << "the cached picture was written through an item";

    // The file saved with another colour: decoded again, with its new content, by the
    // import and taken from the cache by the load of the document it went into.
    solid(10);
    ImageImportC changed, changedLoaded;
    ASSERT_TRUE(changed.load_file("a.tga", demo.get()));
    EXPECT_EQ(decodes(), 2u);
    ASSERT_EQ(loadItem(changedLoaded, saveItem(changed)), 0);
    EXPECT_EQ(decodes(), 2u);
    EXPECT_EQ(changed.get_pixels()[0], 10);
    EXPECT_EQ(changedLoaded.get_pixels()[0], 10);

    // The same bytes as a gray picture are a decode of their own.
    GrayRamImageC gray;
    // The same bytes in another pixel format count as a separate entry, so the gray import decodes
    // a third time.
    ASSERT_TRUE(gray.load_file("a.tga", demo.get()));
    EXPECT_EQ(decodes(), 3u);
    EXPECT_EQ(gray.picture()->format(), GRAY8);

    // Bytes that do not decode are not kept: each load fails with its message.
    for (int i = 0; i < 2; ++i) {
        imported.set_name("a.bmp");
        ImageImportC broken;
        // Failed decodes leave no entry behind, so each pass fails afresh and reports its own
        // single message.
        EXPECT_EQ(loadItem(broken, saveItem(imported)), 5);
        EXPECT_EQ(g_loadMessages.size(), 1u);
    }
    imported.set_name("a.tga");

    // A sweep marks; the next forgets what nobody asked for in between (the first
    // colour, no longer in any version of the document).
    DecodeCache::sweep();
    ASSERT_EQ(loadItem(changedLoaded, saveItem(changed)), 0);
    DecodeCache::sweep();
    EXPECT_EQ(DecodeCache::counts().entries, 1u);
    const uint64_t before = decodes();
    ImageImportC again;
    ASSERT_EQ(loadItem(again, document), 0);
    EXPECT_EQ(decodes(), before + 1);
    EXPECT_EQ(again.get_pixels()[0], 200);
}

TEST(ImageDescriptors, NamesExtensionsAndDrivers) {
    PluginClass::ClassDescC* descs[] = {&ImageImportC::descriptor(), &RgbaImageC::descriptor(),
                                        &GrayRamImageC::descriptor()};
    const char* names[] = {"Image", "RGB+A image", "Gray RAM image"};
    const char* descriptions[] = {"Importer for images (Aug  7 2003)", "Importer for RGB+A images (Aug  7 2003)",
                                  "Importer for grayscale RAM images (Aug  7 2003)"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(descs[i]->get_name(), names[i]);
        EXPECT_STREQ(descs[i]->description(), descriptions[i]);
        EXPECT_EQ(descs[i]->class_kind(), 2);
        // Indices run 0 to 4; asking for index 5 gives nullptr, not an error.
        ASSERT_EQ(descs[i]->extension_count(), 5);
        EXPECT_STREQ(descs[i]->extension_at(1), "jpeg");
        EXPECT_STREQ(descs[i]->extension_at(4), "tga");
        EXPECT_EQ(descs[i]->extension_at(5), nullptr);
        // The first two descriptors need one driver each, the gray RAM importer none.
        EXPECT_EQ(descs[i]->needed_driver_count(), i == 2 ? 0 : 1);
    }
    EXPECT_EQ(ImageImportC::descriptor().class_ident(), ClassIdentC(0xF8169D22, 0x6BD24F9F));
    EXPECT_EQ(RgbaImageC::descriptor().family_ident(), FamilyIdentC(0, 0x2000001));
    EXPECT_STREQ(ImageImportC::descriptor().help_page(), "res://image_import_help.html");
}
