/*
 * Tests the text-level JSON editors behind saving .track file names into a description.
 * set_json_member and append_json_element splice a value into the existing text.
 * set_parameter_members finds, or creates, the object for one effect parameter and sets members on
 * it. replace_description writes the result to disk. A table of before/after strings drives the
 * first two. Parameter edits are compared byte for byte and then built through a full class
 * factory with real .track files present. The disk write is checked against stale reads, file
 * mode, symbolic links and a failing write.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "demosystem/ClassFactoryC.h"
#include "helpers/TempDir.h"
#include "model/SceneClasses.h"
#include "player/BuiltinClasses.h"
#include "velkaram/Description.h"
#include "velkaram/DescriptionTrackFiles.h"
#include "velkaram/JsonText.h"
#include "velkaram/TrackFile.h"

// How a save of the preview names its .track files in the user's description: an edit
// of the text that changes nothing but the members it sets, and the write that never
// goes over edits the preview has not read.

using velkaram::JsonStep;
using velkaram::ParamMember;
using velkaram::ParamPlace;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// One row of the text-edit table: apply the edit at `path` to `before`, and the result must equal
// `after` byte for byte and still parse as JSON.
struct TextCase {
    const char* what;
    std::string before;
    std::vector<JsonStep> path;
    bool append;  // an element to the array at `path`, else the member "track_file"
    std::string value;
    std::string after;  // empty: refused, the text unchanged
};

}  // namespace

TEST(JsonText, MembersAndElementsAreSetWithEveryOtherByteAsItWas) {
    using S = JsonStep;
    // The rows check that new members copy their neighbours' layout (colon spacing, indentation,
    // lines of their own). A repeated key is replaced at its last occurrence, an escaped key
    // matches its plain spelling, and braces or quotes inside strings never mislead the scan.
    const std::vector<TextCase> cases = {
        {"insert on one line", R"({"name": "A"})", {}, false, R"("t.track")", R"({"name": "A", "track_file": "t.track"})"},
        {"insert after several, colon as they have it", R"({"name":"A","static_value":[1,0,0,1]})", {}, false,
         R"(["r", null])", R"({"name":"A","static_value":[1,0,0,1],"track_file":["r", null]})"},
        {"spaces inside the braces", R"({ "name" : "A" })", {}, false, "1", R"({ "name" : "A", "track_file" : 1 })"},
        {"replace", R"({"track_file": "old.track", "name": "A"})", {}, false, R"("new.track")",
         R"({"track_file": "new.track", "name": "A"})"},
        {"replace an array by a string", R"({"track_file": ["a", "b"]  , "x": {}})", {}, false, R"("c")",
         R"({"track_file": "c"  , "x": {}})"},
        {"a repeated key: the last, as a reader keeps", R"({"track_file": 1, "track_file": 2})", {}, false, "3",
         R"({"track_file": 1, "track_file": 3})"},
        {"an escaped key is the same key", R"({"tr\u0061ck_file": 1})", {}, false, "2", R"({"tr\u0061ck_file": 2})"},
        {"into an empty object", R"({})", {}, false, "1", R"({"track_file": 1})"},
        {"indented lines", "{\n  \"name\": \"A\",\n  \"x\": 1\n}", {}, false, "true",
         "{\n  \"name\": \"A\",\n  \"x\": 1,\n  \"track_file\": true\n}"},
        {"nested: the object at the path, not one inside it",
         R"({"scene": {"layers": [{"name": "L", "o": {"track_file": 1}}, {"name": "M"}]}})",
         {S::member("scene"), S::member("layers"), S::at(0)}, false, "2",
         R"({"scene": {"layers": [{"name": "L", "o": {"track_file": 1}, "track_file": 2}, {"name": "M"}]}})"},
        {"strings holding braces, brackets and quotes",
         R"({"a": [{"name": "x}\"{[", "s": "\\\"}]"}], "b": "}"})", {S::member("a"), S::at(0)}, false, "0",
         R"({"a": [{"name": "x}\"{[", "s": "\\\"}]", "track_file": 0}], "b": "}"})"},
        {"append to an array", R"({"p": [1, 2]})", {S::member("p")}, true, "3", R"({"p": [1, 2, 3]})"},
        {"append to an empty array", R"({"p": []})", {S::member("p")}, true, R"({"name": "X"})",
         R"({"p": [{"name": "X"}]})"},
        {"append on lines of their own", "[\n    {},\n    {}\n]", {}, true, "{}", "[\n    {},\n    {},\n    {}\n]"},
        {"not an object", R"({"p": [1]})", {S::member("p")}, false, "1", ""},
        {"not an array", R"({"p": {}})", {S::member("p")}, true, "1", ""},
        {"no such place", R"({"p": [1]})", {S::member("p"), S::at(1)}, false, "1", ""},
        {"not JSON: a brace short", R"({"p": {"q": 1})", {}, false, "1", ""},
        {"not JSON: a comment", "{\"p\": 1 // note\n}", {}, false, "1", ""},
        {"not JSON: text after it", R"({} {})", {}, false, "1", ""},
        {"not JSON: an open string", R"({"p": "})", {}, false, "1", ""},
    };
    for (const TextCase& c : cases) {
        std::string text = c.before, why;
        // Rows with `append` set add `value` as an array element; the others set the member
        // "track_file" on the object at `path`.
        const bool ok = c.append ? velkaram::append_json_element(text, c.path, c.value, why)
                                 : velkaram::set_json_member(text, c.path, "track_file", c.value, why);
        // A refusal must return false, give a reason, and leave the text exactly as it was, so a
        // failed edit never half-writes.
        if (c.after.empty()) {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_FALSE(why.empty()) << c.what;
            EXPECT_EQ(text, c.before) << c.what;
            continue;
        }
        ASSERT_TRUE(ok) << c.what << ": " << why;
        EXPECT_EQ(text, c.after) << c.what;
        // json::accept parses the output independently of velkaram's readers, so a splice that
        // matched `after` but broke the syntax would still be caught.
        EXPECT_TRUE(json::accept(text)) << c.what;
    }
}

namespace {

// A Box effect (groups Transform: Position, Scale; Attributes: Size, Colour, Opacity,
// Style, Picture) whose object ends with `tail`.
std::string description(const std::string& tail) {
    // The layer and effect names hold braces, quotes and ']' inside strings, so an edit that
    // counted brackets without honouring strings would land in the wrong place. `tail` is spliced
    // just before the effect object's closing brace.
    return R"({"format_version": 1,
 "scene": {"length": 16384, "width": 64, "height": 48, "tempo": 120, "beat_division": 4,
   "layers": [{"name": "top {\"1\"}", "segment": {"keys": [0, 16384]},
     "effects": [{"class_name": "Box effect", "name": "b]2", "segment": {"keys": [0, 16384]})" +
           tail + R"(}]}]}}
)";
}

// Registers the builtin classes, the example plugins and the scene classes, then runs
// build_description with `dir` as the base directory so the .track files named in the text are
// read from there. The built bytes are discarded, and the error text is copied into `why` whether
// or not the build succeeded.
bool builds(const testing_helpers::TempDir& dir, const std::string& text, std::string& why) {
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    factory.load_plugins((std::string(VK_PLUGIN_DIR) + "/example").c_str());
    register_scene_classes(factory);
    std::vector<uint8_t> bytes;
    velkaram::DescriptionError error;
    const bool ok = velkaram::build_description(factory, text, "demo.json", dir.path(), bytes, error);
    why = error.text();
    return ok;
}

// Names the parameter's group both by index and by name, and the parameter by name. The by_name
// flags are the ones the edits switch off to force the index-only and unfindable cases below.
ParamPlace by_name(const char* group, int index, const char* param) {
    ParamPlace p;
    p.group = index;
    p.group_name = group;
    p.group_by_name = true;
    p.param = param;
    p.param_by_name = true;
    return p;
}

// Like by_name for Opacity's group "Attributes" at index 1, plus the positions of an existing
// group entry and parameter entry in the text. entry(0, 0, ...) points at the first group and its
// first parameter.
ParamPlace entry(size_t group_entry, size_t param_entry, const char* param) {
    ParamPlace p = by_name("Attributes", 1, param);
    p.group_entry = group_entry;
    p.param_entry = param_entry;
    return p;
}

}  // namespace

// Each edit gives the description before it plus the members, byte for byte, and a
// description that builds (baking the file it names); a parameter without an object
// gets the smallest entry that finds it.
TEST(DescriptionTrackFiles, AParametersObjectTakesTheMembersOrTheSmallestEntryIsAdded) {
    testing_helpers::TempDir dir;
    std::string why;
    // The three files exist so that every accepted edit can also be built. g.track holds no keys
    // at all.
    ASSERT_TRUE(velkaram::write_track_file(dir.file("t.track"), {{0, 0.5f, 1}, {8, 1.0f, 0}}, why)) << why;
    ASSERT_TRUE(velkaram::write_track_file(dir.file("r.track"), {{0, 0.25f, 0}}, why)) << why;
    ASSERT_TRUE(velkaram::write_track_file(dir.file("g.track"), {}, why)) << why;
    const json file = "t.track";
    const json colour = json::array({"r.track", "g.track", nullptr, nullptr});
    // Per the rows-per-beat case, the third field marks a member that is updated only where the
    // object already has it. "track_file" is always written and "rows_per_beat" only replaced.
    const std::vector<ParamMember> members = {{"track_file", file, false}, {"rows_per_beat", 8, true}};
    // by_index drops group_by_name, so a new group entry is written with "index": 1. shadowed
    // drops param_by_name, and that edit is refused.
    ParamPlace by_index = by_name("Attributes", 1, "Opacity");
    by_index.group_by_name = false;
    ParamPlace shadowed = by_name("Attributes", 1, "Opacity");
    shadowed.param_by_name = false;

    struct Case {
        const char* what;
        std::string tail;
        ParamPlace place;
        std::vector<ParamMember> members;
        std::string after;  // the tail after the edit; "-": refused
    };
    // Where several entries describe the same parameter, the last one takes the edit. In the
    // "group given by index" row, the Opacity under the named Attributes entry changes and the one
    // under {"index": 1} does not. When nothing describes the parameter, the edit adds the
    // smallest missing piece: a params entry, then a params array, then a group entry, then the
    // "groups" array.
    const std::vector<Case> cases = {
        {"the object that names the track",
         R"(, "groups": [{"name": "Attributes", "params": [{"name": "Opacity", "static_value": 0.5, "track": "top:o"}]}])",
         entry(0, 0, "Opacity"), members,
         R"(, "groups": [{"name": "Attributes", "params": [{"name": "Opacity", "static_value": 0.5, "track": "top:o", "track_file": "t.track"}]}])"},
        {"a file named before is replaced",
         R"(, "groups": [{"name": "Attributes", "params": [{"name": "Opacity", "track_file": "old.track"}]}])",
         by_name("Attributes", 1, "Opacity"), members,
         R"(, "groups": [{"name": "Attributes", "params": [{"name": "Opacity", "track_file": "t.track"}]}])"},
        {"already named, laid out otherwise: nothing changes",
         R"(, "groups": [{"name": "Attributes", "params": [{"name":"Opacity","track_file":"t.track"}]}])",
         by_name("Attributes", 1, "Opacity"), members,
         R"(, "groups": [{"name": "Attributes", "params": [{"name":"Opacity","track_file":"t.track"}]}])"},
        {"rows per beat there is set too, absent it is not added",
         R"(, "groups": [{"name": "Attributes", "params": [{"name": "Opacity", "rows_per_beat": 4}]}])",
         by_name("Attributes", 1, "Opacity"), members,
         R"(, "groups": [{"name": "Attributes", "params": [{"name": "Opacity", "rows_per_beat": 8, "track_file": "t.track"}]}])"},
        {"the last object of the parameter, in a group given by index",
         R"(, "groups": [{"index": 1, "params": [{"name": "Opacity"}]}, {"name": "Attributes", "params": [{"name": "Opacity"}, {"name": "Size"}]}, {"index": 0, "params": [{"name": "Scale"}]}])",
         by_name("Attributes", 1, "Opacity"), members,
         R"(, "groups": [{"index": 1, "params": [{"name": "Opacity"}]}, {"name": "Attributes", "params": [{"name": "Opacity", "track_file": "t.track"}, {"name": "Size"}]}, {"index": 0, "params": [{"name": "Scale"}]}])"},
        {"a colour's files, one per channel",
         R"(, "groups": [{"name": "Attributes", "params": [{"name": "Colour", "static_value": [1, 0, 0, 1]}]}])",
         by_name("Attributes", 1, "Colour"), {{"track_file", colour, false}},
         R"(, "groups": [{"name": "Attributes", "params": [{"name": "Colour", "static_value": [1, 0, 0, 1], "track_file": ["r.track", "g.track", null, null]}]}])"},
        {"no object: added to its group's params",
         R"(, "groups": [{"name": "Attributes", "params": [{"name": "Size", "static_value": [8, 8]}]}])",
         by_name("Attributes", 1, "Opacity"), members,
         R"(, "groups": [{"name": "Attributes", "params": [{"name": "Size", "static_value": [8, 8]}, {"name": "Opacity", "track_file": "t.track"}]}])"},
        {"no object: params added to its group",
         R"(, "groups": [{"name": "Attributes", "flags": 0}])", by_name("Attributes", 1, "Opacity"), members,
         R"(, "groups": [{"name": "Attributes", "flags": 0, "params": [{"name": "Opacity", "track_file": "t.track"}]}])"},
        {"no group entry: one by name",
         R"(, "groups": [{"name": "Transform", "params": []}])", by_name("Attributes", 1, "Opacity"), members,
         R"(, "groups": [{"name": "Transform", "params": []}, {"name": "Attributes", "params": [{"name": "Opacity", "track_file": "t.track"}]}])"},
        {"no group entry, and its name does not find it: one by index",
         R"(, "groups": [])", by_index, members,
         R"(, "groups": [{"index": 1, "params": [{"name": "Opacity", "track_file": "t.track"}]}])"},
        {"no groups at all", "", by_name("Attributes", 1, "Opacity"), members,
         R"(, "groups": [{"name": "Attributes", "params": [{"name": "Opacity", "track_file": "t.track"}]}])"},
        {"laid out on lines",
         ",\n       \"groups\": [\n         {\n           \"name\": \"Attributes\",\n           \"params\": [\n"
         "             {\n               \"name\": \"Opacity\",\n               \"static_value\": 0.5\n             }\n"
         "           ]\n         }\n       ]",
         by_name("Attributes", 1, "Opacity"), members,
         ",\n       \"groups\": [\n         {\n           \"name\": \"Attributes\",\n           \"params\": [\n"
         "             {\n               \"name\": \"Opacity\",\n               \"static_value\": 0.5,\n"
         "               \"track_file\": \"t.track\"\n             }\n           ]\n         }\n       ]"},
        {"a parameter its name does not find", R"(, "groups": [])", shadowed, members, "-"},
        {"an effect given as chunks", R"(, "chunks": "AAAA")", by_name("Attributes", 1, "Opacity"), members, "-"},
        {"groups that are not an array", R"(, "groups": {})", by_name("Attributes", 1, "Opacity"), members, "-"},
    };
    for (const Case& c : cases) {
        const std::string before = description(c.tail);
        std::string text = before;
        const bool ok = velkaram::set_parameter_members(text, c.place, c.members, why);
        // "-" marks a refusal, which must give a reason and leave the description unchanged.
        if (std::string(c.after) == "-") {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_FALSE(why.empty()) << c.what;
            EXPECT_EQ(text, before) << c.what;
            continue;
        }
        ASSERT_TRUE(ok) << c.what << ": " << why;
        // Each accepted edit must equal the expected text byte for byte and must also build with
        // the real factory, which reads the named .track files from `dir`.
        EXPECT_EQ(text, description(c.after)) << c.what;
        EXPECT_TRUE(builds(dir, text, why)) << c.what << ": " << why;
    }
}

// The description is written only while it holds what the preview read, through a
// temporary renamed over it, keeping its mode; a link stays a link.
TEST(DescriptionTrackFiles, TheWriteKeepsTheModeAndNeverGoesOverEditsNotRead) {
    testing_helpers::TempDir dir;
    const std::string path = dir.write("demo.json", "{\"a\": 1}\n");
    // An unusual mode is set so the test can tell whether the write through a temporary carries it
    // over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string why;

    // The expected old text differs from what is on disk, so the write is refused with "changed on
    // disk" and the file keeps its contents.
    EXPECT_FALSE(velkaram::replace_description(path, "{\"a\": 0}\n", "{\"a\": 2}\n", why));
    EXPECT_NE(why.find("changed on disk"), std::string::npos) << why;
    EXPECT_EQ(testing_helpers::read_file(path), "{\"a\": 1}\n");

    ASSERT_TRUE(velkaram::replace_description(path, "{\"a\": 1}\n", "{\"a\": 2}\n", why)) << why;
    EXPECT_EQ(testing_helpers::read_file(path), "{\"a\": 2}\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the permission bits are compared; 07777 masks off the file-type bits of st_mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::string link = dir.file("link.json");
    // The link target is relative to the link's own directory. Writing through the link must
    // update demo.json and leave link.json a symbolic link.
    fs::create_symlink("demo.json", link);
    ASSERT_TRUE(velkaram::replace_description(link, "{\"a\": 2}\n", "{\"a\": 3}\n", why)) << why;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testing_helpers::read_file(path), "{\"a\": 3}\n");

    // A write that fails (here: over the process's file size limit) leaves the file.
    rlimit old {};
    // The soft size limit becomes 4 bytes, smaller than the 17-byte new text, so the temporary's
    // write fails. SIGXFSZ is ignored so the process gets an error back instead of being killed.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4;
    void (*previous)(int) = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wrote = velkaram::replace_description(path, "{\"a\": 3}\n", "{\"a\": 4, \"b\": 5}\n", why);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);
    // The old limit and signal handler are restored before these checks, so a failed expectation
    // does not leave them in place.
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(testing_helpers::read_file(path), "{\"a\": 3}\n");
    // The temporary's name contains ".partial-", and none may remain after the failed write.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".partial-"), std::string::npos) << "a temporary left behind";
}
