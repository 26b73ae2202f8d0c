/*
 * Tests for the demo player's interface object, which converts paths against a document folder,
 * nests editing sessions and imports files into a file list through the plugin class factory. It
 * also tests the frame time base and the device set that the interface hands out. Path, session
 * and frame time cases use interfaces made without devices, time, files or factory, since those
 * checks do not use them. The import fixture wires one interface to a real device set, time base,
 * file list and factory with the example plugin loaded, and points its document folder at a
 * temporary directory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TestObjects.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/FrameTimeC.h"
#include "demosystem/ImporterChooserC.h"
#include "helpers/TempDir.h"

namespace {

// Picks which of the two conversions a case runs, so a single parameter table covers both
// directions.
enum class Op { kRelative, kAbsolute };

struct PathCase {
    const char* folder;
    Op op;
    const char* path;
    const char* expected;
};

class PathHelpers : public testing::TestWithParam<PathCase> {};

}  // namespace

TEST_P(PathHelpers, ConvertAgainstTheDocumentFolder) {
    const PathCase& c = GetParam();
    // The four services are null because path conversion only reads the document folder.
    DemoInterfaceC iface(nullptr, nullptr, nullptr, nullptr);
    iface.set_document_folder(c.folder);
    // The result is only compared, never kept, so the returned buffer needs no copy.
    const char* result = c.op == Op::kRelative ? iface.make_relative(c.path) : iface.make_absolute(c.path);
    EXPECT_STREQ(result, c.expected);
}

// A folder matches only when a separator follows it, so "C:\demo2" stays absolute, and the folder
// itself with nothing after it is left unchanged. make_absolute returns drive and UNC paths as
// given and joins relative ones with the separator style of the folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathHelpers,
    testing::Values(
        // Windows-form folder: compared ignoring case, joined with "\".
        PathCase{"C:\\demo\\", Op::kRelative, "C:\\demo\\data\\a.jpg", "data\\a.jpg"},
        PathCase{"C:\\demo", Op::kRelative, "c:\\DEMO\\data\\a.jpg", "data\\a.jpg"},
        PathCase{"C:\\demo", Op::kRelative, "C:\\demo/data/a.jpg", "data/a.jpg"},
        PathCase{"C:\\demo", Op::kRelative, "D:\\x.jpg", "D:\\x.jpg"},
        PathCase{"C:\\demo", Op::kRelative, "C:\\demo2\\x.jpg", "C:\\demo2\\x.jpg"},
        PathCase{"C:\\demo", Op::kRelative, "C:\\demo\\", "C:\\demo\\"},
        PathCase{"C:\\demo", Op::kRelative, "data\\a.jpg", "data\\a.jpg"},
        PathCase{"C:\\demo\\", Op::kAbsolute, "data\\a.jpg", "C:\\demo\\data\\a.jpg"},
        PathCase{"C:\\demo", Op::kAbsolute, "D:\\x.jpg", "D:\\x.jpg"},
        PathCase{"C:\\demo", Op::kAbsolute, "\\\\server\\share\\x", "\\\\server\\share\\x"},
        // POSIX folder: compared with case, joined with "/".
        PathCase{"/home/u/demo/", Op::kRelative, "/home/u/demo/data/a.jpg", "data/a.jpg"},
        PathCase{"/home/u/demo", Op::kRelative, "/home/u/Demo/data/a.jpg", "/home/u/Demo/data/a.jpg"},
        PathCase{"/home/u/demo", Op::kRelative, "/etc/x.jpg", "/etc/x.jpg"},
        PathCase{"/home/u/demo", Op::kAbsolute, "data/a.jpg", "/home/u/demo/data/a.jpg"},
        PathCase{"/home/u/demo", Op::kAbsolute, "/etc/x.jpg", "/etc/x.jpg"},
        // No folder: nothing is made relative; a relative path gets "\" in front.
        PathCase{"", Op::kRelative, "C:\\demo\\a.jpg", "C:\\demo\\a.jpg"},
        PathCase{"", Op::kAbsolute, "a.jpg", "\\a.jpg"}));

TEST(DemoInterface, RelativePathRecognition) {
    DemoInterfaceC iface(nullptr, nullptr, nullptr, nullptr);
    struct Case {
        const char* path;
        bool relative;
    };
    // A drive letter without a separator ("C:x") and a single leading backslash ("\x") count as
    // relative. A doubled separator (UNC or "//") or a single leading "/" counts as absolute.
    const Case cases[] = {
        {"ab", true},          {"\\\\server\\share\\x", false}, {"//server/x", false}, {"C:\\x", false},
        {"C:/x", false},       {"C:x", true},                    {"/usr/x", false},     {"/", false},
        {"data\\a.jpg", true}, {"\\x", true},                    {"", true},
    };
    for (const Case& c : cases) EXPECT_EQ(iface.is_relative_path(c.path), c.relative) << c.path;
}

TEST(DemoInterface, FolderIsStoredWithoutOneTrailingSeparatorAndLongPathsFit) {
    DemoInterfaceC iface(nullptr, nullptr, nullptr, nullptr);
    // The returned pointer is the stored folder, so each call reads back exactly one stripped
    // separator: "/srv/demo//" keeps one of its two.
    EXPECT_STREQ(iface.set_document_folder("C:\\demo\\"), "C:\\demo");
    EXPECT_STREQ(iface.get_document_folder(), "C:\\demo");
    EXPECT_STREQ(iface.set_document_folder("/srv/demo//"), "/srv/demo/");
    // A null folder is stored as empty, which the path table shows makes nothing relative.
    EXPECT_STREQ(iface.set_document_folder(nullptr), "");

    // The result buffers hold paths of any length.
    const std::string folder = "/srv/" + std::string(3000, 'f');
    const std::string relative = std::string(5000, 'r') + ".jpg";
    iface.set_document_folder(folder.c_str());
    // Copied into a std::string at once, because the next conversion on this thread may reuse the
    // buffer.
    const std::string absolute = iface.make_absolute(relative.c_str());
    EXPECT_EQ(absolute, folder + "/" + relative);
    EXPECT_EQ(std::string(iface.make_relative(absolute.c_str())), relative);
}

// Each thread has its own result buffers: a path converted on another thread in the
// meantime leaves this thread's results as they were.
TEST(DemoInterface, PathResultsArePerThread) {
    DemoInterfaceC iface(nullptr, nullptr, nullptr, nullptr);
    iface.set_document_folder("/srv/demo");
    // Both raw pointers are kept on purpose: the relative and absolute results each have a
    // separate buffer, so the second call does not overwrite the first.
    const char* relative = iface.make_relative("/srv/demo/pics/a.png");
    const char* absolute = iface.make_absolute("pics/b.png");
    std::string other_relative, other_absolute;
    std::thread([&] {
        // The other thread uses its own interface and longer names, so any shared or reallocated
        // buffer would show up in the checks below.
        DemoInterfaceC other(nullptr, nullptr, nullptr, nullptr);
        other.set_document_folder("/elsewhere");
        other_relative = other.make_relative("/elsewhere/x/long-name-of-another-picture.png");
        other_absolute = other.make_absolute("y/another-long-name-of-a-picture.png");
    }).join();
    EXPECT_EQ(other_relative, "x/long-name-of-another-picture.png");
    EXPECT_EQ(other_absolute, "/elsewhere/y/another-long-name-of-a-picture.png");
    EXPECT_STREQ(relative, "pics/a.png");
    EXPECT_STREQ(absolute, "/srv/demo/pics/b.png");
}

TEST(DemoInterface, SessionsEndInnermostFirst) {
    // DebugCapture collects the debug lines written while it lives, and the final check compares
    // them in order.
    DemoInterfaceC iface(nullptr, nullptr, nullptr, nullptr);
    DebugCapture log;
    // Ending with nothing open logs "no sessions to end!" and changes nothing, so the first begin
    // still returns 1.
    iface.end_session(1);
    EXPECT_EQ(iface.begin_session(), 1);
    EXPECT_EQ(iface.begin_session(), 2);
    EXPECT_EQ(iface.begin_session(), 3);
    iface.end_session(2);  // 3 is innermost: nothing ends
    iface.end_session(3);
    iface.end_session(2);
    iface.end_session(1);
    iface.end_session(1);
    // IDs are not reused after sessions end: three were handed out, so the next is 4.
    EXPECT_EQ(iface.begin_session(), 4);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "DemoInterfaceC::end_session(): no sessions to end!\n",
                             "DemoInterfaceC::end_session(): session ID mismatch! (3 != 2)\n",
                             "DemoInterfaceC::end_session(): no sessions to end!\n",
                         }));
}

TEST(FrameTime, ConvertsBetweenSecondsAndTicks) {
    // Tempo 120 with beat division 4 gives 2048 ticks per second, so 1.5 s is 3072 ticks. The
    // second argument is units per second: 500 of 1000 is 0.5 s, which is 1024 ticks.
    FrameTimeC time(120, 4, 2);
    EXPECT_DOUBLE_EQ(time.to_ticks(1.5, 1), 3072.0);
    EXPECT_DOUBLE_EQ(time.to_ticks(500, 1000), 1024.0);
    EXPECT_DOUBLE_EQ(time.from_ticks(2048, 1), 1.0);
    // 3072 ticks are 1.5 s, and in units of 1/25 s that is 37.5.
    EXPECT_DOUBLE_EQ(time.from_ticks(3072, 25), 37.5);
    EXPECT_EQ(time.ticks_per_grid(), 128);
    EXPECT_EQ(time.get_frame_mode(), 0);
    time.set_frame_mode(1);
    EXPECT_EQ(time.get_frame_mode(), 1);

    // Tempo 90 with division 3 gives 1152 ticks per second, and grid setting 3 gives 85 ticks per
    // grid. The second value is truncated, where grid 2 gave an exact 128.
    time.set(90, 3, 3);
    EXPECT_EQ(time.get_tempo(), 90);
    EXPECT_EQ(time.get_beat_division(), 3);
    EXPECT_EQ(time.get_grid_a(), 3);
    EXPECT_DOUBLE_EQ(time.to_ticks(1, 1), 1152.0);
    EXPECT_EQ(time.ticks_per_grid(), 85);

    // A scene without tempo or grid has no time, rather than a division by zero.
    time.set(0, 4, 0);
    EXPECT_EQ(time.ticks_per_grid(), 0);
    EXPECT_DOUBLE_EQ(time.from_ticks(100, 1), 0.0);
}

// Plugins built against the time base's header make, copy and read it with this layout:
// its table pointer, then tempo, beat division and grid setting A, the two rates and
// the frame mode word, and nothing after them that such a plugin would not allocate.
TEST(FrameTime, KeepsTheLayoutPluginsWereBuiltWith) {
    // Mirrors the field order a plugin expects. The doubles fall on 8-byte boundaries, so the size
    // and alignment checks also catch a field added or reordered in FrameTimeC.
    struct PluginsView {
        void* table;
        int32_t tempo, beat_division, grid_a;
        double ticks_per_second, seconds_per_tick;
        int32_t frame_mode;
    };
    EXPECT_EQ(sizeof(FrameTimeC), sizeof(PluginsView));
    EXPECT_EQ(alignof(FrameTimeC), alignof(PluginsView));
    FrameTimeC time(90, 3, 5);
    time.set_frame_mode(1);
    PluginsView view;
    static_assert(sizeof view <= sizeof time);
    // Reads the object's bytes through the mirror, just as a plugin's compiled code would read
    // them.
    std::memcpy(&view, static_cast<const void*>(&time), sizeof view);
    EXPECT_EQ(view.tempo, 90);
    EXPECT_EQ(view.beat_division, 3);
    EXPECT_EQ(view.grid_a, 5);
    EXPECT_DOUBLE_EQ(view.ticks_per_second, 1152.0);
    EXPECT_DOUBLE_EQ(view.seconds_per_tick, 1.0 / 1152.0);
    EXPECT_EQ(view.frame_mode, 1);
}

TEST(DeviceSet, FindsInOrderAndReleasesWhatItRemoves) {
    int releases = 0;
    // gl is the class shared by the first and third devices, so removal by class can be checked to
    // take only one of them.
    const ClassIdentC gl(0, 0x2710);
    auto* first = new TestDeviceC(family::kGraphicsDevice, gl, &releases);
    auto* second = new TestDeviceC(family::kGraphicsDevice, ClassIdentC(0, 0x2711), &releases);
    auto* third = new TestDeviceC(family::kViewport, gl, &releases);
    {
        DeviceSetC set;
        set.add_device(first);
        // A null device is skipped, so the count is 3, not 4.
        set.add_device(nullptr);
        set.add_device(second);
        set.add_device(third);
        EXPECT_EQ(set.get_device_count(), 3);
        // Both graphics devices match; the earlier added one is returned.
        EXPECT_EQ(set.find_by_family(family::kGraphicsDevice), first);
        EXPECT_EQ(set.find_by_family(family::kViewport), third);
        EXPECT_EQ(set.find_by_family(family::kRenderBuffer), nullptr);
        EXPECT_EQ(set.find_by_class(ClassIdentC(0, 0x2711)), second);
        // Indices are checked against the count: 3 and -1 both give null rather than reading past
        // the list.
        EXPECT_EQ(set.get_device(3), nullptr);
        EXPECT_EQ(set.get_device(-1), nullptr);

        // Only the first device of class gl is removed and released; the third keeps that class
        // and becomes the one found.
        set.remove_by_class(gl);
        EXPECT_EQ(releases, 1);
        EXPECT_EQ(set.find_by_class(gl), third);
        set.remove_by_class(ClassIdentC(5, 5));
        EXPECT_EQ(set.get_device_count(), 2);
    }
    // Destroying the set releases the two devices still in it, which brings the count to 3.
    EXPECT_EQ(releases, 3);
}

namespace {

// Records what the import shows it and answers with the public fields, so a test can script the
// user's choice. The destructor sets the caller's flag, which shows that whoever holds the chooser
// released it.
class TestChooserC : public ImporterChooserC {
public:
    TestChooserC(bool* released) : released_(released) {}
    ~TestChooserC() override { *released_ = true; }
    BaseObjC* create() override { return nullptr; }
    void add_line(int32_t index, const char* text) override { lines.push_back(std::to_string(index) + " " + text); }
    void set_file_name(const char* name) override { file_name = name; }
    bool run() override {
        ++runs;
        return confirm;
    }
    int32_t chosen_index() override { return choice; }
    bool applies_to_all() override { return for_all; }

    std::vector<std::string> lines;
    std::string file_name;
    int runs = 0;
    bool confirm = true;
    int32_t choice = 0;
    bool for_all = false;

private:
    bool* released_;
};

// An importer of ".txt" files built into the player, next to the example plugin's.
const char* const kTxt[] = {"txt", nullptr};
// A second importer for "txt" beside the example plugin's text importer, so importing a .txt file
// finds two candidates. Its instances are TestItemC objects.
const PluginClass::ClassInfo kPlainTextInfo = {
    .create = &PluginClass::create_instance<TestItemC>,
    .kind = PluginClass::kKindImporter,
    .ident = {0x7E570000, 1},
    .family = {0, 0x2000000},
    .name = "Plain text",
    .description = "",
    .author = "",
    .copyright_line = "",
    .web_address = "",
    .help_page = "",
    .extensions = kTxt,
    .needed_drivers = nullptr,
    .needed_driver_count = 0,
};

// The player's services around a file list, with the example plugin loaded.
// Members are destroyed in reverse: every object before the factory's libraries.
class ImportTest : public testing::Test {
protected:
    // The interface takes the addresses of the members declared before it, so they are built
    // first. The document folder is the temporary directory, which makes relative names in the
    // tests resolve there.
    ImportTest() : time(120, 4, 2), iface(&devices, &time, &files, &factory) {
        factory.load_plugins(plugin_dir("example").c_str());
        iface.set_document_folder(dir.path().c_str());
    }

    testing_helpers::TempDir dir;
    ClassFactoryC factory;
    DeviceSetC devices;
    FrameTimeC time;
    FileRefListC files;
    DemoInterfaceC iface;
};

// Default-constructed identifiers, passed where a test sets no family or class limit.
const FamilyIdentC kAnyFamily;
const ClassIdentC kAnyClass;

}  // namespace

TEST_F(ImportTest, TheOneAcceptingImporterMakesTheItemAndTheListHoldsIt) {
    dir.write("notes.txt", "hello\nworld\n");
    DebugCapture log;
    FileRefC* handle = iface.import_file("notes.txt", kAnyFamily, kAnyClass);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(log.lines.empty());
    ASSERT_EQ(files.get_file_count(), 1);
    EXPECT_EQ(files.get_file(0), handle);
    ImportedItemC* item = handle->get_item();
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->get_class_name(), "Text file");
    EXPECT_STREQ(item->get_name(), "notes.txt");  // relative to the document folder
    // "hello\nworld\n" is 5 + 1 + 5 + 1 = 12 bytes with two line ends.
    EXPECT_STREQ(item->get_info(), "12 bytes, 2 lines");
    EXPECT_EQ(item->get_owner(), handle);
    EXPECT_EQ(item->demo_interface(), &iface);  // initialised
    // 0 because no session set a folder value.
    EXPECT_EQ(handle->get_folder_value(), 0);

    // The same file by its absolute path, asked with the item's family: already there.
    const std::string absolute = dir.file("notes.txt");
    // Found by the existing handle, with nothing imported twice. The logged path is the absolute
    // one given here.
    EXPECT_EQ(iface.import_file(absolute.c_str(), family::kImportable, kAnyClass), handle);
    EXPECT_EQ(log.lines, std::vector<std::string>{"file '" + absolute + "' already exists\n"});
    EXPECT_EQ(files.get_file_count(), 1);
}

TEST_F(ImportTest, FilesThatCannotBeImportedSayWhy) {
    dir.write("README", "no extension");
    dir.write("data.bin", "no importer");
    dir.write("two.t", "t is the start of txt and text");
    dir.write("picture.txt", "not an image");
    struct Case {
        const char* path;
        FamilyIdentC family;
        std::string line;
    };
    const Case cases[] = {
        {"absent.txt", kAnyFamily, "file '" + dir.file("absent.txt") + "' does not exists\n"},
        {"README", kAnyFamily, "The file has no extension (" + dir.file("README") + ")\n"},
        {"data.bin", kAnyFamily, "Could not create importable\n"},
        // Two candidates (the importer once for each extension "t" begins) and no chooser.
        {"two.t", kAnyFamily, "Could not create importable\n"},
        {"picture.txt", family::kImageImportable, "Could not create importable\n"},
    };
    for (const Case& c : cases) {
        DebugCapture log;
        EXPECT_EQ(iface.import_file(c.path, c.family, kAnyClass), nullptr) << c.path;
        EXPECT_EQ(log.lines, std::vector<std::string>{c.line}) << c.path;
    }
    EXPECT_EQ(files.get_file_count(), 0);
}

TEST_F(ImportTest, ItemThatFailsToLoadIsDropped) {
    // Registered only for this test's scope; the factory must not use it after the test ends.
    PluginClass::StaticClassDescC plain_text(kPlainTextInfo);
    factory.register_class(&plain_text);
    dir.write("missing.txt", "TestItemC refuses names with 'missing'");
    DebugCapture log;
    // Asking for this class selects the TestItemC importer, whose load of a name containing
    // "missing" fails. The created item is then discarded, and no handle is added.
    EXPECT_EQ(iface.import_file("missing.txt", family::kImportable, ClassIdentC(0x7E570000, 1)), nullptr);
    EXPECT_EQ(log.lines, std::vector<std::string>{"load_file() failed\n"});
    EXPECT_EQ(files.get_file_count(), 0);
}

TEST_F(ImportTest, ChooserPicksAmongImportersWithinASessionAndRemembersForTheBatch) {
    PluginClass::StaticClassDescC plain_text(kPlainTextInfo);
    factory.register_class(&plain_text);
    dir.write("a.txt", "a");
    dir.write("b.txt", "b");
    bool released = false;
    auto* chooser = new TestChooserC(&released);
    {
        // A second interface that holds the chooser, so the fixture's interface stays without one.
        // The chooser belongs to it once held and is released when it is destroyed.
        DemoInterfaceC editor(&devices, &time, &files, &factory);
        editor.set_document_folder(dir.path().c_str());
        editor.hold(chooser);
        EXPECT_EQ(editor.find_held(ImporterChooserC::ident()), chooser);
        EXPECT_EQ(editor.find_held(ClassIdentC(0, 1002)), nullptr);

        // Without a session the chooser is not asked.
        DebugCapture log;
        // The same two candidates exist as in the session below, but without a session the import
        // fails as if no chooser were there.
        EXPECT_EQ(editor.import_file("a.txt", kAnyFamily, kAnyClass), nullptr);
        EXPECT_EQ(log.lines, std::vector<std::string>{"Could not create importable\n"});
        EXPECT_EQ(chooser->runs, 0);

        const int32_t session = editor.begin_session();
        editor.set_session_folder(5);
        chooser->confirm = false;
        // The declined dialog is the first run. Candidates are listed by index, and the file name
        // is given relative to the folder.
        EXPECT_EQ(editor.import_file("a.txt", kAnyFamily, kAnyClass), nullptr);
        EXPECT_EQ(chooser->lines, (std::vector<std::string>{"0 Text file (*.txt, *.text)", "1 Plain text (*.txt)"}));
        EXPECT_EQ(chooser->file_name, "a.txt");

        chooser->confirm = true;
        chooser->choice = 1;
        chooser->for_all = true;
        // The second run picks index 1, "Plain text", whose item reports "Minimal item". The
        // folder value 5 comes from the session.
        FileRefC* a = editor.import_file("a.txt", kAnyFamily, kAnyClass);
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a->get_item()->get_class_name(), "Minimal item");
        EXPECT_EQ(a->get_folder_value(), 5);
        EXPECT_EQ(chooser->runs, 2);

        // The choice holds for the batch: the next .txt file is not offered again.
        FileRefC* b = editor.import_file("b.txt", kAnyFamily, kAnyClass);
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(b->get_item()->get_class_name(), "Minimal item");
        EXPECT_EQ(chooser->runs, 2);
        editor.end_session(session);
    }
    EXPECT_TRUE(released);
}

TEST_F(ImportTest, NotifyFileUsersTellsEachReferencingItemOnce) {
    // The texture handle goes in first, so the scene's item can reference it before being added.
    FileRefC* texture = files.add_file(new TestItemC(), 0);
    auto* scene = new TestItemC();
    // The texture is listed twice in the scene's references, yet notified once.
    scene->references = {texture, texture};
    auto* unrelated = new TestItemC();
    files.add_file(scene, 0);
    files.add_file(unrelated, 0);
    files.add_folder("Folder", 0);
    iface.notify_file_users(texture);
    EXPECT_EQ(scene->notified, std::vector<EditableObjC*>{texture});
    EXPECT_TRUE(unrelated->notified.empty());
    // init_item passes its number to the item and returns the item's result, 0 here.
    EXPECT_EQ(iface.init_item(scene, 3), 0);
    EXPECT_EQ(scene->initialised, std::vector<int32_t>{3});
    EXPECT_EQ(iface.get_file_list(), &files);
    EXPECT_EQ(iface.get_device_set(), &devices);
    EXPECT_EQ(iface.get_time_base(), &time);
}
