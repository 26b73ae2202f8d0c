#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include "../image/PictureEncoders.h"
#include "ToolRun.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefListC.h"
#include "gldevice/GLDeviceC.h"
#include "image/Bitmap.h"
#include "image/BitmapCodec.h"
#include "effects/ZoomImagesC.h"
#include "image/ImageImportC.h"
#include "model/DemoSceneC.h"
#include "document/DocumentSaverC.h"
#include "support/MemoryInputStream.h"
#include "support/MemoryOutputStream.h"

using testing_helpers::TempDir;
using namespace vexcode;

namespace {

// A w x h TGA of the format whose bytes count up.
std::string tgaBytes(int w, int h, int format) {
    Bitmap b;
    b.create(w, h, format, 1);
    for (int i = 0; i < w * h * b.bytesPerPixel(); ++i) b.pixels()[i] = uint8_t(i * 3 + 1);
    MemoryOutputStream out;
    EXPECT_TRUE(codecForId(kCodecTga)->write(b, out));
    return std::string(reinterpret_cast<const char*>(out.data()), size_t(out.length()));
}

std::unique_ptr<Bitmap> readBack(const std::string& path) {
    std::string bytes = testing_helpers::read_file(path);
    auto b = std::make_unique<Bitmap>();
    MemoryInputStream in(bytes.data(), int32_t(bytes.size()));
    if (!readBitmapWithCodec(*b, in, codecIdForFileName(path.c_str()))) return nullptr;
    return b;
}

nlohmann::ordered_json parsed(const std::string& text) {
    nlohmann::ordered_json v = nlohmann::ordered_json::parse(text, nullptr, false);
    EXPECT_FALSE(v.is_discarded()) << "not JSON:\n" << text;
    return v;
}

std::vector<std::string> keys_of(const nlohmann::ordered_json& o) {
    std::vector<std::string> keys;
    for (const auto& item : o.items()) keys.push_back(item.key());
    return keys;
}

}  // namespace

TEST(ImageCommand, InfoReportsEveryFileAndTheCodecsMessages) {
    TempDir dir;
    const std::string good = dir.write("good.tga", tgaBytes(5, 3, BGRA32));
    const std::string cut = dir.write("cut.tga", tgaBytes(5, 3, BGR24).substr(0, 30));
    const std::string mapped = dir.write("mapped.tga", tgaBytes(2, 2, GRAY8));

    ToolRun r = velkaram(dir, "image info " + shell_quoted(good) + " " + shell_quoted(cut) + " " + shell_quoted(mapped));
    EXPECT_EQ(r.exit_code, 1) << "one file could not be read";
    EXPECT_NE(r.out.find("good.tga: TGA, 5 x 3, BGRA32 (32 bits per pixel), alpha\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mapped.tga: TGA, 2 x 2, INDEXED8 (8 bits per pixel), palette\n"), std::string::npos);
    EXPECT_NE(r.err.find("cut.tga: TGA: Stream read error!"), std::string::npos) << r.err;

    r = velkaram(dir, "image info --json " + shell_quoted(good) + " " + shell_quoted(dir.file("none.png")));
    EXPECT_EQ(r.exit_code, 1);
    nlohmann::ordered_json v = parsed(r.out);
    EXPECT_EQ(v["format_version"], 1);
    const nlohmann::ordered_json& a = v["files"][0];
    EXPECT_EQ(keys_of(a), (std::vector<std::string>{"path", "ok", "codec", "file_size", "width", "height", "pixel_format",
                                                  "bits_per_pixel", "palette", "alpha"}));
    EXPECT_EQ(a["codec"], "TGA");
    EXPECT_EQ(a["width"], 5);
    EXPECT_EQ(a["file_size"], 18 + 5 * 3 * 4);
    EXPECT_TRUE(a["alpha"].get<bool>());
    const nlohmann::ordered_json& b = v["files"][1];
    EXPECT_FALSE(b["ok"].get<bool>());
    EXPECT_EQ(b["codec"], "PNG");
    EXPECT_FALSE(b["error"].get<std::string>().empty());

    r = velkaram(dir, "image info " + shell_quoted(good));
    EXPECT_EQ(r.exit_code, 0);
}

TEST(ImageCommand, ConvertWritesThroughTheCodecsOrNothing) {
    TempDir dir;
    const std::string in = dir.write("in.tga", tgaBytes(6, 4, BGR24));
    const std::string out = dir.file("out.pcx");
    ToolRun r = velkaram(dir, "image convert " + shell_quoted(in) + " " + shell_quoted(out));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::unique_ptr<Bitmap> source = readBack(in), converted = readBack(out);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->format(), RGB24);
    source->convert(RGB24, 1);
    EXPECT_EQ(std::memcmp(converted->pixels(), source->pixels(), 6 * 4 * 3), 0);

    const std::string gray = dir.file("gray.tga");
    r = velkaram(dir, "image convert " + shell_quoted(out) + " " + shell_quoted(gray) + " --format gray8");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::unique_ptr<Bitmap> g = readBack(gray);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->format(), INDEXED8) << "TGA keeps gray as its ramp palette";
    EXPECT_EQ(g->palette()[3 * 200], 200);

    // Usage errors and unreadable input; OUT stays unwritten.
    const std::string never = dir.file("never.tga");
    EXPECT_EQ(velkaram(dir, "image convert " + shell_quoted(in) + " " + shell_quoted(dir.file("x.png"))).exit_code, 2);
    EXPECT_EQ(velkaram(dir, "image convert " + shell_quoted(in) + " " + shell_quoted(never) + " --format RGB16").exit_code, 2);
    EXPECT_EQ(velkaram(dir, "image convert " + shell_quoted(in)).exit_code, 2);
    EXPECT_EQ(velkaram(dir, "image").exit_code, 2);
    EXPECT_EQ(velkaram(dir, "image resize a b").exit_code, 2);
    const std::string bad = dir.write("bad.tga", std::string(20, '\x07'));
    r = velkaram(dir, "image convert " + shell_quoted(bad) + " " + shell_quoted(never));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Bad data type!"), std::string::npos) << r.err;
    EXPECT_TRUE(testing_helpers::read_file(never).empty());

    r = velkaram(dir, "image --help");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("velkaram image convert IN OUT"), std::string::npos);
    EXPECT_NE(velkaram(dir, "--help").out.find("  image "), std::string::npos);
}

// inspect shows an image item's picture and the texture the player will make of it.
TEST(ImageCommand, InspectShowsPictureAndTextureSize) {
    TempDir dir;
    dir.write("pic.tga", tgaBytes(100, 60, BGR24));
    auto* item = new ImageImportC();
    DemoInterfaceC importer(nullptr, nullptr, nullptr, nullptr);
    importer.set_document_folder(dir.path().c_str());
    ASSERT_TRUE(item->load_file("pic.tga", &importer));
    FileRefListC files;
    files.add_file(item, 0);
    DemoSceneC scene;
    scene.set_length(100);
    DeviceSetC devices;
    devices.add_device(new GLDeviceC());
    const std::string doc = dir.file("demo.dmo");
    DocumentSaverC::Source source{&files, &scene, &devices, ""};
    ASSERT_EQ(DocumentSaverC::save_file(doc.c_str(), source), 0);

    ToolRun r = velkaram(dir, "inspect --json " + shell_quoted(doc));
    nlohmann::ordered_json v = parsed(r.out);
    const nlohmann::ordered_json& image = v["files"][0]["item"]["image"];
    EXPECT_EQ(image["width"], 100);
    EXPECT_EQ(image["height"], 60);
    EXPECT_EQ(image["format"], "RGBA32");
    EXPECT_EQ(image["texture"][0], 128);
    EXPECT_EQ(image["texture"][1], 64);

    r = velkaram(dir, "inspect " + shell_quoted(doc));
    EXPECT_NE(r.out.find("#0 picture 100 x 60 RGBA32, texture 128 x 64"), std::string::npos) << r.out;
}

// inspect shows a zoom item's sequence from the document alone: the files it was
// imported from are gone.
TEST(ImageCommand, InspectShowsAZoomSequenceWithoutItsFiles) {
    TempDir dir;
    const pictures::Bytes jpeg = pictures::encodeJpeg(24, 16, 1, pictures::Bytes(24 * 16, 90));
    for (const char* name : {"zoom8.jpg", "zoom9.jpg", "zoom10.jpg"})
        dir.write(name, std::string(jpeg.begin(), jpeg.end()));
    auto* item = new ZoomImagesC();
    DemoInterfaceC importer(nullptr, nullptr, nullptr, nullptr);
    importer.set_document_folder(dir.path().c_str());
    ASSERT_TRUE(item->load_file(dir.file("zoom8.jpg").c_str(), &importer));
    FileRefListC files;
    files.add_file(item, 0);
    DemoSceneC scene;
    scene.set_length(100);
    DeviceSetC devices;
    devices.add_device(new GLDeviceC());
    const std::string doc = dir.file("demo.dmo");
    DocumentSaverC::Source source{&files, &scene, &devices, ""};
    ASSERT_EQ(DocumentSaverC::save_file(doc.c_str(), source), 0);
    for (const char* name : {"zoom8.jpg", "zoom9.jpg", "zoom10.jpg"}) std::remove(dir.file(name).c_str());

    ToolRun r = velkaram(dir, "inspect --json " + shell_quoted(doc));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    nlohmann::ordered_json v = parsed(r.out);
    const nlohmann::ordered_json& item_json = v["files"][0]["item"];
    EXPECT_EQ(item_json["class_name"], "Image-zoom");
    EXPECT_EQ(item_json["name"], "zoom8.jpg");
    EXPECT_EQ(item_json["info"], "3 images (24 x 16)");
    EXPECT_TRUE(item_json["image"].is_null());
    const nlohmann::ordered_json& zoom = item_json["zoom"];
    EXPECT_EQ(keys_of(zoom), (std::vector<std::string>{"pictures", "width", "height", "names"}));
    EXPECT_EQ(zoom["pictures"], 3);
    EXPECT_EQ(zoom["width"], 24);
    EXPECT_EQ(zoom["height"], 16);
    EXPECT_EQ(zoom["names"], nlohmann::ordered_json({"zoom8.jpg", "zoom9.jpg", "zoom10.jpg"}));

    r = velkaram(dir, "inspect " + shell_quoted(doc));
    EXPECT_NE(r.out.find("#0 zoom 3 pictures 24 x 16: \"zoom8.jpg\", \"zoom9.jpg\", \"zoom10.jpg\"\n"),
              std::string::npos)
        << r.out;
}
