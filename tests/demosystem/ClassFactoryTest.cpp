#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestObjects.h"
#include "demosystem/ChunkReaderC.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/ImportedItemC.h"
#include "helpers/TempDir.h"
#include "platform/Paths.h"

namespace {

const ClassIdentC kTextItem(0x6A1C3E55, 0x21B04D97);
const ClassIdentC kNote(0x4E07F2A1, 0x9C3D5B10);

const PluginClass::ClassInfo kInternalInfo = {
    .create = &PluginClass::create_instance<MinimalItemC>,
    .kind = PluginClass::kKindImporter,
    .ident = {0, 0x7001},
    .family = {0, 0x2000000},
    .name = "Internal class",
    .description = "Internal class",
    .author = "",
    .copyright_line = "",
    .web_address = "",
    .help_page = "",
    .extensions = nullptr,
    .needed_drivers = nullptr,
    .needed_driver_count = 0,
};

std::vector<std::string> registered_names(ClassFactoryC& factory) {
    std::vector<std::string> names;
    for (int i = 0; i < factory.get_classdesc_count(); ++i) names.push_back(factory.get_classdesc(i)->get_name());
    return names;
}

}  // namespace

TEST(ClassFactory, LoadsTheExamplePluginAndItsObjectsWorkAcrossTheBoundary) {
    PluginClass::StaticClassDescC internal(kInternalInfo);
    ClassFactoryC factory;
    factory.register_class(&internal);
    const std::string before = platform::current_directory();
    {
        DebugCapture log;
        factory.load_plugins(plugin_dir("example").c_str());
        EXPECT_EQ(log.lines, (std::vector<std::string>{
                                 "FACTORY: Loading plugin example.so...\n",
                                 "FACTORY: API version: 0.7\n",
                                 "FACTORY: 3 classes\n",
                                 "FACTORY:  * Text file\n",
                                 "FACTORY:  * Note\n",
                                 "FACTORY:  * Box effect\n",
                             }));
    }
    EXPECT_EQ(platform::current_directory(), before);

    ASSERT_EQ(factory.get_classdesc_count(), 4);
    EXPECT_STREQ(factory.descriptor_source(0), "<internal>");
    EXPECT_STREQ(factory.descriptor_source(1), "example.so");
    EXPECT_STREQ(factory.descriptor_source(3), "example.so");
    EXPECT_EQ(factory.descriptor_source(4), nullptr);
    EXPECT_EQ(factory.get_classdesc(4), nullptr);
    EXPECT_EQ(factory.get_classdesc(-1), nullptr);
    EXPECT_EQ(factory.create(ClassIdentC(1, 2)), nullptr);
    EXPECT_EQ(factory.find_descriptor(ClassIdentC(0, 0x7001)), &internal);

    PluginClass::ClassDescC* text = factory.find_descriptor(kTextItem);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->class_kind(), PluginClass::kKindImporter);
    EXPECT_EQ(text->family_ident(), family::kImportable);
    ASSERT_EQ(text->extension_count(), 2);
    EXPECT_STREQ(text->extension_at(0), "txt");
    EXPECT_STREQ(text->extension_at(1), "text");
    EXPECT_EQ(text->extension_at(2), nullptr);
    EXPECT_EQ(text->needed_driver_count(), 0);

    // The item: created by identifier, loaded from a real file, copied and compared,
    // all through the virtual operations of an object the library made.
    testing_helpers::TempDir dir;
    const std::string path = dir.write("poem.txt", "two\nlines\n");
    auto* item = static_cast<ImportedItemC*>(factory.create(kTextItem));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->get_base_type(), FamilyIdentC(1, 6));
    EXPECT_STREQ(item->get_class_name(), "Text file");
    EXPECT_EQ(item->get_class_ident(), kTextItem);
    EXPECT_FALSE(item->load_file(dir.file("absent.txt").c_str(), nullptr));
    ASSERT_TRUE(item->load_file(path.c_str(), nullptr));
    EXPECT_STREQ(item->get_name(), path.c_str());
    EXPECT_STREQ(item->get_info(), "10 bytes, 2 lines");
    EXPECT_EQ(item->get_duration(), -1);

    auto* copy = static_cast<ImportedItemC*>(item->clone());
    EXPECT_STREQ(copy->get_info(), "10 bytes, 2 lines");
    EXPECT_TRUE(copy->equals(item));
    copy->set_name("POEM.TXT");
    EXPECT_FALSE(copy->equals(item));

    auto* snapshot = static_cast<ImportedItemC*>(item->duplicate());
    EXPECT_EQ(snapshot->get_master(), item);
    EXPECT_STREQ(snapshot->get_name(), path.c_str());

    auto* note = static_cast<EditableObjC*>(factory.create(kNote));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->get_base_type(), FamilyIdentC(1, 0));
    EXPECT_TRUE(note->get_flag());
    note->set_flag(false);
    EXPECT_FALSE(note->get_flag());

    for (BaseObjC* object : std::vector<BaseObjC*>{snapshot, copy, item, note}) object->release();
}

TEST(ClassFactory, RelativeFolderIsTakenFromTheCurrentDirectory) {
    const std::string before = platform::current_directory();
    ASSERT_TRUE(platform::set_current_directory(VK_PLUGIN_DIR));
    ClassFactoryC factory;
    factory.load_plugins("example");
    EXPECT_EQ(platform::current_directory(), std::string(VK_PLUGIN_DIR));
    ASSERT_TRUE(platform::set_current_directory(before));
    EXPECT_EQ(factory.get_classdesc_count(), 3);
}

// What the factory writes and registers for each kind of library it may meet. "*"
// stands for the system's text of a failed load.
struct FolderCase {
    const char* folder;
    std::vector<std::string> lines;
    std::vector<std::string> registered;
};

class FactoryFolders : public testing::TestWithParam<FolderCase> {};

TEST_P(FactoryFolders, WritesItsLinesAndRegistersWhatIsUsable) {
    const FolderCase& c = GetParam();
    const std::string before = platform::current_directory();
    ClassFactoryC factory;
    DebugCapture log;
    factory.load_plugins(plugin_dir(c.folder).c_str());
    EXPECT_EQ(platform::current_directory(), before);
    EXPECT_EQ(registered_names(factory), c.registered);
    ASSERT_EQ(log.lines.size(), c.lines.size()) << testing::PrintToString(log.lines);
    for (size_t i = 0; i < c.lines.size(); ++i) {
        if (c.lines[i] == "*") {
            EXPECT_GT(log.lines[i].size(), 1u);
            EXPECT_EQ(log.lines[i].back(), '\n');
        } else {
            EXPECT_EQ(log.lines[i], c.lines[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FactoryFolders,
    testing::Values(
        FolderCase{"plain",
                   {"FACTORY: Loading plugin plain.so...\n", "FACTORY: API version: 0.7\n", "FACTORY: 1 classes\n",
                    "FACTORY:  * Plain-named class\n"},
                   {"Plain-named class"}},
        FolderCase{"api17",
                   {"FACTORY: Loading plugin api17.so...\n", "FACTORY: API version: 1.7\n",
                    "FACTORY: Failed, wrong API version.\n"},
                   {}},
        FolderCase{"missing_entry",
                   {"FACTORY: Loading plugin missing_entry.so...\n", "DLL_IFACE: class_dll_name failed\n",
                    "FACTORY: Failed to initialise DLL interface.\n"},
                   {}},
        FolderCase{"null_descriptor",
                   {"FACTORY: Loading plugin null_descriptor.so...\n", "FACTORY: API version: 0.7\n",
                    "FACTORY: 3 classes\n", "FACTORY:  * First class\n", "FACTORY:  * Third class\n"},
                   {"First class", "Third class"}},
        FolderCase{"invalid",
                   {"FACTORY: Loading plugin broken.so...\n", "DLL_IFACE: LoadLibrary( \"", "broken.so",
                    "\") failed with: ", "*", "FACTORY: Failed to initialise DLL interface.\n"},
                   {}},
        FolderCase{"no_such_folder", {}, {}}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.folder); });

TEST(ClassFactory, FirstLoadedDefinitionOfAnIdentifierWins) {
    for (bool example_first : {true, false}) {
        ClassFactoryC factory;
        factory.load_plugins(plugin_dir(example_first ? "example" : "duplicate").c_str());
        factory.load_plugins(plugin_dir(example_first ? "duplicate" : "example").c_str());
        ASSERT_EQ(factory.get_classdesc_count(), 4);
        PluginClass::ClassDescC* found = factory.find_descriptor(kTextItem);
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->get_name(), example_first ? "Text file" : "Text file (second definition)");
        auto* item = static_cast<ImportedItemC*>(factory.create(kTextItem));
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->get_class_name(), example_first ? "Text file" : "Case item");
        item->release();
    }
}

TEST(ClassFactory, BuiltInRegisteredBeforeThePluginsWins) {
    const PluginClass::ClassInfo info = [] {
        PluginClass::ClassInfo i = kInternalInfo;
        i.ident[0] = kTextItem.first;
        i.ident[1] = kTextItem.second;
        return i;
    }();
    PluginClass::StaticClassDescC builtin(info);
    ClassFactoryC factory;
    factory.register_class(&builtin);
    factory.load_plugins(plugin_dir("example").c_str());
    EXPECT_EQ(factory.find_descriptor(kTextItem), &builtin);
    BaseObjC* object = factory.create(kTextItem);
    EXPECT_STREQ(static_cast<ImportedItemC*>(object)->get_class_name(), "Minimal item");
    object->release();
}

// The folder cannot be entered: nothing is loaded, in particular not the libraries
// that lie in the current directory.
TEST(ClassFactory, MissingFolderDoesNotLoadTheCurrentDirectory) {
    const std::string before = platform::current_directory();
    ASSERT_TRUE(platform::set_current_directory(plugin_dir("example")));
    ClassFactoryC factory;
    {
        DebugCapture log;
        factory.load_plugins("no_such_folder");
        factory.load_plugins(nullptr);
        EXPECT_TRUE(log.lines.empty());
    }
    EXPECT_EQ(platform::current_directory(), plugin_dir("example"));
    ASSERT_TRUE(platform::set_current_directory(before));
    EXPECT_EQ(factory.get_classdesc_count(), 0);
}

namespace {

const char kSignature[] = "VORNA|VELKARAM";

// Saves the object as a document of its chunks, preceded by a chunk nobody knows.
std::string save_document(EditableObjC* object, const std::string& path) {
    ChunkWriterC writer;
    EXPECT_EQ(writer.open(path.c_str(), kSignature, 14), 0);
    writer.start_chunk(0x7777, 1);
    writer.write_text("skip me");
    writer.finish_chunk();
    EXPECT_EQ(object->save(&writer), 0);
    EXPECT_EQ(writer.close(), 0);
    return testing_helpers::read_file(path);
}

int load_document(EditableObjC* object, const std::string& path, ClassFactoryC* factory) {
    ChunkReaderC reader(factory);
    EXPECT_EQ(reader.open(path.c_str(), kSignature, 14), 0);
    return object->load(&reader);
}

}  // namespace

TEST(ClassFactory, PluginObjectsSaveAndLoadThroughThePlayersChunkInterfaces) {
    ClassFactoryC factory;
    factory.load_plugins(plugin_dir("example").c_str());
    testing_helpers::TempDir dir;

    auto* item = static_cast<ImportedItemC*>(factory.create(kTextItem));
    ASSERT_TRUE(item->load_file(dir.write("poem.txt", "one\ntwo\nthree\n").c_str(), nullptr));
    save_document(item, dir.file("item.dmo"));
    auto* loaded = static_cast<ImportedItemC*>(factory.create(kTextItem));
    EXPECT_EQ(load_document(loaded, dir.file("item.dmo"), &factory), 0);
    EXPECT_TRUE(loaded->equals(item));
    EXPECT_STREQ(loaded->get_info(), "14 bytes, 3 lines");

    auto* note = static_cast<EditableObjC*>(factory.create(kNote));
    const std::string note_bytes = save_document(note, dir.file("note.dmo"));
    auto* note_loaded = static_cast<EditableObjC*>(factory.create(kNote));
    EXPECT_EQ(load_document(note_loaded, dir.file("note.dmo"), &factory), 0);
    EXPECT_EQ(save_document(note_loaded, dir.file("again.dmo")), note_bytes);

    // A byte count beyond its chunk is damage: the item refuses it rather than
    // reading (or allocating) past the chunk.
    std::string damaged = std::string(kSignature);
    auto u32 = [&](uint32_t v) { damaged.append(reinterpret_cast<const char*>(&v), 4); };
    u32(0x2000), u32(1), u32(12 + 4 + 3), u32(1000000), damaged += "abc";
    dir.write("damaged.dmo", damaged);
    auto* victim = static_cast<ImportedItemC*>(factory.create(kTextItem));
    EXPECT_EQ(load_document(victim, dir.file("damaged.dmo"), &factory), kChunkReadFailed);

    for (BaseObjC* object : std::vector<BaseObjC*>{item, loaded, note, note_loaded, victim}) object->release();
}
