#pragma once

#include <cstdint>
#include <string>

class DemoSceneC;

// A time as a person writes it on a command line: ticks ("4096"), seconds ("12.5s"),
// minutes and seconds ("0:48", "1:02.250"), beats ("16b") or the name of one of the
// scene's markers ("lightwave"). Seconds, beats and marker names depend on the document
// (its tempo, beat division and markers), so a time is parsed when the command line is
// read and resolved to ticks once the document is loaded.
struct TimeSpec {
    enum class Kind { Ticks, Seconds, Beats, Marker };
    Kind kind = Kind::Ticks;
    int64_t ticks = 0;     // Kind::Ticks
    double seconds = 0.0;  // Kind::Seconds (from "12.5s" and from "m:ss")
    double beats = 0.0;    // Kind::Beats
    std::string marker;    // Kind::Marker
    std::string text;      // as written, for messages
};

// Parses TEXT. A number with no unit is ticks (as every command took before); "s"
// after a number is seconds, "b" beats; "M:SS" or "M:SS.FFF" is minutes and seconds
// (SS below 60); anything else that is not empty is a marker name. False with a reason in ERROR
// for an empty text, a malformed number ("1.5" without a unit, "1:75", "-0:03") or a
// value too large for ticks.
bool parse_time_spec(const char* text, TimeSpec& spec, std::string& error);

// Ticks per second of SCENE: 256 x tempo x beat division / 60 (2048 with the defaults).
double scene_ticks_per_second(const DemoSceneC& scene);

// The time in ticks of SCENE: seconds and beats (256 x beat division ticks each) are
// rounded to the nearest tick; a marker name
// must match exactly one name (the first marker of that name when several share it).
// False with a reason in ERROR for an unknown marker (listing the scene's marker
// names), a scene whose tempo or beat division is not positive, or a time outside the
// signed 32-bit tick range.
bool resolve_time_spec(const TimeSpec& spec, const DemoSceneC& scene, int32_t& ticks, std::string& error);

// Seconds as "m:ss.mmm" (negative times with a leading "-"), for status lines and axes.
std::string format_time_mss(double seconds);
