#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "helpers/TempDir.h"
#include "platform/HeardPosition.h"
#include "platform/Music.h"
#include "player/MusicClock.h"
#include "ui/MessageBox.h"

#ifndef VK_TEST_DATA
#error "VK_TEST_DATA must name the tests/data folder"
#endif

namespace {

const std::string kChime = std::string(VK_TEST_DATA) + "/chime.ogg";

class MusicClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ui::set_message_recorder([this](const ui::MessageRecord& r) { boxes.push_back(r); });
    }
    void TearDown() override {
        ui::set_message_recorder(nullptr);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    std::vector<ui::MessageRecord> boxes;
};

void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TEST_F(MusicClockTest, TimeFollowsTheStreamWhileMusicPlays) {
    player::MusicClock music;
    ASSERT_TRUE(music.open_music(kChime));
    // A frozen clock shows that the time comes from the stream, not the clock.
    music.set_clock_source([] { return 1000; });
    music.start_clock();
    ASSERT_TRUE(music.playing());
    int32_t first = music.get_time_ms();
    int32_t later = first;
    for (int i = 0; i < 100 && later <= first + 100; ++i) {
        wait_ms(20);
        later = music.get_time_ms();
    }
    EXPECT_GT(later, first + 100);
    EXPECT_LT(later, 4000);  // the chime is four seconds long
    music.stop_music();
    music.shutdown();
    EXPECT_FALSE(music.music_on());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MusicClockTest, MissingFileFallsBackToTheClockAndSaysWhereItLooked) {
    player::MusicClock music;
    int32_t now = 5000;
    music.set_clock_source([&] { return now; });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(music.open_music("music/no-such-song.ogg", "/no/such/folder"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(ui::program_name()) +
                  ": the music file \"music/no-such-song.ogg\" that the document names could not be opened "
                  "(looked for \"/no/such/folder/music/no-such-song.ogg\", \"/no/such/folder/no-such-song.ogg\", "
                  "\"music/no-such-song.ogg\", \"no-such-song.ogg\"); playing on the clock\n");
    EXPECT_TRUE(music.music_on());
    EXPECT_FALSE(music.has_stream());
    music.start_clock();
    now = 6500;
    EXPECT_EQ(music.get_time_ms(), 1500);
    EXPECT_TRUE(boxes.empty());
    music.shutdown();
}

// The name is looked for in the demo's folder as it stands, then as its bare name
// there, then the same two ways in the current folder.
TEST_F(MusicClockTest, TheNameIsFoundInTheDemosFolderThenTheCurrentOne) {
    testing_helpers::TempDir dir;
    std::filesystem::create_directories(dir.file("music"));
    std::filesystem::copy_file(kChime, dir.file("music/chime.ogg"));
    std::filesystem::copy_file(kChime, dir.file("bare.ogg"));
    const struct {
        const char* name;
        bool opens;
    } cases[] = {
        {"music/chime.ogg", true},
        {"C:\\demo\\bare.ogg", true},
        {"/elsewhere/music/bare.ogg", true},
        {"chime.ogg", false},
    };
    for (const auto& c : cases) {
        player::MusicClock music;
        testing::internal::CaptureStderr();
        EXPECT_EQ(music.open_music(c.name, dir.path()), c.opens) << c.name;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(music.has_stream(), c.opens) << c.name;
    }
    using Paths = std::vector<std::string>;
    const struct {
        const char* name;
        const char* folder;
        Paths tried;
    } lookups[] = {
        {"a/b.ogg", "demo", Paths{"demo/a/b.ogg", "demo/b.ogg", "a/b.ogg", "b.ogg"}},
        {"a/b.ogg", "demo/", Paths{"demo/a/b.ogg", "demo/b.ogg", "a/b.ogg", "b.ogg"}},
        {"a/b.ogg", "", Paths{"a/b.ogg", "b.ogg"}},
        {"b.ogg", "demo", Paths{"demo/b.ogg", "b.ogg"}},
        {"b.ogg", "", Paths{"b.ogg"}},
        {"C:\\music\\b.ogg", "demo", Paths{"demo/C:\\music\\b.ogg", "demo/b.ogg", "C:\\music\\b.ogg", "b.ogg"}},
        {"/abs/b.ogg", "demo", Paths{"/abs/b.ogg", "demo/b.ogg", "b.ogg"}},
        {"", "demo", Paths{}},
    };
    for (const auto& l : lookups)
        EXPECT_EQ(player::music_file_candidates(l.name, l.folder), l.tried) << l.name << " in \"" << l.folder << "\"";

    // Found in the current folder when the demo's folder has neither.
    testing_helpers::TempDir elsewhere;
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    player::MusicClock music;
    const bool opened = music.open_music("music/chime.ogg", elsewhere.path());
    std::filesystem::current_path(was);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(music.has_stream());
}

TEST_F(MusicClockTest, EmptyNameStartsSoundButNoStream) {
    player::MusicClock music;
    int32_t now = 0;
    music.set_clock_source([&] { return now; });
    EXPECT_TRUE(music.open_music(""));
    EXPECT_TRUE(music.music_on());
    EXPECT_FALSE(music.has_stream());
    music.start_clock();
    now = 250;
    EXPECT_EQ(music.get_time_ms(), 250);
    music.shutdown();
    EXPECT_FALSE(music.music_on());
}

TEST_F(MusicClockTest, OutputThatCannotOpenShowsTheCodedTextAndRunsOnTheClock) {
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
    player::MusicClock music;
    int32_t now = 100;
    music.set_clock_source([&] { return now; });
    EXPECT_FALSE(music.open_music(kChime));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "FMOD Error");
    EXPECT_EQ(boxes[0].text, "Error initializing output device.");
    EXPECT_EQ(boxes[0].icon, ui::Icon::kError);
    EXPECT_FALSE(music.music_on());
    music.start_clock();
    now = 400;
    EXPECT_EQ(music.get_time_ms(), 300);
}

TEST(MusicErrorText, CodesMapToTheirTexts) {
    EXPECT_STREQ(player::music_error_text(0), "No errors");
    EXPECT_STREQ(player::music_error_text(9), "File not found");
    EXPECT_STREQ(player::music_error_text(12), "Not enough memory ");
    EXPECT_STREQ(player::music_error_text(19), "Required Mediaplayer codec is not installed");
    EXPECT_STREQ(player::music_error_text(20), "Unknown error");
    EXPECT_STREQ(player::music_error_text(-1), "Unknown error");
}

TEST(Clock, MillisecondsAdvanceWithTheCounter) {
    int32_t a = player::clock_ms();
    wait_ms(30);
    int32_t b = player::clock_ms();
    EXPECT_GE(int32_t(uint32_t(b) - uint32_t(a)), 25);
}

TEST_F(MusicClockTest, TimeGoesOnAfterTheMusicEnds) {
    // A scene may be longer than its music: when the stream has played out, the time
    // continues on the clock from where the stream stopped instead of standing still.
    player::MusicClock music;
    ASSERT_TRUE(music.open_music(std::string(VK_TEST_DATA) + "/blip.ogg"));  // 0.3 s
    music.start_clock();
    ASSERT_TRUE(music.playing());
    int32_t previous = music.get_time_ms();
    int32_t now = previous;
    for (int i = 0; i < 150 && now < 900; ++i) {
        wait_ms(10);
        now = music.get_time_ms();
        EXPECT_GE(now, previous);
        previous = now;
    }
    EXPECT_GE(now, 900);
    music.shutdown();
}

// The heard position drives the time while the stream plays; once it has ended the
// clock carries on from the last position heard, without a step either way.
TEST(MusicClockHandOver, TheClockTakesOverFromTheHeardPositionAtTheEnd) {
    platform::HeardPosition::Config config;
    config.frequency = 1000;
    config.counter_frequency = 1000000;  // counter in microseconds
    platform::HeardPosition heard(config);
    uint64_t counter = 0;
    bool ended = false;
    int32_t clock = 70000;

    player::MusicClock music;
    music.set_clock_source([&] { return clock; });
    music.set_stream_source({[&] { return heard.position_ms(counter); }, [&] { return ended; }});
    music.start_clock();
    ASSERT_TRUE(music.playing());
    heard.mixed(100, 100, 0);
    counter = 40000;
    clock += 40;
    EXPECT_EQ(music.get_time_ms(), 40);
    heard.mixed(200, 100, 100000);
    counter = 130000;
    clock += 90;
    EXPECT_EQ(music.get_time_ms(), 130);
    // The decoder has finished; what is queued is still being heard. The fraction of a
    // millisecond the heard position had is kept: the clock goes on from it.
    ended = true;
    counter = 145300;
    clock += 15;
    EXPECT_NEAR(music.time_ms(), 145.3, 1e-9);
    EXPECT_FALSE(music.playing());
    EXPECT_NEAR(music.time_ms(), 145.3, 1e-9) << "no step at the hand-over";
    EXPECT_EQ(music.get_time_ms(), 145);
    clock += 500;
    EXPECT_NEAR(music.time_ms(), 645.3, 1e-9);
    EXPECT_EQ(music.get_time_ms(), 645);
}

// Seeks, pauses and loops on the clock alone: each step of a preview's keys, with the
// clock stepped by hand so that every answer is exact.
TEST(MusicClockSteering, SeekPauseAndLoopMoveTheClockTime) {
    int32_t clock = 1000;
    player::MusicClock music;
    music.set_clock_source([&] { return clock; });
    music.start_clock();
    clock += 500;
    EXPECT_EQ(music.time_ms(), 500.0);
    music.seek(2000.0);
    EXPECT_EQ(music.time_ms(), 2000.0);
    clock += 100;
    EXPECT_EQ(music.time_ms(), 2100.0);
    music.pause();
    clock += 1000;
    EXPECT_EQ(music.time_ms(), 2100.0) << "a paused clock stands";
    music.seek(300.0);
    EXPECT_EQ(music.time_ms(), 300.0) << "a seek while paused moves the paused time";
    clock += 1000;
    EXPECT_TRUE(music.paused());
    EXPECT_EQ(music.time_ms(), 300.0);
    music.resume();
    clock += 50;
    EXPECT_EQ(music.time_ms(), 350.0) << "resume plays on from where it stood";
    music.seek(-40.0);
    EXPECT_EQ(music.time_ms(), 0.0) << "nothing before the start";
    music.seek(350.0);

    music.set_loop(300.0, 400.0);
    clock += 60;
    EXPECT_EQ(music.time_ms(), 300.0) << "reaching the end goes back to the start";
    EXPECT_EQ(music.loops_taken(), 1);
    clock += 99;
    EXPECT_EQ(music.time_ms(), 399.0);
    music.clear_loop();
    clock += 10;
    EXPECT_EQ(music.time_ms(), 409.0);
    music.set_loop(500.0, 500.0);
    EXPECT_FALSE(music.looping()) << "an empty loop is no loop";
}

// With a stream, a seek moves the music itself: the decoder's own position (not the
// clock's bookkeeping) is where the seek asked, a pause silences the stream, and a
// seek past the music's end carries on on the clock from there.
TEST_F(MusicClockTest, SeeksAndPausesMoveTheStream) {
    player::MusicClock music;
    ASSERT_TRUE(music.open_music(kChime));  // four seconds
    music.start_clock();
    ASSERT_TRUE(music.playing());
    music.seek(2500.0);
    ASSERT_TRUE(music.playing());
    EXPECT_GE(platform::music_stream_position_ms(music.stream()), 2500);
    EXPECT_LT(platform::music_stream_position_ms(music.stream()), 3000);
    EXPECT_GE(music.time_ms(), 2500.0);
    double later = music.time_ms();
    for (int i = 0; i < 100 && later < 2600.0; ++i) {
        wait_ms(10);
        later = music.time_ms();
    }
    EXPECT_GE(later, 2600.0) << "the heard position goes on from the seek";

    music.pause();
    EXPECT_FALSE(music.playing());
    EXPECT_TRUE(platform::music_ended(music.stream())) << "the stream is silent while paused";
    const double held = music.time_ms();
    wait_ms(100);
    EXPECT_EQ(music.time_ms(), held);
    music.resume();
    EXPECT_TRUE(music.playing());
    EXPECT_GE(platform::music_stream_position_ms(music.stream()), int32_t(held));
    EXPECT_GE(music.time_ms(), held);

    music.seek(6000.0);
    double after_end = music.time_ms();
    for (int i = 0; i < 100 && after_end < 6100.0; ++i) {
        wait_ms(10);
        after_end = music.time_ms();
    }
    EXPECT_GE(after_end, 6100.0) << "past the music the clock goes on from the seek";
    EXPECT_LT(after_end, 8000.0);
    music.shutdown();
    EXPECT_TRUE(boxes.empty());
}
