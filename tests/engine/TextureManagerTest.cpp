/*
 * Tests the texture manager's table of pictures against a fake document interface that records
 * each import and image items that record each evaluate and bind. Loads share an entry by name
 * ignoring case and by flags, and also by an alpha picture or a pending slot, which one load uses
 * up; a failed import gives handle 0. Binding evaluates the entry's own item at the frame time,
 * unless a "Textures" group holds a file in the entry's slot, which is bound instead. The table is
 * saved to a memory chunk and read back, with file handles returned through the reader's fix-ups,
 * and the pending slot and alpha map belong to each thread.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "demosystem/ChunkWriterC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/ImageItemC.h"
#include "demosystem/MemChunkReaderC.h"
#include "engine/TextureManager.h"
#include "image/PendingAlphaMap.h"
#include "model/FileParamC.h"
#include "model/ParamGroupC.h"

using vexcode::TextureManager;

namespace {

// An image item that records what the manager asks of it.
class RecordingImageC : public ImageItemC {
public:
    // Stands in for an imported picture: evaluate records each time it is given and bind_texture
    // each flag word, so tests can see which item was bound, when and how.
    explicit RecordingImageC(std::string name) : name_(std::move(name)) {}
    BaseObjC* create() override { return new RecordingImageC(""); }
    // A restore copy keeps the name, while a fresh create starts with an empty one.
    EditableObjC* create_restore_copy(EditableObjC*) override { return new RecordingImageC(name_); }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }
    const char* get_name() override { return name_.c_str(); }
    void set_name(const char*) override {}
    ClassIdentC get_class_ident() override { return ClassIdentC(0, 0x99); }
    const char* get_class_name() override { return "Recording image"; }
    void evaluate(int32_t time) override { evaluated.push_back(time); }
    void bind_texture(DeviceIfaceC*, uint32_t flags) override { binds.push_back(flags); }

    std::string name_;
    std::vector<int32_t> evaluated;
    std::vector<uint32_t> binds;
};

// Imports every file except "missing.png" as a recording image, noting the filters.
class FakeInterfaceC : public DemoInterfaceC {
public:
    explicit FakeInterfaceC(FileRefListC* files) : DemoInterfaceC(nullptr, nullptr, files, nullptr), files_(files) {}
    // Each call is recorded with the alpha-map name pending at that moment. "missing.png" fails
    // with null, and every other path becomes a new file in the list.
    FileRefC* import_file(const char* path, const FamilyIdentC& family, const ClassIdentC& class_filter) override {
        imports.push_back({path, family, class_filter, vexcode::pending_alpha_map()});
        if (std::string(path) == "missing.png") return nullptr;
        return files_->add_file(new RecordingImageC(path), 0);
    }
    struct Import {
        std::string path;
        FamilyIdentC family;
        ClassIdentC class_filter;
        std::string alpha_map;  // the pending alpha map while the import ran
    };
    std::vector<Import> imports;
    FileRefListC* files_;
};

// The cast holds because every item imported through FakeInterfaceC is a RecordingImageC.
RecordingImageC* item_of(TextureManager& m, int32_t handle) { return static_cast<RecordingImageC*>(m.image(handle)); }

}  // namespace

TEST(TextureManager, LoadsEachPictureOncePerFlagsAndSlot) {
    FileRefListC files;
    FakeInterfaceC iface(&files);
    TextureManager m(&iface);
    // Handles start at 1, and 0 means the import failed. Loads share an entry when the names match
    // ignoring case and the flags match, and other flags make a new entry.
    EXPECT_EQ(m.load("Wood.png", TextureManager::kColorTexture), 1);
    EXPECT_EQ(m.load("WOOD.PNG", TextureManager::kColorTexture), 1);  // names compare without case
    EXPECT_EQ(m.load("wood.png", TextureManager::kDisplacementImage), 2);
    TextureManager::setPendingSlot(3);
    EXPECT_EQ(m.load("wood.png", TextureManager::kColorTexture), 3);  // a slot makes its own entry
    EXPECT_EQ(TextureManager::pendingSlot(), -1);                      // and is used once
    TextureManager::setPendingSlot(3);
    EXPECT_EQ(m.load("wood.png", TextureManager::kColorTexture), 3);
    TextureManager::setPendingSlot(10);  // not a slot
    // A slot of 10 is ignored, so the load falls back to the plain entry 1.
    EXPECT_EQ(m.load("wood.png", TextureManager::kColorTexture), 1);
    EXPECT_EQ(m.load("missing.png", TextureManager::kColorTexture), 0);
    // There are three entries: colour, displacement and slot 3. The failed import adds none.
    EXPECT_EQ(m.count(), 3);
    EXPECT_EQ(m.entry(3).slot, 3);

    // Each new entry imports once, and the failing name is tried too. Colour and displacement
    // loads import with different families and class filters.
    ASSERT_EQ(iface.imports.size(), 4u);
    EXPECT_EQ(iface.imports[0].family, FamilyIdentC(0, 0x2000001));
    EXPECT_EQ(iface.imports[0].class_filter, ClassIdentC(0, 0));
    EXPECT_EQ(iface.imports[1].family, FamilyIdentC(0, 0x2000000));
    EXPECT_EQ(iface.imports[1].class_filter, ClassIdentC(0x925B0FE9, 0x15E94B42));
    // Handle 0 and any handle past the count give no image.
    EXPECT_EQ(m.image(0), nullptr);
    EXPECT_EQ(m.image(4), nullptr);
}

TEST(TextureManager, LoadsWithAnAlphaPictureThroughTheRgbaImporter) {
    FileRefListC files;
    FakeInterfaceC iface(&files);
    TextureManager m(&iface);
    EXPECT_EQ(m.load("leaf.png", TextureManager::kColorTexture), 1);
    // An alpha load gets its own entry apart from the plain one, matched on both names ignoring
    // case, and an empty alpha name falls back to the plain entry.
    EXPECT_EQ(m.loadWithAlpha("leaf.png", "leaf_a.png", TextureManager::kColorTexture), 2);
    EXPECT_EQ(m.loadWithAlpha("LEAF.png", "LEAF_A.png", TextureManager::kColorTexture), 2);
    EXPECT_EQ(m.loadWithAlpha("leaf.png", "", TextureManager::kColorTexture), 1);  // no alpha: the plain entry
    EXPECT_EQ(m.loadWithAlpha("missing.png", "leaf_a.png", TextureManager::kColorTexture), 0);
    EXPECT_STREQ(vexcode::pending_alpha_map(), "") << "a failed import leaves no alpha map for the next";
    EXPECT_EQ(m.entry(2).alpha_name, vexcode::MString("leaf_a.png"));

    // The alpha picture reaches the importer only through the pending alpha map, which was set
    // during the second import, along with a class filter of its own.
    ASSERT_EQ(iface.imports.size(), 3u);
    EXPECT_EQ(iface.imports[0].class_filter, ClassIdentC(0, 0));
    EXPECT_EQ(iface.imports[0].alpha_map, "");
    EXPECT_EQ(iface.imports[1].family, FamilyIdentC(0, 0x2000001));
    EXPECT_EQ(iface.imports[1].class_filter, ClassIdentC(0x5B1FF5C0, 0x8F294458));
    EXPECT_EQ(iface.imports[1].alpha_map, "leaf_a.png");
}

TEST(TextureManager, BindsAtTheFrameTimeOrFromItsTexturesSlot) {
    FileRefListC files;
    FakeInterfaceC iface(&files);
    TextureManager m(&iface);
    const int32_t own = m.load("a.png", TextureManager::kColorTexture);
    TextureManager::setPendingSlot(1);
    const int32_t slotted = m.load("b.png", TextureManager::kColorTexture);
    FileRefC* replacement = files.add_file(new RecordingImageC("c.png"), 0);

    // No "Textures" group: each entry binds its own item at the frame time, linear.
    m.setFrame(500, nullptr, nullptr);
    m.bind(own);
    m.bind(slotted);
    // Handles 0 and 99 name no entry and bind nothing.
    m.bind(0);
    m.bind(99);
    EXPECT_EQ(item_of(m, own)->evaluated, std::vector<int32_t>{500});
    EXPECT_EQ(item_of(m, own)->binds, std::vector<uint32_t>{0x28});
    // With no group set, the slotted entry binds its own item.
    EXPECT_EQ(item_of(m, slotted)->binds.size(), 1u);

    // Slot 1 of the group holds another picture: the slotted entry binds that one, at
    // the parameter's local time; slot 0 is not a file parameter.
    ParamGroupC group(nullptr, "Textures", 1);
    group.add(new FileParamC(&group, "Texture 0", FamilyIdentC(0, 0x2000001), ClassIdentC(), 0, 0, false));
    auto* slot1 = group.add(new FileParamC(&group, "Texture 1", FamilyIdentC(0, 0x2000001), ClassIdentC(), 1, 0, false));
    slot1->set_file(0, replacement);
    // With the group, the slotted entry binds the file in slot 1 instead of its own item, whose
    // bind count stays at 1, while the unslotted entry evaluates at the new frame time.
    m.setFrame(700, nullptr, &group);
    m.bind(slotted);
    m.bind(own);
    auto* c = static_cast<RecordingImageC*>(replacement->get_item());
    EXPECT_EQ(c->binds, std::vector<uint32_t>{0x28});
    EXPECT_EQ(item_of(m, slotted)->binds.size(), 1u);
    EXPECT_EQ(item_of(m, own)->evaluated.back(), 700);
}

TEST(TextureManager, TableRoundTripRegistersFileFixups) {
    FileRefListC files;
    FakeInterfaceC iface(&files);
    TextureManager m(&iface);
    m.load("a.png", TextureManager::kColorTexture);
    TextureManager::setPendingSlot(7);
    m.load("b.png", TextureManager::kDisplacementImage);
    // A 300-character name comes back cut to 255 characters.
    const std::string long_name(300, 'n');
    m.load(long_name.c_str(), TextureManager::kColorTexture);

    ChunkWriterC w;
    w.set_file_list(&files);
    ASSERT_EQ(w.open_memory("TEST", 4), 0);
    w.start_chunk(0x2000, 1);
    // save runs inside an open chunk, and load runs after the reader has entered it.
    ASSERT_EQ(m.save(w), 0);
    w.finish_chunk();
    ASSERT_EQ(w.close(), 0);

    MemChunkReaderC r(nullptr);
    ASSERT_EQ(r.open_memory(w.memory().data(), uint32_t(w.memory().size()), "TEST", 4), 0);
    ASSERT_EQ(r.enter_chunk(), 0);
    TextureManager back(&iface);
    ASSERT_EQ(back.load(r), 0);
    ASSERT_EQ(back.count(), 3);
    EXPECT_STREQ(back.entry(1).name.text(), "a.png");
    EXPECT_EQ(back.entry(2).flags, uint32_t(TextureManager::kDisplacementImage));
    EXPECT_EQ(back.entry(2).slot, 7);
    EXPECT_EQ(back.entry(3).name.length(), 255);
    // The handles come back through the document loader's fix-ups, by file number.
    ASSERT_EQ(r.ref_fixup_count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.ref_fixup_number(i), w.file_number(m.entry(i + 1).file));
        EXPECT_EQ(r.ref_fixup_field(i), &back.entry(i + 1).file);
    }

    // A newer table version is refused; a count beyond the data stops at the end.
    for (uint8_t version : {uint8_t(2), uint8_t(1)}) {
        ChunkWriterC bad;
        ASSERT_EQ(bad.open_memory("TEST", 4), 0);
        bad.start_chunk(0x2000, 1);
        // Version 2 is refused outright, and version 1 reads a count the chunk cannot hold; either
        // way load returns non-zero and keeps no entry.
        const uint8_t head[5] = {version, 0xFF, 0xFF, 0xFF, 0x7F};
        bad.write(head, 5);
        bad.finish_chunk();
        bad.close();
        MemChunkReaderC rb(nullptr);
        ASSERT_EQ(rb.open_memory(bad.memory().data(), uint32_t(bad.memory().size()), "TEST", 4), 0);
        ASSERT_EQ(rb.enter_chunk(), 0);
        TextureManager t(&iface);
        EXPECT_NE(t.load(rb), 0) << int(version);
        EXPECT_EQ(t.count(), 0);
    }
}

// The slot and the alpha-map name an import hands to the next load belong to the thread
// that set them: a document built on another thread meanwhile neither sees nor
// replaces them.
TEST(TextureManager, PendingSlotAndAlphaMapArePerThread) {
    TextureManager::setPendingSlot(3);
    vexcode::set_pending_alpha_map("leaf_a.png");
    int32_t seen_slot = 0;
    std::string seen_alpha = "unset";
    std::thread([&] {
        seen_slot = TextureManager::pendingSlot();
        seen_alpha = vexcode::pending_alpha_map();
        TextureManager::setPendingSlot(7);
        vexcode::set_pending_alpha_map("stone_a.png");
    }).join();
    // The new thread starts from the defaults, -1 and an empty name, and nothing it sets reaches
    // this thread.
    EXPECT_EQ(seen_slot, -1);
    EXPECT_EQ(seen_alpha, "");
    EXPECT_EQ(TextureManager::pendingSlot(), 3);
    EXPECT_STREQ(vexcode::pending_alpha_map(), "leaf_a.png");
    // Both values are reset so that later tests on this thread start with no pending slot or alpha
    // map.
    TextureManager::setPendingSlot(-1);
    vexcode::clear_pending_alpha_map();
}
