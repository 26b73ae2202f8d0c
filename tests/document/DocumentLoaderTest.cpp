/*
 * Checks DocumentLoaderC against documents written chunk by chunk with DocBuilder: how file
 * entries are numbered and how handle numbers are patched, device chunk placement and the default
 * device, unknown classes, failures to open, truncation, a round trip through DocumentSaverC, and
 * load_document_memory's LoadedDocument. The fixture registers the GL device class and LinkItemC
 * with a factory, and target() points the loader at fixture-owned roots while collecting progress
 * values and message boxes. A loader is built per load; results are read from the roots, boxes,
 * messages and failure() afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demosystem/ChunkReaderC.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/DeviceIfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/ImportedItemC.h"
#include "demosystem/StaticClassDescC.h"
#include "document/DocumentLoaderC.h"
#include "document/DocumentSaverC.h"
#include "document/LoadedDocument.h"
#include "gldevice/GLDeviceDescC.h"
#include "helpers/TempDir.h"
#include "model/ChunkFields.h"
#include "model/DemoSceneC.h"

namespace {

// An imported item whose load reads one chunk holding a file-handle number and asks
// the reader to patch its field, as file parameters and keys do.
class LinkItemC : public ImportedItemC {
public:
    explicit LinkItemC(EditableObjC* master = nullptr) : ImportedItemC(master) {}
    BaseObjC* create() override { return new LinkItemC(); }
    EditableObjC* create_restore_copy(EditableObjC* master) override { return new LinkItemC(master); }
    // Writes one chunk 0x1000, version 1, holding the handle number; DocBuilder::link_item writes
    // the same chunk by hand.
    int save(ChunkWriterC* w) override {
        w->start_chunk(0x1000, 1);
        write_int32(w, link_number);
        return w->finish_chunk();
    }
    // Steps through the child chunks until kChunkEnd; any other error from enter_chunk is returned
    // as is. Only a 0x1000 chunk whose number reads cleanly and is not negative asks for a patch,
    // so -1 leaves link null. Every chunk is left whether or not it was used.
    int load(ChunkReaderC* r) override {
        for (;;) {
            int e = r->enter_chunk();
            if (e == kChunkEnd) return 0;
            if (e != kChunkOk) return e;
            if (r->chunk_ident() == 0x1000 && read_int32(r, link_number) == 0 && link_number >= 0)
                r->add_ref_fixup(&link, link_number);
            r->leave_chunk();
        }
    }
    const char* get_name() override { return name.c_str(); }
    void set_name(const char* text) override { name = text ? text : ""; }
    FamilyIdentC get_family() override { return family::kImportable; }
    // Matches the ident in kLinkInfo and DocBuilder::link_item's default, so the factory can make
    // this class from an entry.
    ClassIdentC get_class_ident() override { return ClassIdentC(0x11, 0x22); }
    const char* get_class_name() override { return "Link item"; }

    std::string name;
    int32_t link_number = -1;
    FileRefC* link = nullptr;
};

BaseObjC* make_link_item() { return new LinkItemC(); }
// Factory function, importer kind, class ident (0x11, 0x22), family (0, 0x2000000) and class name;
// the item tests compare the same family.
const PluginClass::ClassInfo kLinkInfo = {
    make_link_item, PluginClass::kKindImporter, {0x11, 0x22}, {0, 0x2000000}, "Link item", "", "", "", "", "",
    nullptr,        nullptr,                    0};
PluginClass::StaticClassDescC g_link_desc(kLinkInfo);

// Writes document chunks by hand, so that each case can be exactly what it tests.
class DocBuilder {
public:
    // Starts a memory document with the document signature; chunks are added by the calls below.
    DocBuilder() { writer.open_memory(kDocumentSignature, kDocumentSignatureLength); }

    // A folder entry: flags 1, the parent's entry number (-1 for none) and the name, with no class
    // or item chunk.
    DocBuilder& folder(const char* name, int32_t parent = -1) {
        writer.start_chunk(kDocFileEntry, kDocEntryVersionFolders);
        write_uint32(&writer, 1);
        write_int32(&writer, parent);
        writer.write_text(name);
        writer.finish_chunk();
        return *this;
    }
    // A link item pointing at `link` (-1 for none), in an entry of the given version.
    DocBuilder& link_item(const char* name, int32_t link, int32_t parent = -1,
                          uint32_t version = kDocEntryVersionFolders, ClassIdentC ident = ClassIdentC(0x11, 0x22)) {
        // The plain version writes no flags or parent, which is how entry "c" in the numbering
        // test is stored.
        writer.start_chunk(kDocFileEntry, version);
        if (version != kDocEntryVersionPlain) {
            // Flags 0 mark an item rather than a folder.
            write_uint32(&writer, 0);
            write_int32(&writer, parent);
        }
        // Class ident words, then the name, then the nested link chunk, which is closed before its
        // entry chunk.
        write_uint32(&writer, ident.first);
        write_uint32(&writer, ident.second);
        writer.write_text(name);
        writer.start_chunk(0x1000, 1);
        write_int32(&writer, link);
        writer.finish_chunk();
        writer.finish_chunk();
        return *this;
    }
    // A DemoSceneC with only its length set, saved inside a scene chunk.
    DocBuilder& scene(int32_t length) {
        DemoSceneC s;
        s.set_length(length);
        writer.start_chunk(kDocScene, kDocMaxVersion);
        s.save(&writer);
        writer.finish_chunk();
        return *this;
    }
    DocBuilder& music(const char* name) {
        writer.start_chunk(kDocMusic, kDocMaxVersion);
        writer.write_text(name);
        writer.finish_chunk();
        return *this;
    }
    // The default ident (0, 0x2710) is the one the tests expect of the registered GL device; other
    // idents test classes the factory lacks.
    DocBuilder& device(ClassIdentC ident = ClassIdentC(0, 0x2710), const char* name = "OpenGL Device Driver") {
        writer.start_chunk(kDocDevice, kDocMaxVersion);
        write_uint32(&writer, ident.first);
        write_uint32(&writer, ident.second);
        writer.write_text(name);
        writer.finish_chunk();
        return *this;
    }
    // Closes the writer only on the first call, so calling bytes() twice in one expression (for
    // data and size) is safe and both calls see the same finished buffer.
    const std::vector<uint8_t>& bytes() {
        if (writer.is_open()) writer.close();
        return writer.memory();
    }

    ChunkWriterC writer;
};

class DocumentLoaderTest : public ::testing::Test {
protected:
    // Both classes are registered with the fixture's factory.
    void SetUp() override {
        factory.register_class(&gldevice_desc());
        factory.register_class(&g_link_desc);
    }
    void TearDown() override {
        devices.reset();
        file_list.reset();
        scene.reset();
    }

    static PluginClass::ClassDescC& gldevice_desc() { return GLDeviceDescC::instance(); }

    // Built fresh on each call from the roots held at that moment, so a test that replaces a root
    // must call target() again. Progress values and boxes go into the fixture's vectors instead of
    // any display.
    DocumentLoaderC::Target target() {
        DocumentLoaderC::Target t;
        t.factory = &factory;
        t.file_list = file_list.get();
        t.scene = scene.get();
        t.devices = devices.get();
        t.music_name = &music;
        t.progress = [this](float f) { progress.push_back(f); };
        t.boxes = [this](const LoadBox& b) { boxes.push_back(b); };
        return t;
    }

    // Messages are copied before the loader goes out of scope at the end of this call.
    int load(DocBuilder& doc) {
        DocumentLoaderC loader(target());
        int r = loader.load_document(doc.bytes().data(), uint32_t(doc.bytes().size()));
        messages = loader.messages();
        return r;
    }

    // Valid only for entries that hold a LinkItemC; folder entries have no item.
    LinkItemC* item_at(int index) { return static_cast<LinkItemC*>(file_list->get_file(index)->get_item()); }

    ClassFactoryC factory;
    // Roots that are EditableObjC objects are freed with release rather than delete.
    struct Releaser {
        void operator()(EditableObjC* o) const { o->release(); }
    };
    std::unique_ptr<FileRefListC, Releaser> file_list{new FileRefListC()};
    std::unique_ptr<DemoSceneC, Releaser> scene{new DemoSceneC()};
    std::unique_ptr<DeviceSetC> devices{new DeviceSetC()};
    std::string music;
    std::vector<float> progress;
    std::vector<LoadBox> boxes;
    std::vector<std::string> messages;
};

}  // namespace

TEST_F(DocumentLoaderTest, DeviceChunkFirstOrLastLoadsTheSame) {
    for (bool device_first : {true, false}) {
        // Each pass registers the classes again and starts from fresh roots, so the second pass
        // sees nothing left by the first.
        SetUp();
        file_list.reset(new FileRefListC());
        scene.reset(new DemoSceneC());
        devices.reset(new DeviceSetC());
        DocBuilder doc;
        if (device_first) doc.device();
        doc.scene(4096).music("music/chime.ogg");
        if (!device_first) doc.device();
        EXPECT_EQ(load(doc), 0) << (device_first ? "device first" : "device last");
        EXPECT_EQ(scene->get_length(), 4096);
        EXPECT_EQ(music, "music/chime.ogg");
        ASSERT_EQ(devices->get_device_count(), 1);
        EXPECT_EQ(devices->get_device(0)->class_ident(), ClassIdentC(0, 0x2710));
        EXPECT_TRUE(boxes.empty());
        // The first progress value is 0, reported before the document is read.
        EXPECT_FLOAT_EQ(progress.front(), 0.0f);
    }
}

TEST_F(DocumentLoaderTest, EntriesAreNumberedInFileOrderAndPatchesFindThem) {
    DocBuilder doc;
    // Numbers follow the order of entries in the file: the folder is 0, and the entry whose
    // version is above kDocMaxVersion is skipped without taking a number, so "c" becomes 3 and its
    // link 0 is the folder.
    doc.folder("textures")
        .link_item("a", 2, 0)  // number 1, points at number 2
        .link_item("b", 1, 0)  // number 2, points at number 1
        .link_item("skipped", 1, -1, kDocMaxVersion + 1)
        .link_item("c", 0, -1, kDocEntryVersionPlain)  // number 3: the higher version took no number
        .scene(100)
        .device();
    ASSERT_EQ(load(doc), 0);
    ASSERT_EQ(file_list->get_file_count(), 4);
    FileRefC* folder = file_list->get_file(0);
    // Flags 1 as written by DocBuilder::folder, and a folder holds no item.
    EXPECT_EQ(folder->get_flags(), 1u);
    EXPECT_STREQ(folder->get_name(), "textures");
    EXPECT_EQ(folder->get_item(), nullptr);
    EXPECT_EQ(item_at(1)->link, file_list->get_file(2));
    EXPECT_EQ(item_at(2)->link, file_list->get_file(1));
    EXPECT_EQ(item_at(3)->link, folder);
    EXPECT_EQ(item_at(3)->name, "");  // the entry's name is only for messages
    // Parent numbers are kept as stored entry numbers; the plain entry had none, so it reads -1.
    EXPECT_EQ(file_list->get_file(1)->get_parent_number(), 0);
    EXPECT_EQ(file_list->get_file(3)->get_parent_number(), -1);
    EXPECT_TRUE(messages.empty());
}

// Number 7 is past the one entry in the table: link stays null and a message is recorded, but the
// load still returns 0 and shows no box.
TEST_F(DocumentLoaderTest, PatchOutsideTheTableIsReportedButLoads) {
    DocBuilder doc;
    doc.link_item("a", 7).scene(10).device();
    EXPECT_EQ(load(doc), 0);
    EXPECT_EQ(item_at(0)->link, nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"Load Doc: FileHandle patching failed."});
    EXPECT_TRUE(boxes.empty());
}

// With no device chunk the loader still makes the default device, so the count is 1, yet the load
// returns 3 with two boxes.
TEST_F(DocumentLoaderTest, WithoutADeviceChunkTheDefaultIsMadeButTheLoadFails) {
    DocBuilder doc;
    doc.scene(10);
    EXPECT_EQ(load(doc), 3);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Load Error");
    EXPECT_EQ(boxes[0].text, "No default device driver.");
    EXPECT_EQ(boxes[1].text, "Loading file failed.\n\n");
    EXPECT_EQ(devices->get_device_count(), 1);

    // Without even the default class the message says so.
    ClassFactoryC empty;
    // A copy of the target that differs only in its factory, which knows no classes, so not even
    // the default device can be made and the second box names that error.
    DocumentLoaderC::Target t = target();
    t.factory = &empty;
    devices.reset(new DeviceSetC());
    t.devices = devices.get();
    boxes.clear();
    DocBuilder again;
    again.scene(10);
    DocumentLoaderC loader(t);
    EXPECT_EQ(loader.load_document(again.bytes().data(), uint32_t(again.bytes().size())), 3);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text,
              "Loading file failed.\n\nFollowing error occured:\nLoad Doc: Could not initialise graphics device.\n");
}

// A class the factory cannot make stops the load with 5 and one box naming the class and its ident
// in hex; the texts are compared as they stand.
TEST_F(DocumentLoaderTest, UnknownClassesStopTheLoadWithTheMissingLibraryMessages) {
    struct Case {
        bool item;
        const char* expected;
    } cases[] = {
        {true,
         "Loading file failed.\n\nFollowing error occured:\n- Load File: Importable pic.jpg (0xf8169d22, 0x6bd24f9f) "
         "cannot be created. Propably missing DLL.\n"},
        {false,
         "Loading file failed.\n\nFollowing error occured:\n- Device driver: Device driver Vector Plotter "
         "(0x00000000, 0x00002799) cannot be created. Propably missing DLL.\n"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        file_list.reset(new FileRefListC());
        devices.reset(new DeviceSetC());
        DocBuilder doc;
        if (c.item)
            doc.link_item("pic.jpg", -1, -1, kDocEntryVersionFolders, ClassIdentC(0xF8169D22, 0x6BD24F9F));
        else
            doc.device(ClassIdentC(0, 0x2799), "Vector Plotter");
        // The scene and a good device come after the bad chunk, so the unchanged scene length
        // shows parsing stopped there.
        doc.scene(10).device();
        EXPECT_EQ(load(doc), 5);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Load Error");
        EXPECT_EQ(boxes[0].text, c.expected);
        EXPECT_EQ(scene->get_length(), DemoSceneC().get_length());  // parsing stopped before the scene
    }
}

// The GL device's ident is known to the factory but is not of an item family, so the entry is
// refused with 5 and no entry is kept.
TEST_F(DocumentLoaderTest, AClassOfTheWrongFamilyIsNotUsedAsAnItem) {
    DocBuilder doc;
    doc.link_item("not an item", -1, -1, kDocEntryVersionFolders, ClassIdentC(0, 0x2710)).scene(1).device();
    EXPECT_EQ(load(doc), 5);
    EXPECT_EQ(file_list->get_file_count(), 0);
}

TEST_F(DocumentLoaderTest, OpenFailuresAndEmptyBlocks) {
    DocumentLoaderC loader(target());
    // A null block or a zero size returns 3 without showing any box.
    EXPECT_EQ(loader.load_document(nullptr, 10), 3);
    uint8_t byte = 0;
    EXPECT_EQ(loader.load_document(&byte, 0), 3);
    EXPECT_TRUE(boxes.empty());

    std::string wrong = "NOT A DOCUMENT AT ALL";
    // A block that does not start with the signature returns 6 and shows "File is in wrong
    // format."
    EXPECT_EQ(loader.load_document(wrong.data(), uint32_t(wrong.size())), 6);
    testing_helpers::TempDir dir;
    // The file does not exist in the empty temporary folder, so the load returns 3 with a second
    // box.
    EXPECT_EQ(loader.load_document_file(dir.file("demo.dmo").c_str()), 3);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "File is in wrong format.");
    EXPECT_EQ(boxes[1].text, "Cannot open file for input.");
    EXPECT_EQ(boxes[1].caption, "Load Error");
}

TEST_F(DocumentLoaderTest, ATruncatedDocumentFailsWithAReadError) {
    DocBuilder doc;
    doc.link_item("a", -1).scene(50).device();
    std::vector<uint8_t> bytes = doc.bytes();
    // Cuts every 7 bytes from just past the signature; every cut must fail. The roots are replaced
    // each time because a cut load may have filled them partly.
    for (size_t cut = kDocumentSignatureLength + 1; cut < bytes.size(); cut += 7) {
        file_list.reset(new FileRefListC());
        devices.reset(new DeviceSetC());
        scene.reset(new DemoSceneC());
        DocumentLoaderC loader(target());
        int r = loader.load_document(bytes.data(), uint32_t(cut));
        EXPECT_NE(r, 0) << "cut at " << cut;
    }

    // Where the reader can tell, the load says why it failed: the last chunk (the
    // device, 42 bytes) cut short runs past the end by what was cut, at its own
    // offset. The box keeps its text; the reason is for the caller to show beside it.
    const size_t device_at = bytes.size() - 42;
    for (size_t cut : {size_t(5), size_t(30)}) {
        SCOPED_TRACE(cut);
        const std::string reason = "the chunk at offset " + std::to_string(device_at) + " (size 42) runs " +
                                   std::to_string(cut) + " bytes past the end of the document";
        file_list.reset(new FileRefListC());
        devices.reset(new DeviceSetC());
        scene.reset(new DemoSceneC());
        boxes.clear();
        DocumentLoaderC loader(target());
        // The box text stays generic; the reason comes only from failure(), and LoadedDocument
        // reports the same reason.
        EXPECT_EQ(loader.load_document(bytes.data(), uint32_t(bytes.size() - cut)), 5);
        EXPECT_EQ(loader.failure(), reason);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Loading file failed.\n\n");
        const LoadedDocument loaded = load_document_memory(factory, bytes.data(), bytes.size() - cut);
        EXPECT_EQ(loaded.failure(), reason);
    }
    file_list.reset(new FileRefListC());
    devices.reset(new DeviceSetC());
    scene.reset(new DemoSceneC());
    DocumentLoaderC loader(target());
    // The whole document loads with 0 and leaves failure() empty.
    EXPECT_EQ(loader.load_document(bytes.data(), uint32_t(bytes.size())), 0);
    EXPECT_EQ(loader.failure(), "");
}

TEST_F(DocumentLoaderTest, SavedRootsLoadBackEqual) {
    DocBuilder doc;
    // Entry "x" (number 1) sits in folder 0 and links to it; "y" (number 2) links to "x".
    doc.folder("sub").link_item("x", 0, 0).link_item("y", 1).scene(777).music("song.ogg").device();
    ASSERT_EQ(load(doc), 0);

    // The saver writes what the loader read; loading that gives the same roots.
    testing_helpers::TempDir dir;
    std::string path = dir.file("again.dmo");
    DocumentSaverC::Source source{file_list.get(), scene.get(), devices.get(), music};
    ASSERT_EQ(DocumentSaverC::save_file(path.c_str(), source), 0);

    // The first load's list is kept alive so its entries can be compared with the reloaded ones.
    auto first_list = std::move(file_list);
    file_list.reset(new FileRefListC());
    scene.reset(new DemoSceneC());
    devices.reset(new DeviceSetC());
    music.clear();
    progress.clear();
    DocumentLoaderC loader(target());
    // This time the file loader is used, which is what reports progress through the document.
    ASSERT_EQ(loader.load_document_file(path.c_str()), 0);
    ASSERT_EQ(file_list->get_file_count(), first_list->get_file_count());
    for (int i = 0; i < file_list->get_file_count(); ++i) {
        FileRefC* a = first_list->get_file(i);
        FileRefC* b = file_list->get_file(i);
        EXPECT_EQ(a->get_flags(), b->get_flags());
        EXPECT_STREQ(a->get_name(), b->get_name());
        EXPECT_EQ(a->get_parent_number(), b->get_parent_number());
    }
    // After the round trip the patched links still point at the same entry numbers.
    EXPECT_EQ(item_at(1)->link, file_list->get_file(0));
    EXPECT_EQ(item_at(2)->link, file_list->get_file(1));
    EXPECT_EQ(scene->get_length(), 777);
    EXPECT_EQ(music, "song.ogg");
    EXPECT_EQ(devices->get_device_count(), 1);
    // The file reader reports its progress through the document, ending at the end.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
}

// The one call that tools, tests and fuzz targets share: its own roots, the boxes
// collected instead of shown, and a failed load's objects freed with the document
// (the sanitizer build's leak check sees any that are not).
TEST_F(DocumentLoaderTest, LoadedDocumentOwnsItsRootsAndCollectsTheBoxes) {
    DocBuilder good;
    good.folder("textures").link_item("a", 0).scene(4096).music("music/chime.ogg").device();
    // The LoadedDocument owns its own roots and boxes; the fixture's roots and sinks are not used.
    LoadedDocument doc = load_document_memory(factory, good.bytes().data(), good.bytes().size());
    EXPECT_TRUE(doc.loaded());
    EXPECT_EQ(doc.scene().get_length(), 4096);
    EXPECT_EQ(doc.music(), "music/chime.ogg");
    EXPECT_EQ(doc.files().get_file_count(), 2);
    EXPECT_EQ(doc.devices().get_device_count(), 1);
    EXPECT_TRUE(doc.boxes().empty());

    DocBuilder failing;
    failing.link_item("a", 0).scene(10);  // no device: the default is made, the load fails
    // Assigning replaces the earlier document; the failed load keeps the file entry and default
    // device it made, freed with the document.
    doc = load_document_memory(factory, failing.bytes().data(), failing.bytes().size());
    EXPECT_EQ(doc.result(), 3);
    EXPECT_EQ(doc.files().get_file_count(), 1);
    EXPECT_EQ(doc.devices().get_device_count(), 1);
    ASSERT_EQ(doc.boxes().size(), 2u);
    EXPECT_EQ(doc.boxes()[0].caption, "Load Error");
    EXPECT_EQ(doc.boxes()[0].text, "No default device driver.");

    // A size one past what a 32-bit length can hold is refused with 3.
    EXPECT_EQ(load_document_memory(factory, good.bytes().data(), size_t(UINT32_MAX) + 1).result(), 3);
    // A null path is refused with 3.
    EXPECT_EQ(load_document_file(factory, nullptr).result(), 3);
    EXPECT_TRUE(boxes.empty());  // none reached the fixture's own sink
}
