/*
 * Tests for file handles and the file list. Handles wrap one imported item or stand for a named
 * folder, and they tell their users about changes. The list keeps handles in insertion order,
 * finds files by name, and makes either sharing restore copies or deep copies. Once an undo log is
 * attached, the list's edits record each added, removed or changed object in that log, and the
 * editor then owns what was removed.
 */
#include <gtest/gtest.h>

#include "TestObjects.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/UndoLogC.h"

namespace {

// The default class is the one the list tests treat as an image class.
TestItemC* make_item(const char* name, ClassIdentC ident = ClassIdentC(0x7E570000, 1)) {
    auto* item = new TestItemC();
    item->name = name;
    item->ident = ident;
    return item;
}

}  // namespace

TEST(FileRef, CopyTakesValuesButNotUsersOrParentsAndNotifiesUsersInOrder) {
    FileRefC source, other_parent;
    RecordingUserC first, second;
    // add_user returns the new user count; null is not added, so the count stays 2.
    EXPECT_EQ(source.add_user(&first), 1);
    EXPECT_EQ(source.add_user(&second), 2);
    EXPECT_EQ(source.add_user(nullptr), 2);
    MinimalItemC item;
    source.set_item(&item);
    source.set_folder_value(4);
    source.set_flags(0x8);
    source.add_flags(FileRefC::kFolder);
    source.toggle_flags(0x2);
    source.remove_flags(0x8);
    source.set_name("Textures");
    source.set_parent(3);
    source.set_parent_handle(&other_parent);
    // Setting 0x8, adding kFolder, toggling 0x2 and removing 0x8 must leave 0x3.
    EXPECT_EQ(source.get_flags(), 0x3u);
    EXPECT_EQ(source.get_base_type(), FamilyIdentC(1, 3));

    auto* copy = static_cast<FileRefC*>(source.clone());
    EXPECT_EQ(copy->get_item(), &item);
    EXPECT_EQ(copy->get_folder_value(), 4);
    EXPECT_EQ(copy->get_flags(), 0x3u);
    EXPECT_STREQ(copy->get_name(), "Textures");
    EXPECT_EQ(copy->get_user_count(), 2);
    // The parent number and the parent handle are not copied: -1 and null.
    EXPECT_EQ(copy->get_parent_number(), -1);
    EXPECT_EQ(copy->get_parent(), nullptr);
    copy->notify_changed(copy);  // has no users of its own
    EXPECT_TRUE(first.notified.empty());
    copy->release();

    // Users are called in the order added, each with the handle itself, not the item passed in.
    EXPECT_EQ(source.notify_changed(&item), 0);
    EXPECT_EQ(first.notified, std::vector<EditableObjC*>{&source});
    EXPECT_EQ(second.notified, std::vector<EditableObjC*>{&source});
    source.clear_users();
    EXPECT_EQ(source.get_user_count(), 0);
    // After clear_users nobody is called, so first still has one notice.
    source.notify_changed(&source);
    EXPECT_EQ(first.notified.size(), 1u);
}

TEST(FileRefList, FoldersAndFilesKeepTheirOrderAndRemovalClosesTheGap) {
    FileRefListC list;
    EXPECT_EQ(list.get_base_type(), FamilyIdentC(1, 4));
    // A folder has only a name, the kFolder flag and a folder value; it has no item and no parent
    // (-1).
    FileRefC* folder = list.add_folder("Textures", 2);
    TestItemC* a = make_item("a.txt");
    FileRefC* first = list.add_file(a, 7);
    FileRefC* second = list.add_file(make_item("b.txt"), 0);
    FileRefC* third = list.add_file(make_item("c.txt"), 0);

    EXPECT_EQ(folder->get_flags(), FileRefC::kFolder);
    EXPECT_STREQ(folder->get_name(), "Textures");
    EXPECT_EQ(folder->get_item(), nullptr);
    EXPECT_EQ(folder->get_folder_value(), 2);
    EXPECT_EQ(folder->get_parent_number(), -1);
    EXPECT_EQ(first->get_item(), a);
    // add_file makes the handle the item's owner and leaves the handle's own name empty.
    EXPECT_EQ(a->get_owner(), first);
    EXPECT_EQ(first->get_folder_value(), 7);
    EXPECT_STREQ(first->get_name(), "");

    ASSERT_EQ(list.get_file_count(), 4);
    // Index 2 counts the folder, so it is b.txt; later handles move down one place.
    list.remove_at(2);  // "b.txt": released, as no undo log keeps it
    ASSERT_EQ(list.get_file_count(), 3);
    EXPECT_EQ(list.get_file(0), folder);
    EXPECT_EQ(list.get_file(1), first);
    EXPECT_EQ(list.get_file(2), third);
    EXPECT_EQ(list.get_file(3), nullptr);
    EXPECT_EQ(list.get_file(-1), nullptr);

    FileRefC stranger;
    list.remove_file(&stranger);
    // Unknown handles and indices out of range are ignored, so the count stays 3.
    list.remove_at(3);
    list.remove_at(-1);
    EXPECT_EQ(list.get_file_count(), 3);
    list.remove_file(folder);
    EXPECT_EQ(list.get_file(0), first);
    (void)second;
}

TEST(FileRefList, FindFileMatchesNameAndExtensionIgnoringCaseAndFolders) {
    const ClassIdentC image_class(0x7E570000, 1);
    const ClassIdentC other_class(0x7E570000, 2);
    FileRefListC list;
    // The folder named like a file is never returned, which proves folders are skipped.
    list.add_folder("pic.jpg", 0);  // a folder's name is not a file name
    FileRefC* pic = list.add_file(make_item("d:\\b\\pic.jpg", image_class), 0);
    FileRefC* other = list.add_file(make_item("data/Other.TXT", other_class), 0);
    FileRefC* plain = list.add_file(make_item("plain", image_class), 0);

    struct Case {
        const char* path;
        FamilyIdentC family;
        ClassIdentC filter;
        FileRefC* found;
    };
    const FamilyIdentC importable = family::kImportable;
    // Only the part after the last "\" or "/" is compared, ignoring case, and the class filter
    // applies when given. Without an extension the name must match fully: "pic" finds nothing and
    // "plain" finds plain. A trailing separator or an empty path leaves no name to match.
    const Case cases[] = {
        {"C:\\a\\pic.JPG", importable, image_class, pic},
        {"pic.jpg", importable, ClassIdentC(), pic},
        {"/home/x/PIC.jpg", importable, ClassIdentC(), pic},
        {"C:\\a/other.txt", importable, ClassIdentC(), other},
        {"other.txt", importable, other_class, other},
        {"plain", importable, ClassIdentC(), plain},
        {"other.txt", importable, image_class, nullptr},
        {"pic.jpg", family::kImageImportable, ClassIdentC(), nullptr},
        {"pic.jpeg", importable, ClassIdentC(), nullptr},
        {"pic", importable, ClassIdentC(), nullptr},
        {"C:\\a\\", importable, ClassIdentC(), nullptr},
        {"", importable, ClassIdentC(), nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(list.find_file(c.path, c.family, c.filter), c.found) << c.path;
    EXPECT_EQ(list.find_file(nullptr, importable, ClassIdentC()), nullptr);

    TestItemC probe;
    probe.name = "data/Other.TXT";
    probe.ident = other_class;
    // Unlike find_file, the whole name is compared with case, so the lower-case path finds
    // nothing.
    EXPECT_EQ(list.find_equal_item(&probe), other);
    probe.name = "data/other.txt";
    EXPECT_EQ(list.find_equal_item(&probe), nullptr);
}

TEST(FileRefList, RestoreCopiesShareHandlesAndCopiesOwnTheirs) {
    FileRefListC list;
    FileRefC* folder = list.add_folder("Folder", 0);
    FileRefC* file = list.add_file(make_item("a.txt"), 0);
    // The parent is linked both by number and by handle, so the clone check below can see both
    // relinked.
    file->set_parent(0);
    file->set_parent_handle(folder);
    RecordingUserC user;
    file->add_user(&user);

    // Destroying a restore copy leaves the shared handles and items usable.
    EditableObjC* snapshot = list.duplicate();
    auto* shared = static_cast<FileRefListC*>(snapshot);
    EXPECT_EQ(shared->get_master(), &list);
    EXPECT_EQ(shared->get_file(1), file);
    snapshot->release();
    EXPECT_STREQ(file->get_item()->get_name(), "a.txt");

    // clone copies the handles and items and points each copied item's owner at its copied handle.
    // Parents are mapped by number to the copy's handles, and users are not copied.
    auto* copy = static_cast<FileRefListC*>(list.clone());
    ASSERT_EQ(copy->get_file_count(), 2);
    FileRefC* copied = copy->get_file(1);
    EXPECT_NE(copied, file);
    EXPECT_NE(copied->get_item(), file->get_item());
    EXPECT_STREQ(copied->get_item()->get_name(), "a.txt");
    EXPECT_EQ(copied->get_item()->get_owner(), copied);
    EXPECT_EQ(copied->get_parent(), copy->get_file(0));
    EXPECT_EQ(copied->get_parent_number(), 0);
    EXPECT_EQ(copied->get_user_count(), 0);
    copy->release();
}

TEST(FileRefList, EditorOperationsNeedAnUndoLogAndRecordIntoIt) {
    FileRefListC list;
    // The interface only needs the file list here; reload and replace pass it to the items they
    // initialise.
    DemoInterfaceC iface(nullptr, nullptr, &list, nullptr);
    list.add_folder("Folder", 0);
    TestItemC* old_item = make_item("a.txt");
    FileRefC* handle = list.add_file(old_item, 0);
    RecordingUserC user;
    handle->add_user(&user);

    // Without a log: nothing happens, and check_item answers true.
    EXPECT_FALSE(list.reload_item(1, &iface));
    EXPECT_FALSE(list.replace_item(1, "b.txt", &iface));
    EXPECT_TRUE(list.check_item(1));
    EXPECT_EQ(handle->get_item(), old_item);

    UndoLogC log;
    // Attaching records the list's state as a restore copy.
    EXPECT_EQ(list.set_undo_log_and_record(&log), nullptr);
    ASSERT_EQ(log.count(), 1);
    EXPECT_EQ(log.reason_at(0), UndoLogC::kChanged);
    EXPECT_EQ(log.object_at(0)->get_master(), &list);

    TestItemC* added = make_item("c.txt");
    FileRefC* added_handle = list.add_file(added, 0);
    FileRefC* added_folder = list.add_folder("More", 0);
    ASSERT_EQ(log.count(), 4);
    // A file adds two entries, its item then its handle; a folder adds only its handle.
    EXPECT_EQ(log.object_at(1), added);
    EXPECT_EQ(log.object_at(2), added_handle);
    EXPECT_EQ(log.object_at(3), added_folder);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(log.reason_at(i), UndoLogC::kAdded);

    // check_item: out of range true, folder false, an item answers with the log attached.
    EXPECT_TRUE(list.check_item(9));
    EXPECT_FALSE(list.check_item(0));
    old_item->check_result = false;
    // The item's check sees the list's log only while it runs, and the log is taken away
    // afterwards.
    EXPECT_FALSE(list.check_item(1));
    EXPECT_EQ(old_item->log_during_check, &log);
    EXPECT_EQ(old_item->get_undo_log(), nullptr);

    // Reload: a new item of the class, copied from the old one, reads the old file
    // again and is initialised through the interface; the handle stays.
    ASSERT_TRUE(list.reload_item(1, &iface));
    auto* reloaded = static_cast<TestItemC*>(handle->get_item());
    ASSERT_NE(reloaded, old_item);
    EXPECT_EQ(reloaded->copied_from, old_item);
    EXPECT_EQ(reloaded->loaded, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(reloaded->initialised, std::vector<int32_t>{1});
    EXPECT_EQ(reloaded->demo_interface(), &iface);
    EXPECT_EQ(reloaded->get_owner(), handle);
    EXPECT_EQ(user.notified, std::vector<EditableObjC*>{handle});
    // A reload records three entries: the handle's prior state, which still has the old item, then
    // the old item removed and the new one added.
    ASSERT_EQ(log.count(), 7);
    EXPECT_EQ(log.reason_at(4), UndoLogC::kChanged);
    EXPECT_EQ(static_cast<FileRefC*>(log.object_at(4))->get_item(), old_item);
    EXPECT_EQ(log.object_at(5), old_item);
    EXPECT_EQ(log.reason_at(5), UndoLogC::kRemoved);
    EXPECT_EQ(log.object_at(6), reloaded);
    EXPECT_EQ(log.reason_at(6), UndoLogC::kAdded);

    // Replace loads the given file into a fresh item; a file that does not load
    // changes nothing.
    EXPECT_FALSE(list.replace_item(1, "missing.txt", &iface));
    EXPECT_EQ(handle->get_item(), reloaded);
    EXPECT_EQ(log.count(), 7);
    ASSERT_TRUE(list.replace_item(1, "b.txt", &iface));
    auto* replaced = static_cast<TestItemC*>(handle->get_item());
    EXPECT_EQ(replaced->copied_from, nullptr);
    EXPECT_STREQ(replaced->get_name(), "b.txt");
    EXPECT_EQ(log.count(), 10);
    EXPECT_FALSE(list.reload_item(0, &iface));  // a folder has no item

    // Removal hands the item and the handle to the log, which keeps them for an undo.
    list.remove_at(1);
    // Removal adds the item and then the handle, both as removed, and the list releases neither.
    ASSERT_EQ(log.count(), 12);
    EXPECT_EQ(log.object_at(10), replaced);
    EXPECT_EQ(log.object_at(11), handle);
    EXPECT_EQ(log.reason_at(10), UndoLogC::kRemoved);
    EXPECT_EQ(log.reason_at(11), UndoLogC::kRemoved);
    EXPECT_EQ(list.get_file(1), added_handle);

    // The editor owns what the log noted as removed.
    old_item->release();
    reloaded->release();
    replaced->release();
    handle->release();
    list.set_undo_log(nullptr);
}
