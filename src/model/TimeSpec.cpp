/*
 * Turns a time written on a command line into ticks in two steps. parse_time_spec classifies the
 * text by its form alone and needs no document. resolve_time_spec then converts the result against
 * a scene's tempo, beat division and markers. The helpers check digit runs before strtod or
 * strtoll sees the text, so neither converts partial input. format_time_mss goes the other way,
 * from seconds to text for display.
 */
#include "model/TimeSpec.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/DemoSceneC.h"

namespace {

bool all_digits(const std::string& s, size_t from, size_t to) {
    // An empty run counts as not digits. This rejects "", "5.", ".5" and a lone sign.
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// A decimal number "D+" or "D+.D+", optionally signed when SIGNED is true.
bool parse_decimal(const std::string& s, bool allow_sign, double& value) {
    size_t start = 0;
    if (allow_sign && !s.empty() && (s[0] == '-' || s[0] == '+')) start = 1;
    const size_t dot = s.find('.', start);
    if (dot == std::string::npos) {
        if (!all_digits(s, start, s.size())) return false;
    } else if (!all_digits(s, start, dot) || !all_digits(s, dot + 1, s.size())) {
        return false;
    }
    // The text is already checked, so only overflow remains: an ERANGE errno or an infinite result
    // rejects a number with hundreds of digits.
    errno = 0;
    value = std::strtod(s.c_str(), nullptr);
    return errno == 0 && std::isfinite(value);
}

// Looks like a number a person meant as a time (a digit or sign first).
bool numeric_looking(const std::string& s) {
    // Text starting any other way is a marker name, so "intro" is a marker while "-intro" and "1x"
    // reach the number checks and fail.
    return !s.empty() && (std::strchr("0123456789+-.", s[0]) != nullptr);
}

}  // namespace

bool parse_time_spec(const char* text, TimeSpec& spec, std::string& error) {
    const std::string t = text ? text : "";
    // The spec is reset so that fields from an earlier use do not survive.
    spec = TimeSpec{};
    spec.text = t;
    if (t.empty()) {
        error = "a time is empty";
        return false;
    }
    const char* forms = "ticks (4096), seconds (12.5s), m:ss (0:48.250), beats (16b) or a marker name";
    if (!numeric_looking(t)) {
        spec.kind = TimeSpec::Kind::Marker;
        spec.marker = t;
        return true;
    }
    const size_t colon = t.find(':');
    if (colon != std::string::npos) {
        const std::string minutes = t.substr(0, colon), seconds = t.substr(colon + 1);
        double s = 0.0;
        const size_t dot = seconds.find('.');
        const size_t whole = dot == std::string::npos ? seconds.size() : dot;
        // For "1:02.250", minutes is "1" and seconds is "02.250", so whole is 2 and s is 2.25,
        // giving 62.25 seconds. "1:75" fails on s >= 60, "0:5" on whole != 2, and "-0:03" and
        // ":30" on the minute digits. Nine minute digits at most keep the product finite.
        if (!all_digits(minutes, 0, minutes.size()) || whole != 2 || !parse_decimal(seconds, false, s) ||
            s >= 60.0 || minutes.size() > 9) {
            error = "\"" + t + "\" is not a time: expected " + forms;
            return false;
        }
        spec.kind = TimeSpec::Kind::Seconds;
        spec.seconds = std::strtod(minutes.c_str(), nullptr) * 60.0 + s;
        return true;
    }
    // "12.5s" gives 12.5 seconds and "-16b" gives -16 beats; a sign is allowed here, unlike in
    // m:ss. "s" alone leaves an empty number and fails.
    if (t.back() == 's' || t.back() == 'b') {
        double n = 0.0;
        if (!parse_decimal(t.substr(0, t.size() - 1), true, n)) {
            error = "\"" + t + "\" is not a time: expected " + forms;
            return false;
        }
        spec.kind = t.back() == 's' ? TimeSpec::Kind::Seconds : TimeSpec::Kind::Beats;
        (t.back() == 's' ? spec.seconds : spec.beats) = n;
        return true;
    }
    // Without a unit only an integer is accepted, so "1.5" fails here on its dot.
    size_t start = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (!all_digits(t, start, t.size())) {
        error = "\"" + t + "\" is not a time: expected " + forms;
        return false;
    }
    errno = 0;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    // strtoll reports values beyond long long through ERANGE; the explicit bounds catch those that
    // fit long long but not int32.
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        error = "\"" + t + "\" is out of the range of ticks (-2147483648 to 2147483647)";
        return false;
    }
    spec.kind = TimeSpec::Kind::Ticks;
    spec.ticks = v;
    return true;
}

double scene_ticks_per_second(const DemoSceneC& scene) {
    // With tempo 125 and beat division 4 this gives 256 × 125 × 4 / 60 = 2133.33 ticks per second.
    return 256.0 * double(scene.get_tempo()) * double(scene.get_beat_division()) / 60.0;
}

bool resolve_time_spec(const TimeSpec& spec, const DemoSceneC& scene, int32_t& ticks, std::string& error) {
    switch (spec.kind) {
    case TimeSpec::Kind::Ticks:
        // A spec from parse_time_spec carries ticks already checked against the int32 range, so
        // this cast does not truncate.
        ticks = int32_t(spec.ticks);
        return true;
    case TimeSpec::Kind::Seconds:
    case TimeSpec::Kind::Beats: {
        if (scene.get_tempo() <= 0 || scene.get_beat_division() <= 0) {
            error = "\"" + spec.text + "\": the document's tempo and beat division give no ticks per second";
            return false;
        }
        // At 2048 ticks per second, 1.5 s gives 3072 ticks. With beat division 4, 2 beats give 2 ×
        // 256 × 4 = 2048 ticks.
        const double t = spec.kind == TimeSpec::Kind::Seconds
                             ? std::nearbyint(spec.seconds * scene_ticks_per_second(scene))
                             : std::nearbyint(spec.beats * 256.0 * double(scene.get_beat_division()));
        // The check is written negated so that a NaN, which compares false both ways, is refused
        // too.
        if (!(t >= double(INT32_MIN) && t <= double(INT32_MAX))) {
            error = "\"" + spec.text + "\" is beyond the document's range of ticks";
            return false;
        }
        ticks = int32_t(t);
        return true;
    }
    case TimeSpec::Kind::Marker:
        // Markers are searched in order, so the first marker of a repeated name wins.
        for (int i = 0; i < scene.marker_count(); ++i) {
            if (scene.marker_at(i).name == spec.marker) {
                ticks = scene.marker_at(i).time;
                return true;
            }
        }
        error = "\"" + spec.marker + "\" is not a marker of the document";
        if (scene.marker_count() == 0) {
            error += ", which has none";
        } else {
            error += "; its markers:";
            for (int i = 0; i < scene.marker_count(); ++i) error += " \"" + scene.marker_at(i).name + "\"";
        }
        return false;
    }
    // This is reached only by a kind value outside the four listed.
    return false;
}

std::string format_time_mss(double seconds) {
    const bool negative = seconds < 0.0;
    // Rounding to whole milliseconds before splitting carries correctly: 59.9996 s becomes 60000
    // ms, printed "1:00.000" and not "0:60.000".
    long long ms = std::llround(std::fabs(seconds) * 1000.0);
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld:%02lld.%03lld", negative ? "-" : "", ms / 60000, (ms / 1000) % 60,
                  ms % 1000);
    return text;
}
