/*
 * Checks what an ImportedItemC answers when a subclass overrides only the basic calls, how equals
 * compares class and name, and how change notices travel through a FileRefC handle and through
 * handles an item registers as references. MinimalItemC, TestItemC and RecordingUserC come from
 * TestObjects.h; MinimalImageC is defined here so that ImageItemC's getters are seen with nothing
 * overriding them.
 */
#include <gtest/gtest.h>

#include "TestObjects.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/ImageItemC.h"

namespace {

// Overrides only the calls an image subclass is made to supply here, leaving ImageItemC's family
// and its size and pixel getters to answer for themselves.
class MinimalImageC : public ImageItemC {
public:
    BaseObjC* create() override { return new MinimalImageC(); }
    EditableObjC* create_restore_copy(EditableObjC*) override { return new MinimalImageC(); }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }
    const char* get_name() override { return ""; }
    void set_name(const char*) override {}
    ClassIdentC get_class_ident() override { return ClassIdentC(0, 0x99); }
    const char* get_class_name() override { return "Minimal image"; }
    void bind_texture(DeviceIfaceC*, uint32_t) override {}
};

}  // namespace

TEST(ImportedItem, AnItemWithoutOptionalOperationsAnswersTheDefaults) {
    MinimalItemC item;
    // MinimalItemC's family is (0, 0x2000000); the image checked below reports the same base type
    // (1, 6) under a different family.
    EXPECT_EQ(item.get_base_type(), FamilyIdentC(1, 6));
    EXPECT_FALSE(item.load_file("a.txt", nullptr));
    EXPECT_FALSE(item.create_empty(nullptr));
    EXPECT_TRUE(item.check_item());
    EXPECT_FALSE(item.is_generated());
    EXPECT_EQ(item.get_reference_count(), 0);
    EXPECT_EQ(item.get_reference(0), nullptr);
    EXPECT_EQ(item.get_duration(), -1);
    EXPECT_EQ(item.range_start(), 0.0f);
    EXPECT_EQ(item.range_end(), 0.0f);
    EXPECT_TRUE(item.default_effect().is_null());
    EXPECT_STREQ(item.get_info(), "");

    // Initialise keeps the interface it was given, and only a real one.
    DemoInterfaceC iface(nullptr, nullptr, nullptr, nullptr);
    // Reason 1 with a real interface returns 0 and stores the pointer for demo_interface.
    EXPECT_EQ(item.initialise(1, &iface), 0);
    EXPECT_EQ(item.demo_interface(), &iface);
    // A null interface leaves the earlier pointer in place, as the next line checks.
    item.initialise(2, nullptr);
    EXPECT_EQ(item.demo_interface(), &iface);

    MinimalImageC image;
    // MinimalImageC does not override get_family, so this value comes from ImageItemC.
    EXPECT_EQ(image.get_family(), family::kImageImportable);
    EXPECT_EQ(image.get_base_type(), FamilyIdentC(1, 6));
    EXPECT_EQ(image.get_width(), 0.0f);
    EXPECT_EQ(image.get_height(), 0.0f);
    EXPECT_EQ(image.get_pixel_width(), 0);
    EXPECT_EQ(image.get_pixel_height(), 0);
    EXPECT_EQ(image.get_row_length(), 0);
    EXPECT_EQ(image.get_bits_per_pixel(), 0);
    EXPECT_EQ(image.get_pixels(), nullptr);
}

TEST(ImportedItem, EqualsNeedsTheSameClassAndExactlyTheSameName) {
    struct Case {
        const char* a;
        const char* b;
        ClassIdentC class_b;
        bool equal;
    };
    // MinimalItemC's default class ident (0x7E570000, 1); the case that differs only in class uses
    // second word 2.
    const ClassIdentC same = MinimalItemC().ident;
    const Case cases[] = {
        {"data\\a.jpg", "data\\a.jpg", same, true},
        {"data\\a.jpg", "DATA\\A.JPG", same, false},
        {"data\\a.jpg", "data/a.jpg", same, false},
        {"data\\a.jpg", "data\\a.jpg", ClassIdentC(0x7E570000, 2), false},
        {"", "", same, true},
    };
    for (const Case& c : cases) {
        MinimalItemC a, b;
        a.name = c.a;
        b.name = c.b;
        b.ident = c.class_b;
        // The cases show the name is compared exactly: case and the slash direction both count,
        // and two empty names are equal.
        EXPECT_EQ(a.equals(&b), c.equal) << c.a << " / " << c.b;
    }
    MinimalItemC a;
    // A null other item is never equal.
    EXPECT_FALSE(a.equals(nullptr));
}

TEST(ImportedItem, ChangesReachTheUsersOfItsHandleAndReferencesRegister) {
    FileRefC handle;
    RecordingUserC user;
    handle.add_user(&user);
    TestItemC item;
    // The handle is the item's owner, so the item's changes are passed on to the handle's users.
    item.set_owner(&handle);
    item.name = "a.txt";

    // Restore on the ordinary item tells the handle's users once; making a restore
    // copy (which restores the copy) tells nobody.
    EditableObjC* snapshot = item.duplicate();
    EXPECT_TRUE(user.notified.empty());
    item.restore(snapshot);
    ASSERT_EQ(user.notified.size(), 1u);
    EXPECT_EQ(user.notified[0], &handle);
    // The copy made by duplicate belongs to the caller and is freed with release.
    snapshot->release();

    FileRefC texture_a, texture_b;
    // The null entry in the middle is skipped when registering, so each real handle gains exactly
    // one user.
    item.references = {&texture_a, nullptr, &texture_b};
    item.register_references();
    // Cleared so that the single notice checked next can only come from texture_a.
    item.notified.clear();
    EXPECT_EQ(texture_a.get_user_count(), 1);
    EXPECT_EQ(texture_b.get_user_count(), 1);
    // The item is now a user of texture_a, so it receives the notice with texture_a as the changed
    // object.
    texture_a.notify_changed(&texture_a);
    ASSERT_EQ(item.notified.size(), 1u);
    EXPECT_EQ(item.notified[0], &texture_a);
}
