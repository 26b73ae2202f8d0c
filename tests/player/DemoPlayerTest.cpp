#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PlayerFixtures.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FixedFrameRate.h"
#include "document/LoadedDocument.h"
#include "effects/InfoEffectC.h"
#include "gldevice/GLDeviceC.h"
#include "platform/DebugLog.h"
#include "platform/EventInjection.h"
#include "platform/GLContext.h"
#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"
#include "player/BuiltinClasses.h"
#include "player/DemoPlayerC.h"
#include "player/FrameRecorder.h"
#include "ui/MessageBox.h"

using namespace fixtures;

namespace {

std::array<int, 3> pixel_at(int x, int y) {
    uint8_t p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

bool near(const std::array<int, 3>& p, int r, int g, int b) {
    return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3;
}

// Whether a pixel of the colour lies within `radius` pixels of (x, y).
bool colour_near(int x, int y, int radius, int r, int g, int b) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (near(pixel_at(x + dx, y + dy), r, g, b)) return true;
    return false;
}

class DemoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        trace().clear();
        ui::set_message_recorder([this](const ui::MessageRecord& r) { boxes.push_back(r); });
        platform::set_debug_sink([this](const char* line) { lines.emplace_back(line); });
        player = std::make_unique<DemoPlayerC>();
        player::register_builtin_classes(player->factory());
        player->register_class(&trace_effect_desc());
        player->register_class(&trace_item_desc());
        player->register_class(&refusing_device_desc());
        player->load_plugins(kExamplePlugins.c_str());
        ASSERT_TRUE(player->init(nullptr, false));
        ASSERT_NE(player->factory().find_descriptor(kBoxEffect), nullptr) << "the example plugin did not load";
    }
    void TearDown() override {
        player.reset();
        ui::set_message_recorder(nullptr);
        platform::set_debug_sink(nullptr);
    }

    void load(const std::function<void(DocumentParts&)>& fill, const ClassIdentC& device = GLDeviceC::class_id()) {
        std::vector<uint8_t> doc = build_document(player->factory(), fill, device);
        ASSERT_EQ(player->load_document(doc.data(), uint32_t(doc.size())), 0) << (boxes.empty() ? "" : boxes.back().text);
    }

    // Frame i is drawn at times[i]; after the last, or after `limit` frames, the clock
    // jumps past every end.
    void step_through(std::vector<int32_t> times) {
        player->transport().set_frame_clock([times, next = size_t(0)]() mutable -> int32_t {
            return next < times.size() ? times[next++] : INT32_MAX;
        });
    }
    void step_forever(int32_t step, int limit) {
        player->transport().set_frame_clock([step, limit, n = 0]() mutable -> int32_t {
            return n < limit ? step * n++ : INT32_MAX;
        });
    }

    bool has_line(const std::string& l) const {
        for (const std::string& line : lines)
            if (line == l) return true;
        return false;
    }

    std::unique_ptr<DemoPlayerC> player;
    std::vector<ui::MessageRecord> boxes;
    std::vector<std::string> lines;
};

}  // namespace

// Two layers with segment offsets; the second layer's effects are offset inside it.
// Each frame draws the active effects, the last layer's first and within a layer the
// last effect first, at scene time minus both offsets; the Box effect's pixels are in
// the frame before it is presented.
TEST_F(DemoPlayerTest, PlaysTheFrameWalkWithLayerAndEffectOffsets) {
    load([this](DocumentParts& d) {
        d.scene.set_size(160, 120);
        d.scene.set_length(4000);
        d.scene.set_background(RgbaC(0, 0, 0.5f, 1));
        DemoLayerC* top = add_layer(d.scene, 0, 0, 4000);
        ASSERT_TRUE(add_box(player->factory(), top, Vec2C{80, 60}, Vec2C{40, 40}, RgbaC(1, 0, 0, 1), 0, 4000));
        add_effect(player->factory(), top, kTraceEffect, "a", 0, 0, 4000);
        // Active from 1000 to 2999; "b" is first in its list.
        DemoLayerC* under = add_layer(d.scene, 1000, 0, 2000);
        add_effect(player->factory(), under, kTraceEffect, "c", 0, 0, 2000);
        add_effect(player->factory(), under, kTraceEffect, "b", 100, 0, 500);
        d.files.add_file(new TraceItemC(), 0);
    });
    int windows = GLDeviceC::window_count();

    std::vector<int32_t> frames;
    bool box_drawn = false, background = false;
    step_through({500, 1100, 1700, 3500});
    player->set_frame_observer([&](GraphicsDeviceC&, int32_t time) {
        frames.push_back(time);
        if (frames.size() == 1) {
            box_drawn = colour_near(80, 60, 1, 255, 0, 0);
            background = near(pixel_at(5, 5), 0, 0, 128);
        }
    });
    EXPECT_EQ(player->run(), 0);

    EXPECT_EQ(frames, (std::vector<int32_t>{500, 1100, 1700, 3500}));
    EXPECT_TRUE(box_drawn) << "the Box effect's cross through the middle of the window";
    EXPECT_TRUE(background) << "cleared with the scene's background colour";

    using E = TraceEvent;
    const std::vector<E> expected = {
        // Before the first frame: effects of every layer in list order, then the items.
        {E::kInitEffect, "a", 1, 0},
        {E::kInitEffect, "b", 1, 0},
        {E::kInitEffect, "c", 1, 0},
        {E::kInitItem, "trace.item", 1, 0},
        // 500: the second layer is not on yet.
        {E::kDraw, "a", 500, 1},
        // 1100: layer time 100; "b" is 0 into its segment.
        {E::kDraw, "c", 100, 1},
        {E::kDraw, "b", 0, 1},
        {E::kDraw, "a", 1100, 1},
        // 1700: layer time 700; "b" (100 + 500) is off again.
        {E::kDraw, "c", 700, 1},
        {E::kDraw, "a", 1700, 1},
        // 3500: the second layer is off.
        {E::kDraw, "a", 3500, 1},
    };
    ASSERT_EQ(trace().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(trace()[i], expected[i]) << "event " << i << ": " << trace()[i].name << " " << trace()[i].value;

    // The run released the document and closed the window.
    EXPECT_EQ(player->scene(), nullptr);
    EXPECT_EQ(player->file_list(), nullptr);
    EXPECT_EQ(player->device_set(), nullptr);
    EXPECT_EQ(GLDeviceC::window_count(), windows);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(player->run(), -1) << "nothing left to play";
}

// Esc, the close box and a request to quit the program all make the device window
// post its stop message: the frame being drawn is presented, then the run ends.
TEST_F(DemoPlayerTest, StopRequestsEndTheRunAfterTheFrameInProgress) {
    struct Case {
        const char* what;
        void (*inject)(platform::GLWindow&);
    } cases[] = {
        {"Esc", [](platform::GLWindow& w) { platform::inject_key_press(w, 27); }},
        {"close box", [](platform::GLWindow& w) { platform::inject_close_request(w); }},
        {"quit request", [](platform::GLWindow&) { platform::inject_quit_request(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace().clear();
        if (!player->scene()) player->init(nullptr, false);
        load([this](DocumentParts& d) {
            d.scene.set_size(64, 48);
            d.scene.set_length(1000000);
            DemoLayerC* layer = add_layer(d.scene, 0, 0, 1000000);
            add_effect(player->factory(), layer, kTraceEffect, "t", 0, 0, 1000000);
        });
        int frames = 0;
        step_forever(10, 50);
        player->set_frame_observer([&](GraphicsDeviceC& device, int32_t) {
            if (++frames == 3) c.inject(*device.get_window());
        });
        EXPECT_EQ(player->run(), 0);
        EXPECT_EQ(frames, 3);
        EXPECT_EQ(draws().size(), 3u);
    }
}

// A document of length 0 ends before its first frame, but its device opens (and
// closes again) and its effects and items are initialised. It runs on the clock and
// the music system, as the player does.
TEST_F(DemoPlayerTest, LengthZeroOpensTheDeviceAndInitialisesButDrawsNothing) {
    load([this](DocumentParts& d) {
        d.scene.set_size(64, 48);
        d.scene.set_length(0);
        add_effect(player->factory(), add_layer(d.scene, 0, 0, 100), kTraceEffect, "t", 0, 0, 100);
        d.files.add_file(new TraceItemC(), 0);
    });
    int frames = 0;
    player->set_frame_observer([&](GraphicsDeviceC&, int32_t) { ++frames; });
    EXPECT_EQ(player->run(), 0);
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(draws().empty());
    ASSERT_EQ(trace().size(), 2u);
    EXPECT_EQ(trace()[0].kind, TraceEvent::kInitEffect);
    EXPECT_EQ(trace()[1].kind, TraceEvent::kInitItem);
    EXPECT_TRUE(has_line("Device Create\n"));
    EXPECT_TRUE(has_line("Device Destroy\n"));
    EXPECT_FALSE(player->music().music_on()) << "the sound system is shut down at the end of the run";
}

// A device that does not open: windowed it is asked for the layout size whatever the
// resolution, full screen for the resolution or, when that is 0 x 0, the layout size.
// The box names the mode, the run gives -1, the sound system is shut down and the
// document stays for the destructor (which must release the plugin's Box effect while
// its library is still loaded).
TEST_F(DemoPlayerTest, ADeviceThatDoesNotOpenGivesTheBoxAndMinusOne) {
    struct Case {
        bool fullscreen;
        int32_t res_w, res_h;
        int mode, width, height;
        const char* text;
    } cases[] = {
        {false, 800, 600, 2, 320, 240, "Could not initialise graphics device (init windowed)."},
        {true, 0, 0, 3, 320, 240, "Could not initialise graphics device (init fullscreen)."},
        {true, 800, 600, 3, 800, 600, "Could not initialise graphics device (init fullscreen)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string(c.fullscreen ? " " : " windowed ") + std::to_string(c.res_w));
        boxes.clear();
        trace().clear();
        player->init(nullptr, c.fullscreen);
        player->set_resolution(c.res_w, c.res_h);
        load(
            [this](DocumentParts& d) {
                d.scene.set_size(320, 240);
                DemoLayerC* layer = add_layer(d.scene, 0, 0, 100);
                add_box(player->factory(), layer, Vec2C{1, 1}, Vec2C{1, 1}, RgbaC(1, 1, 1, 1), 0, 100);
                add_effect(player->factory(), layer, kTraceEffect, "t", 0, 0, 100);
            },
            kRefusingDevice);
        last_request() = {};
        EXPECT_EQ(player->run(), -1);
        EXPECT_EQ(last_request().mode, c.mode);
        EXPECT_EQ(last_request().width, c.width);
        EXPECT_EQ(last_request().height, c.height);
        EXPECT_EQ(last_request().notifier, &player->notifier());
        EXPECT_EQ(last_request().layout, Box2C(0, 0, 320, 240));
        EXPECT_EQ(last_request().view, Box2C(0, 0, 320, 240));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Error");
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_TRUE(trace().empty()) << "nothing is initialised when the device does not open";
        EXPECT_FALSE(player->music().music_on());
        EXPECT_NE(player->scene(), nullptr);
    }
}

// Without a document, or with no graphics device left in the set, there is nothing to
// play: -1 without a box.
TEST_F(DemoPlayerTest, NothingToPlayGivesMinusOne) {
    DemoPlayerC uninitialised;
    EXPECT_EQ(uninitialised.run(), -1);

    load([](DocumentParts& d) { d.scene.set_length(100); });
    player->device_set()->remove_by_class(GLDeviceC::class_id());
    EXPECT_EQ(player->run(), -1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(player->music().music_on());
}

// A tempo or beat division of 0 or below plays as any other document: no box, and the
// time is the clock's milliseconds times beat division x tempo x 256 / 60 / 1000. With
// a factor of 0 the first frame stands, below 0 the time runs back from 0, and neither
// reaches the end: the run goes on until it is stopped.
TEST_F(DemoPlayerTest, ADocumentWithoutAPositiveTempoPlaysUntilStopped) {
    const struct {
        int32_t tempo, division;
        std::vector<int32_t> times;  // at 1, 2, 3 and 4 s of the clock
    } cases[] = {{0, 4, {0, 0, 0, 0}},
                 {120, 0, {0, 0, 0, 0}},
                 {-15, 4, {-256, -512, -768, -1024}},
                 {-120, -4, {2048, 4096, 6144, 8192}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tempo) + "/" + std::to_string(c.division));
        boxes.clear();
        lines.clear();
        if (!player->scene()) player->init(nullptr, false);
        load([&c](DocumentParts& d) {
            d.scene.set_size(32, 32);
            d.scene.set_tempo(c.tempo);
            d.scene.set_beat_division(c.division);
            d.scene.set_length(100000);
        });
        // The start, then a second more for each frame.
        player->set_clock_source([ms = -1000]() mutable { return ms += 1000; });
        std::vector<int32_t> times;
        player->set_frame_observer([&](GraphicsDeviceC& device, int32_t time) {
            times.push_back(time);
            if (times.size() == 4) platform::inject_key_press(*device.get_window(), 27);
        });
        EXPECT_EQ(player->run(), 0);
        EXPECT_EQ(times, c.times);
        EXPECT_TRUE(boxes.empty()) << boxes[0].text;
        EXPECT_TRUE(has_line("Device Create\n"));
        EXPECT_NEAR(player->tick_factor(), 256.0 * c.tempo * c.division / 60.0, 1e-9);
    }
    player->set_clock_source(nullptr);

    // A render steps through the document's time a frame's worth of ticks at a time:
    // with no rate there is nothing to step through, and it stops before any frame.
    if (!player->scene()) player->init(nullptr, false);
    load([](DocumentParts& d) {
        d.scene.set_size(32, 32);
        d.scene.set_tempo(0);
        d.scene.set_length(100);
    });
    player::RenderOptions options;
    options.fps = 10;
    options.frames = 3;
    player::FrameRecorder recorder(*player, options);
    int frames = 0;
    recorder.set_frame_sink([&](const uint8_t*, int32_t, int32_t, std::string&) { return ++frames > 0; });
    EXPECT_EQ(recorder.record(), -1);
    EXPECT_EQ(recorder.error(), "the document's tempo and beat division give its time no rate");
    EXPECT_EQ(frames, 0);
}

// In rendered frames "Info" shows the render's own rate from the first frame on, not
// how fast this machine drew them, so two renders of a document give the same files.
TEST_F(DemoPlayerTest, InfoShowsTheRendersOwnRate) {
    load([this](DocumentParts& d) {
        d.scene.set_size(160, 120);
        d.scene.set_length(2048);
        add_effect(player->factory(), add_layer(d.scene, 0, 0, 2048), InfoEffectC::class_id(), "info", 0, 0, 2048);
    });
    player::RenderOptions options;
    options.fps = 12;
    player::FrameRecorder recorder(*player, options);
    std::vector<std::string> rates;
    recorder.set_frame_sink([&](const uint8_t*, int32_t, int32_t, std::string&) {
        rates.emplace_back(static_cast<InfoEffectC*>(player->scene()->layer_at(0)->effect_at(0))->rate_text());
        return true;
    });
    ASSERT_EQ(recorder.record(), 0) << recorder.error();
    EXPECT_EQ(rates, std::vector<std::string>(12, "Frames/sec:    12.0"));
    EXPECT_EQ(fixed_frame_rate(), 0.0) << "a later run on the clock measures its own rate";
}

// The clock's milliseconds become ticks at 256 x tempo x beat division / 60 per
// second: 1.5 s is 3072 ticks at 120 and 4.
TEST_F(DemoPlayerTest, DemoTimeFromTheClock) {
    struct Case {
        int32_t tempo, division, ticks;
    } cases[] = {{120, 4, 3072}, {140, 3, 2688}, {90, 1, 576}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tempo) + "/" + std::to_string(c.division));
        if (!player->scene()) player->init(nullptr, false);
        load([&c](DocumentParts& d) {
            d.scene.set_size(32, 32);
            d.scene.set_tempo(c.tempo);
            d.scene.set_beat_division(c.division);
            d.scene.set_length(c.ticks + 1);
        });
        // The start, then 1.5 s, then 2 s, which ends the run.
        player->set_clock_source([n = 0]() mutable { return n == 0 ? (n++, 0) : n++ == 1 ? 1500 : 2000; });
        std::vector<int32_t> frames;
        player->set_frame_observer([&](GraphicsDeviceC&, int32_t time) { frames.push_back(time); });
        EXPECT_EQ(player->run(), 0);
        EXPECT_EQ(frames, std::vector<int32_t>{c.ticks});
        EXPECT_NEAR(player->tick_factor(), 256.0 * c.tempo * c.division / 60.0, 1e-9);
    }
}

// A run that someone steers (the preview): a document swapped in between two frames
// plays on at the same clock time with its own effects and colours, and the old one's
// effects are never drawn again.
TEST_F(DemoPlayerTest, ASwappedDocumentPlaysOnAtTheSameTime) {
    auto document = [this](const char* effect, RgbaC background) {
        return build_document(player->factory(), [&](DocumentParts& d) {
            d.scene.set_size(32, 32);
            d.scene.set_length(1 << 20);
            d.scene.set_background(background);
            add_effect(player->factory(), add_layer(d.scene, 0, 0, 1 << 20), kTraceEffect, effect, 0, 0, 1 << 20);
        });
    };
    const std::vector<uint8_t> first = document("a", {1.0f, 0.0f, 0.0f, 1.0f});
    const std::vector<uint8_t> second = document("b", {0.0f, 0.0f, 1.0f, 1.0f});
    ASSERT_EQ(player->load_document(first.data(), uint32_t(first.size())), 0);
    player->set_clock_source([ms = 0]() mutable { return ms += 100; });
    int frame = 0;
    player->set_frame_hook([&](GraphicsDeviceC& d) {
        if (frame == 3) {
            LoadedDocument next = load_document_memory(player->factory(), second.data(), second.size());
            ASSERT_TRUE(next.loaded());
            trace().clear();
            EXPECT_TRUE(player->swap_document(next, d));
            EXPECT_FALSE(next.loaded()) << "the old document went with the swap";
        }
    });
    std::vector<int32_t> times;
    std::vector<std::array<int, 3>> colours;
    player->set_frame_observer([&](GraphicsDeviceC& d, int32_t t) {
        times.push_back(t);
        colours.push_back(pixel_at(16, 16));
        if (++frame == 6) d.get_window()->post({platform::WindowMessageKind::kStop});
    });
    EXPECT_EQ(player->run(), 0);
    ASSERT_EQ(times.size(), 6u);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << "frame " << i;
    for (size_t i = 0; i < colours.size(); ++i) EXPECT_TRUE(near(colours[i], i < 3 ? 255 : 0, 0, i < 3 ? 0 : 255)) << i;
    ASSERT_FALSE(trace().empty());
    EXPECT_EQ(trace().front().kind, TraceEvent::kInitEffect);
    for (const TraceEvent& e : trace()) EXPECT_EQ(e.name, "b");
    EXPECT_EQ(draws().size(), 3u);
}

// What a caller built beside the playing document (a version not yet swapped in)
// goes in the end hook: once, with the device's context current, before the run
// releases its own document.
TEST_F(DemoPlayerTest, TheEndHookRunsWithTheContextCurrentBeforeTheDocumentGoes) {
    auto document = [this](const char* effect) {
        return build_document(player->factory(), [&](DocumentParts& d) {
            d.scene.set_size(32, 32);
            d.scene.set_length(1 << 20);
            add_effect(player->factory(), add_layer(d.scene, 0, 0, 1 << 20), kTraceEffect, effect, 0, 0, 1 << 20);
        });
    };
    const std::vector<uint8_t> first = document("playing"), second = document("beside");
    ASSERT_EQ(player->load_document(first.data(), uint32_t(first.size())), 0);
    std::unique_ptr<LoadedDocument> beside;
    player->set_frame_hook([&](GraphicsDeviceC&) {
        if (!beside) beside = std::make_unique<LoadedDocument>(load_document_memory(player->factory(), second.data(), second.size()));
    });
    int frames = 0, ends = 0;
    bool context_current = false, document_there = false;
    player->set_end_hook([&](GraphicsDeviceC&) {
        ++ends;
        // Without a current context OpenGL answers nothing.
        context_current = glGetString(GL_RENDERER) != nullptr;
        document_there = player->scene() != nullptr && player->file_list() != nullptr;
        beside.reset();
    });
    player->set_frame_observer([&](GraphicsDeviceC& d, int32_t) {
        if (++frames < 2) return;
        d.get_window()->post({platform::WindowMessageKind::kStop});
        // The last frame leaves no context current, as an observer's own work may.
        platform::GLContext::make_none_current();
    });
    step_forever(100, 1000);
    EXPECT_EQ(player->run(), 0);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(context_current);
    EXPECT_TRUE(document_there);
    EXPECT_FALSE(beside);
}

// Held at the end instead of ending the run: the last tick stays on the screen, paused,
// until a seek plays on from where it asked.
TEST_F(DemoPlayerTest, HeldAtTheEndUntilASeek) {
    load([](DocumentParts& d) {
        d.scene.set_size(32, 32);
        d.scene.set_length(4096);
    });
    player->set_clock_source([ms = 0]() mutable { return ms += 700; });
    player->transport().set_hold_at_end(true);
    std::vector<int32_t> times;
    player->set_frame_hook([&](GraphicsDeviceC&) {
        if (times.size() == 6) player->transport().seek(1024);
    });
    player->set_frame_observer([&](GraphicsDeviceC& d, int32_t t) {
        times.push_back(t);
        if (times.size() == 8) d.get_window()->post({platform::WindowMessageKind::kStop});
    });
    EXPECT_EQ(player->run(), 0);
    ASSERT_EQ(times.size(), 8u);
    // 700 ms a frame is 1433.6 ticks: the end (4096) is reached at the third frame.
    EXPECT_EQ(times[2], 4095);
    EXPECT_EQ(times[5], 4095);
    EXPECT_FALSE(player->transport().held_at_end());
    EXPECT_GE(times[6], 1024);
    EXPECT_LT(times[6], 4095);
    EXPECT_GT(times[7], times[6]) << "playing again";
}
