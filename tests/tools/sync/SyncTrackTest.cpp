/*
 * Checks the sync pieces against fixed expectations: track evaluation against a reference, bit for
 * bit; key editing by row; track names; .track file names and bytes; and the message stream in
 * both directions. SyncMessageReader is driven as a client drives it: set_track_count, then feed
 * bytes split anywhere, then call next until it reports NeedMore or Error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "helpers/TempDir.h"
#include "tools/sync/ReferenceValue.h"
#include "velkaram/SyncProtocol.h"
#include "velkaram/SyncTrack.h"
#include "velkaram/TrackFile.h"

using velkaram::SyncKey;
using velkaram::SyncMessage;
using velkaram::SyncMessageReader;

namespace {

// memcmp compares representations, so 0.0 and -0.0 differ and a NaN matches an identical NaN,
// where == would say otherwise.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(SyncTrack, EvaluatesAsTheTrackerLibraryBitForBit) {
    // The library's own worked case: 0.1f to 0.5f, linear, halfway.
    EXPECT_TRUE(same_bits(velkaram::sync_value({{0, 0.1f, 1}, {2, 0.5f, 0}}, 1.0), 0.30000000447034836));

    struct Case {
        const char* what;
        std::vector<SyncKey> keys;
        std::vector<double> rows;
    };
    // The rows probe before the first key, exactly on keys, between keys, after the last key and
    // at negative rows, across key types 0 to 3.
    const std::vector<Case> cases = {
        {"no keys", {}, {-3.0, 0.0, 7.5}},
        {"one key", {{4, 2.5f, 1}}, {-1.0, 4.0, 4.5, 100.0}},
        {"step", {{0, 1.0f, 0}, {8, 3.0f, 1}, {16, -1.0f, 0}}, {-0.5, 0.0, 3.7, 7.999, 8.0, 12.25, 16.0, 20.0}},
        {"linear", {{2, 0.1f, 1}, {10, 0.7f, 1}}, {1.9, 2.0, 2.5, 5.125, 9.999, 10.0}},
        {"smooth", {{0, -0.3f, 2}, {12, 0.9f, 0}}, {0.0, 0.25, 3.0, 6.0, 6.5, 11.75, 12.0}},
        {"ramp", {{-4, 1e3f, 3}, {4, 1e-3f, 1}, {9, 2.0f, 0}}, {-4.0, -3.3, 0.0, 3.9, 4.0, 6.6}},
        // The fractional row counts inside the first row of a segment.
        {"inside the first row", {{5, 0.0f, 1}, {6, 1.0f, 0}}, {5.0, 5.25, 5.75}},
        {"negative rows", {{-20, 0.2f, 2}, {-10, 0.4f, 3}, {0, 0.1f, 0}}, {-25.0, -15.5, -10.0, -4.2, 0.0}},
    };
    for (const Case& c : cases) {
        velkaram::SyncTrack track;
        track.assign(c.keys);
        for (double row : c.rows)
            EXPECT_TRUE(same_bits(track.value(row), sync_test::reference(c.keys, row)))
                << c.what << " at row " << row << ": " << track.value(row) << " vs " << sync_test::reference(c.keys, row);
    }
}

// Row 8 is set twice, and the second set_key replaces the first key instead of adding one. keys()
// comes back sorted by row even though row 0 was set last, and delete_key reports whether a key
// stood at that row.
TEST(SyncTrack, KeysAreSetReplacedAndDeletedByRow) {
    velkaram::SyncTrack track;
    track.set_key({8, 1.0f, 1});
    track.set_key({0, 2.0f, 0});
    track.set_key({8, 3.0f, 2});
    ASSERT_EQ(track.keys(), (std::vector<SyncKey>{{0, 2.0f, 0}, {8, 3.0f, 2}}));
    EXPECT_FALSE(track.delete_key(4));
    EXPECT_TRUE(track.delete_key(0));
    EXPECT_EQ(track.keys(), (std::vector<SyncKey>{{8, 3.0f, 2}}));
}

TEST(SyncTrack, NamesFollowTheEditorsRules) {
    std::string why;
    EXPECT_TRUE(velkaram::check_track_name("top:b2.colour.r", why));
    EXPECT_FALSE(velkaram::check_track_name("", why));
    // The length argument keeps the embedded NUL; built from the bare literal, the string would
    // stop at 'a'.
    EXPECT_FALSE(velkaram::check_track_name(std::string("a\0b", 3), why));
    EXPECT_TRUE(velkaram::check_track_name(std::string(199, 'n'), why));
    EXPECT_FALSE(velkaram::check_track_name(std::string(200, 'n'), why));
    EXPECT_NE(why.find("200"), std::string::npos) << why;
}

TEST(TrackFile, NamesAndBytesAreTheTrackersOwn) {
    // A byte outside the kept set becomes '-' plus two uppercase hex digits: ':' is -3A, a space
    // -20 and '#' -23. '-' itself becomes -2D, so an escape can't be taken for a literal dash.
    // Letters, '.', '_' and '/' pass through, and each byte of a multibyte UTF-8 character is
    // escaped on its own.
    EXPECT_EQ(velkaram::track_file_name("sync", "camera:rot.y"), "sync_camera-3Arot.y.track");
    EXPECT_EQ(velkaram::track_file_name("sync", "a b#c-d/e_f\xC3\xA9"), "sync_a-20b-23c-2Dd/e_f-C3-A9.track");
    // The keys are written in the order given, row 1 before row -2; only parsing checks order.
    const std::vector<uint8_t> bytes = velkaram::track_file_bytes({{1, 1.0f, 1}, {-2, -0.5f, 3}});
    const std::vector<uint8_t> expected = {2,    0,    0,    0,    1,    0,    0,    0,    0, 0, 0x80, 0x3F, 1,
                                           0xFE, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0xBF, 3};
    EXPECT_EQ(bytes, expected);
}

TEST(TrackFile, ReadsBackWhatItWroteAndRefusesBrokenFiles) {
    testing_helpers::TempDir dir;
    const std::vector<SyncKey> keys = {{0, 0.25f, 0}, {3, -7.5f, 1}, {64, 1e-9f, 2}, {65, 3.0f, 3}};
    std::string why;
    const std::string path = dir.file("sync_t.track");
    ASSERT_TRUE(velkaram::write_track_file(path, keys, why)) << why;
    std::vector<SyncKey> back;
    ASSERT_TRUE(velkaram::read_track_file(path, back, why)) << why;
    EXPECT_EQ(back, keys);

    std::vector<uint8_t> good = velkaram::track_file_bytes(keys);
    struct Broken {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    std::vector<uint8_t> short_file(good.begin(), good.end() - 1);
    std::vector<uint8_t> type4 = good;
    // 4 + 9 + 8 reaches the type byte of the second key, past a four-byte count and one nine-byte
    // key.
    type4[4 + 9 + 8] = 4;
    // Two keys on row 5: rows must strictly increase, so an equal row is refused as well as a
    // smaller one.
    std::vector<uint8_t> unordered = velkaram::track_file_bytes({{5, 1.0f, 0}, {5, 2.0f, 0}});
    const std::vector<Broken> cases = {
        {"empty", {}, "shorter"},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, "negative"},
        {"short", short_file, "bytes where"},
        {"type 4", type4, "unknown type 4"},
        {"rows out of order", unordered, "does not come after"},
    };
    for (const Broken& b : cases) {
        EXPECT_FALSE(velkaram::parse_track_file(b.bytes, back, why)) << b.what;
        EXPECT_NE(why.find(b.says), std::string::npos) << b.what << ": " << why;
    }
}

TEST(SyncProtocol, ReadsTheEditorsStreamInAnyPieces) {
    // The reader first expects these 12 greeting bytes. The seven captured bytes then come out as
    // two messages, a pause with pause set and a set-row to row 0, as got[0] and got[1] check.
    std::vector<uint8_t> stream(velkaram::sync_wire::kServerGreeting, velkaram::sync_wire::kServerGreeting + 12);
    // What the editor sends on connect, as captured from it, then a key and the rest.
    for (uint8_t b : {0x04, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00}) stream.push_back(b);
    for (const auto& m : {velkaram::sync_set_key(1, {300, 0.75f, 2}), velkaram::sync_delete_key(0, 7),
                          velkaram::sync_editor_set_row(-2), velkaram::sync_pause(false), velkaram::sync_save_tracks()})
        stream.insert(stream.end(), m.begin(), m.end());

    // Pieces of the whole stream, 1, 2, 5 and 13 bytes split the greeting and the messages at many
    // offsets. The reader must therefore carry partial messages across feed calls.
    for (size_t piece : {stream.size(), size_t(1), size_t(2), size_t(5), size_t(13)}) {
        SyncMessageReader reader;
        // Two tracks make index 1 valid for the set-key message; a track index at or above the
        // count is an error.
        reader.set_track_count(2);
        std::vector<SyncMessage> got;
        for (size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(stream.data() + at, std::min(piece, stream.size() - at));
            SyncMessage m;
            std::string why;
            SyncMessageReader::Result r;
            while ((r = reader.next(m, why)) == SyncMessageReader::Result::Message) got.push_back(m);
            ASSERT_EQ(r, SyncMessageReader::Result::NeedMore) << why;
        }
        ASSERT_EQ(got.size(), 7u) << "pieces of " << piece;
        EXPECT_EQ(got[0].kind, SyncMessage::Kind::Pause);
        EXPECT_TRUE(got[0].pause);
        EXPECT_EQ(got[1].kind, SyncMessage::Kind::SetRow);
        EXPECT_EQ(got[1].row, 0);
        EXPECT_EQ(got[2].kind, SyncMessage::Kind::SetKey);
        EXPECT_EQ(got[2].track, 1u);
        EXPECT_EQ(got[2].key, (SyncKey{300, 0.75f, 2}));
        EXPECT_EQ(got[3].kind, SyncMessage::Kind::DeleteKey);
        EXPECT_EQ(got[3].key.row, 7);
        EXPECT_EQ(got[4].row, -2);
        EXPECT_FALSE(got[5].pause);
        EXPECT_EQ(got[6].kind, SyncMessage::Kind::SaveTracks);
        EXPECT_EQ(reader.pending(), 0u);
    }
}

TEST(SyncProtocol, HostileMessagesAreErrorsThatSayWhatWasWrong) {
    const std::string greeting = velkaram::sync_wire::kServerGreeting;
    // Prefixing the greeting gets past the handshake, so the error comes from the message after
    // it.
    auto with_greeting = [&](std::vector<uint8_t> m) {
        m.insert(m.begin(), greeting.begin(), greeting.end());
        return m;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"unknown command", with_greeting({0x06}), "unknown command 0x06"},
        {"key type 4", with_greeting(velkaram::sync_set_key(0, {1, 1.0f, 4})), "unknown type 4"},
        {"key for a track never asked", with_greeting(velkaram::sync_set_key(3, {1, 1.0f, 1})), "track 3"},
        {"delete on a track never asked", with_greeting(velkaram::sync_delete_key(9, 1)), "track 9"},
        {"another greeting", {'h', 'e', 'l', 'l', 'o', ',', ' ', 'y'}, "hello, demo!"},
    };
    for (const Case& c : cases) {
        SyncMessageReader reader;
        reader.set_track_count(1);
        reader.feed(c.bytes.data(), c.bytes.size());
        SyncMessage m;
        std::string why;
        EXPECT_EQ(reader.next(m, why), SyncMessageReader::Result::Error) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }
}

TEST(SyncProtocol, TheDemoSendsOnlyGetTrackAndSetRow) {
    std::vector<uint8_t> get;
    std::string why;
    ASSERT_TRUE(velkaram::sync_get_track("cam:x", get, why));
    // Command byte 2, then a four-byte length of 5, then the name's bytes with no terminator.
    EXPECT_EQ(get, (std::vector<uint8_t>{2, 0, 0, 0, 5, 'c', 'a', 'm', ':', 'x'}));
    EXPECT_FALSE(velkaram::sync_get_track(std::string(300, 'x'), get, why));
    // 258 is 1 × 256 + 2, so the row follows command byte 3 as four big-endian bytes.
    EXPECT_EQ(velkaram::sync_set_row(258), (std::vector<uint8_t>{3, 0, 0, 1, 2}));
    const std::vector<uint8_t> hello = velkaram::sync_greeting();
    EXPECT_EQ(std::string(hello.begin(), hello.end()), "hello, synctracker!");
}
