#pragma once

#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

class DemoPlayerC;

namespace velkaram {

struct BuiltVersion;

// The preview's --status output: one JSON line per event on stdout, whole, from either
// thread; nothing when it is off. docs/velkaram-preview.md gives its keys.
class StatusLines {
public:
    using json = nlohmann::ordered_json;

    StatusLines(bool on, DemoPlayerC& demo) : on_(on), demo_(demo) {}
    bool on() const { return on_; }
    void write(const json& line);

    // `line` with the time of now: ticks, the clock's milliseconds and the music's own
    // position (null when no music plays).
    json time_fields(json line);
    // What the transport did on its own since the last frame: a loop's jump back (a
    // "seek" by "loop"), the end reached and held ("end", once each time).
    void transport_events();

    // The line of a version that did not build.
    static json error_status(const BuiltVersion& b);
    // The music keys of the started and reloaded lines.
    static void music_fields(json& line, const std::string& music, const std::string& note);
    // Milliseconds to a microsecond, as every duration is reported.
    static double round3(double v);

private:
    bool on_;
    DemoPlayerC& demo_;
    std::mutex mutex_;
    int loops_seen_ = 0;
    bool end_reported_ = false;
};

}  // namespace velkaram
