#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers/TempDir.h"
#include "tools/preview/PreviewProcess.h"
#include "tools/DescriptionFolder.h"
#include "tools/sync/TestEditor.h"
#include "velkaram/SyncProtocol.h"
#include "velkaram/TrackFile.h"

// The preview following a sync tracker's editor, the editor's part played by the test
// on loopback: what the preview asks for, what its window shows, what it says on its
// status lines and what it writes.

using testing_helpers::TempDir;
using json = nlohmann::json;
using velkaram::SyncKey;
namespace fs = std::filesystem;

namespace {

using preview_test::kPatienceSeconds;

// A 64 x 48 scene at 2048 ticks a second (128 ticks a row at 8 rows a beat) covered
// by a white picture tinted red, its colour a track; the picture's position is made a
// track by --tracks.
std::string description() {
    return R"({"format_version": 1,
 "files": [{"item": {"class_name": "Image", "file": "white.tga"}}],
 "scene": {"length": 16384, "width": 64, "height": 48, "tempo": 120, "beat_division": 4,
   "background": [0, 0, 0, 1],
   "layers": [{"name": "top", "segment": {"keys": [0, 16384]},
     "effects": [{"class_name": "Picture", "name": "b2", "segment": {"keys": [0, 16384]},
       "groups": [{"name": "Transform", "params": [{"name": "Position", "static_value": [32, 24]}]},
         {"name": "Attributes", "params": [
         {"name": "Picture", "static_value": {"file": 0}},
         {"name": "Size", "static_value": [64, 48]},
         {"name": "Colour", "static_value": [1, 0, 0, 1], "track": "top:b2.colour"}]}]}]}]}}
)";
}

using Preview = preview_test::PreviewProcess;

std::string get_tracks(const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& n : names) {
        std::vector<uint8_t> b;
        std::string why;
        velkaram::sync_get_track(n, b, why);
        all.append(b.begin(), b.end());
    }
    return all;
}

void send(sync_test::Editor& editor, const std::vector<uint8_t>& bytes) { editor.send(bytes); }

// Waits until the editor has received `size` bytes on this connection.
bool receives(sync_test::Editor& editor, size_t size) {
    for (int i = 0; i < kPatienceSeconds * 100 && editor.received().size() < size; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return editor.received().size() >= size;
}

// A connection as the editor takes it: the greeting both ways, PAUSE 1 and SET_ROW of
// the editor's row, then the demo's GET_TRACKs, which must be `names` in order.
void connect(sync_test::Editor& editor, Preview& preview, const std::vector<std::string>& names, int32_t row) {
    ASSERT_TRUE(editor.accept_ready(kPatienceSeconds * 1000)) << preview.err();
    ASSERT_TRUE(receives(editor, 19));
    EXPECT_EQ(editor.received(), "hello, synctracker!");
    editor.received().clear();
    editor.send(std::string("hello, demo!"));
    send(editor, velkaram::sync_pause(true));
    send(editor, velkaram::sync_editor_set_row(row));
    const std::string asks = get_tracks(names);
    ASSERT_TRUE(receives(editor, asks.size()));
    // A preview still playing when the greeting comes (the first connection, before
    // the editor's PAUSE is read) rightly reports its row after asking: SET_ROW only.
    std::string got = editor.received();
    while (got.size() >= asks.size() + 5 && got[got.size() - 5] == 3) got.resize(got.size() - 5);
    EXPECT_EQ(got, asks);
    editor.received().clear();
    json connected = preview.next("sync_connected");
    ASSERT_FALSE(connected.is_null()) << preview.err();
    for (size_t i = 0; i < names.size(); ++i) {
        json t = preview.next("sync_track");
        EXPECT_EQ(t["index"], i);
        EXPECT_EQ(t["name"], names[i]);
    }
    EXPECT_EQ(preview.next("sync_pause")["paused"], true);
    EXPECT_EQ(preview.next("sync_row")["row"], row);
}

}  // namespace

TEST(PreviewSync, AnEditorDrivesTheTracksSeeksPausesSavesAndSurvivesHostileMessages) {
    TempDir dir;
    const std::string source = dir.write("demo.json", description());
    dir.write("white.tga", description_folder::tga(255, 255, 255));
    sync_test::Editor editor;
    Preview preview(dir, {source, "--status", "--plugins", std::string(VK_PLUGIN_DIR) + "/picture", "--rocket",
                          "127.0.0.1:" + std::to_string(editor.port()), "--tracks", "top/b2/Transform/Position"});
    const std::vector<std::string> names = {"top:b2.colour.r", "top:b2.colour.g", "top:b2.colour.b", "top:b2.colour.a",
                                            "top:b2.Transform.Position.x", "top:b2.Transform.Position.y"};
    connect(editor, preview, names, 16);

    // Without keys the box has its own colour.
    EXPECT_EQ(preview.settles(20, 20, 0xFF0000), 0xFF0000) << preview.err();

    // Keys on red and green, green in two pieces: the box turns green at the paused row.
    send(editor, velkaram::sync_set_key(0, {0, 0.0f, SyncKey::kStep}));
    const std::vector<uint8_t> green = velkaram::sync_set_key(1, {8, 1.0f, SyncKey::kLinear});
    send(editor, std::vector<uint8_t>(green.begin(), green.begin() + 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send(editor, std::vector<uint8_t>(green.begin() + 3, green.end()));
    json key = preview.next("sync_key");
    EXPECT_EQ(key["track"], "top:b2.colour.r");
    key = preview.next("sync_key");
    EXPECT_EQ(key["track"], "top:b2.colour.g");
    EXPECT_EQ(key["row"], 8);
    EXPECT_EQ(key["type"], "linear");
    EXPECT_EQ(preview.settles(20, 20, 0x00FF00), 0x00FF00);

    // A ramp from 1 at row 8 down to 0 at row 24: at the editor's row 16, halfway,
    // the library gives 1 - 0.5^2 = 0.75.
    send(editor, velkaram::sync_set_key(1, {8, 1.0f, SyncKey::kRamp}));
    send(editor, velkaram::sync_set_key(1, {24, 0.0f, SyncKey::kStep}));
    preview.next("sync_key");
    preview.next("sync_key");
    // 0.75 of 255 is 191.25: the picture shows 0xBF or 0xC0 depending on rounding.
    const long ramp = preview.settles(20, 20, 0x00BF00);
    EXPECT_TRUE(ramp == 0x00BF00 || ramp == 0x00C000) << std::hex << ramp;

    // SET_ROW seeks: at row 24 and after, the ramp's end holds green at 0.
    send(editor, velkaram::sync_editor_set_row(30));
    json row = preview.next("sync_row");
    EXPECT_EQ(row["row"], 30);
    EXPECT_EQ(row["ticks"], 30 * 128);
    EXPECT_EQ(preview.settles(20, 20, 0x000000), 0x000000);

    // DELETE_KEY: a track without keys gives the parameter back its own animation.
    send(editor, velkaram::sync_delete_key(1, 24));
    send(editor, velkaram::sync_delete_key(1, 8));
    send(editor, velkaram::sync_delete_key(0, 0));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(preview.next("sync_delete")["found"], true);
    EXPECT_EQ(preview.settles(20, 20, 0xFF0000), 0xFF0000);

    // PAUSE 0 plays: the preview reports whole rows with SET_ROW and sends nothing else.
    send(editor, velkaram::sync_pause(false));
    EXPECT_EQ(preview.next("sync_pause")["paused"], false);
    ASSERT_TRUE(receives(editor, 15));
    send(editor, velkaram::sync_pause(true));
    EXPECT_EQ(preview.next("sync_pause")["paused"], true);
    {
        const std::string& sent = editor.received();
        int32_t previous = 29;
        for (size_t at = 0; at + 5 <= sent.size(); at += 5) {
            ASSERT_EQ(sent[at], 3) << "only SET_ROW while playing";
            const int32_t r = int32_t(uint32_t(uint8_t(sent[at + 1])) << 24 | uint32_t(uint8_t(sent[at + 2])) << 16 |
                                      uint32_t(uint8_t(sent[at + 3])) << 8 | uint8_t(sent[at + 4]));
            EXPECT_GT(r, previous) << "each row once, onwards";
            previous = r;
        }
        EXPECT_EQ(sent.size() % 5, 0u);
    }

    // SAVE_TRACKS writes every track beside the description; the files read back to
    // the editor's keys. The description names them: each tracked parameter's object
    // takes "track_file", and not another byte of it changes.
    const std::vector<SyncKey> blue = {{4, 0.25f, SyncKey::kSmooth}, {12, 1.0f, SyncKey::kStep}};
    for (const SyncKey& k : blue) send(editor, velkaram::sync_set_key(2, k));
    preview.next("sync_key");
    preview.next("sync_key");
    EXPECT_EQ(preview.settles(20, 20, 0xFF00FF), 0xFF00FF);
    const int reloads = preview.count("reloaded");
    send(editor, velkaram::sync_save_tracks());
    json saved = preview.next("sync_save");
    ASSERT_FALSE(saved.is_null());
    EXPECT_EQ(saved["files"].size(), names.size());
    std::vector<SyncKey> back;
    std::string why;
    ASSERT_TRUE(velkaram::read_track_file(dir.file("demo_top-3Ab2.colour.b.track"), back, why)) << why;
    EXPECT_EQ(back, blue);
    ASSERT_TRUE(velkaram::read_track_file(dir.file("demo_top-3Ab2.Transform.Position.x.track"), back, why)) << why;
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(saved["params"][0]["track_file"][2], "demo_top-3Ab2.colour.b.track");
    EXPECT_EQ(saved["by"], "editor");
    EXPECT_EQ(saved["description"], "updated") << saved;
    const json colour_files = saved["params"][0]["track_file"];
    const json position_files = saved["params"][1]["track_file"];
    EXPECT_EQ(position_files, json({"demo_top-3Ab2.Transform.Position.x.track", "demo_top-3Ab2.Transform.Position.y.track"}));
    std::string named = description();
    {
        // The values as the preview lays out an array: ", " between its names.
        auto one_line = [](const json& files) {
            std::string out = "[";
            for (size_t i = 0; i < files.size(); ++i) out += (i ? ", " : "") + files[i].dump();
            return out + "]";
        };
        for (const auto& [object_start, files] : {std::pair<std::string, json>{"{\"name\": \"Position\"", position_files},
                                                   std::pair<std::string, json>{"{\"name\": \"Colour\"", colour_files}}) {
            const size_t at = named.find('}', named.find(object_start));
            named.insert(at, ", \"track_file\": " + one_line(files));
        }
    }
    EXPECT_EQ(testing_helpers::read_file(source), named);
    json as_read = json::parse(description());
    as_read["scene"]["layers"][0]["effects"][0]["groups"][0]["params"][0]["track_file"] = position_files;
    as_read["scene"]["layers"][0]["effects"][0]["groups"][1]["params"][2]["track_file"] = colour_files;
    EXPECT_EQ(json::parse(testing_helpers::read_file(source)), as_read);

    // The write brings one rebuild, which bakes the files; the editor's keys still
    // drive the colour.
    EXPECT_FALSE(preview.next("reloaded").is_null()) << preview.err();
    EXPECT_EQ(preview.settles(20, 20, 0xFF00FF), 0xFF00FF);
    // Ctrl+S in the window saves the same way; the description already names the
    // files, so it stays as it is.
    fs::remove(dir.file("demo_top-3Ab2.colour.b.track"));
    preview.keys("ctrl+s");
    saved = preview.next("sync_save");
    EXPECT_EQ(saved["by"], "Ctrl+S");
    EXPECT_EQ(saved["description"], "unchanged") << saved;
    ASSERT_TRUE(velkaram::read_track_file(dir.file("demo_top-3Ab2.colour.b.track"), back, why)) << why;
    EXPECT_EQ(back, blue);
    EXPECT_EQ(testing_helpers::read_file(source), named);
    // A loop would have brought another reload by now; a key the editor sends after
    // still shows: the tracks are bound to the rebuilt document.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    send(editor, velkaram::sync_set_key(2, {12, 0.0f, SyncKey::kStep}));
    preview.next("sync_key");
    EXPECT_EQ(preview.count("reloaded"), reloads + 1);
    EXPECT_EQ(preview.settles(20, 20, 0xFF0000), 0xFF0000);

    // Hostile messages each end the connection with one line that names the problem;
    // the preview plays on, connects again and asks for the same tracks in order.
    struct Hostile {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    const std::vector<Hostile> hostile = {
        {"unknown command", {0x07, 0x01}, "unknown command 0x07"},
        {"key type above 3", velkaram::sync_set_key(0, {1, 1.0f, 4}), "unknown type 4"},
        {"track never asked for", velkaram::sync_set_key(6, {1, 1.0f, 0}), "track 6"},
        {"delete on a track never asked for", velkaram::sync_delete_key(99, 1), "track 99"},
    };
    for (const Hostile& h : hostile) {
        send(editor, h.bytes);
        json gone = preview.next("sync_disconnected");
        ASSERT_FALSE(gone.is_null()) << h.what;
        EXPECT_NE(gone["reason"].get<std::string>().find(h.says), std::string::npos) << h.what << ": " << gone;
        EXPECT_NE(preview.err().find(h.says), std::string::npos) << h.what;
        ASSERT_TRUE(preview.running()) << h.what;
        connect(editor, preview, names, 0);
    }
    // The editor quits: the preview keeps the last values and plays on.
    send(editor, velkaram::sync_set_key(1, {0, 1.0f, SyncKey::kStep}));
    preview.next("sync_key");
    editor.drop();
    EXPECT_FALSE(preview.next("sync_disconnected").is_null());
    // Red's own value, green's last key, and blue's own at row 0, now baked from the
    // file saved: 0.25 until its first key, 63.75 of 255.
    const long last = preview.settles(20, 20, 0xFFFF40);
    EXPECT_TRUE(last == 0xFFFF40 || last == 0xFFFF3F) << std::hex << last;

    // A description saved behind the preview's back that has not been read yet (it
    // does not build) is never overwritten by a save.
    const std::string unread = named.substr(0, named.size() / 2);
    dir.write("demo.json", unread);
    EXPECT_FALSE(preview.next("error").is_null());
    preview.keys("ctrl+s");
    saved = preview.next("sync_save");
    EXPECT_EQ(saved["description"], "left alone") << saved;
    EXPECT_NE(saved.value("description_reason", "").find("changed on disk"), std::string::npos) << saved;
    EXPECT_NE(preview.err().find("not updated"), std::string::npos);
    EXPECT_EQ(testing_helpers::read_file(source), unread);
    EXPECT_EQ(preview.quit(), 0) << preview.err();
}
