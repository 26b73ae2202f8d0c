#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "demosystem/ChunkWriterC.h"
#include "demosystem/ClassDescC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceIfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/FrameTimeC.h"
#include "demosystem/ImportedItemC.h"
#include "demosystem/ImporterChooserC.h"
#include "demosystem/MemChunkReaderC.h"
#include "document/DocumentLoaderC.h"
#include "document/DocumentSaverC.h"
#include "image/PendingAlphaMap.h"
#include "image/PictureDecode.h"
#include "model/AnimCurveC.h"
#include "model/AnimKeyC.h"
#include "model/ColorParamC.h"
#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/FileParamC.h"
#include "model/FileRefKeyC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParamGroupBaseC.h"
#include "velkaram/ShaderCheck.h"
#include "model/ParameterC.h"
#include "model/SceneItemC.h"
#include "model/SceneToImageC.h"
#include "model/SharedBufferC.h"
#include "model/TimeSpec.h"
#include "model/TimeSpanC.h"
#include "model/ValueKeyC.h"
#include "model/Vector2ParamC.h"
#include "support/RuntimeException.h"
#include "ui/MessageBox.h"
#include "velkaram/Description.h"
#include "velkaram/DescriptionChunks.h"
#include "velkaram/LocatedJson.h"
#include "velkaram/TrackBaking.h"

namespace velkaram {

using json = JsonValue;

std::string DescriptionError::text() const {
    std::string out = file + ":" + std::to_string(line) + ": ";
    if (!path.empty()) out += path + ": ";
    return out + reason;
}

namespace {

// A layout is drawn into a window of its size, and no OpenGL implementation draws
// into more than 16384 pixels a side.
constexpr int32_t kMaxLayoutSide = 16384;

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
    throw DescriptionFailure{path, reason};
}

const char* type_word(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "an array";
        case json::value_t::string:
            return "a string";
        case json::value_t::boolean:
            return "true or false";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "a whole number";
        case json::value_t::number_float:
            return "a number with a fraction";
        default:
            return "something else";
    }
}

[[noreturn]] void wrong_type(const json& v, const std::string& path, const char* wanted) {
    fail(path, std::string("expected ") + wanted + ", found " + type_word(v));
}

// An object whose keys are checked against the ones its place allows, so that a
// misspelt key is an error instead of a silent default.
class Fields {
public:
    Fields(const json& v, std::string path, std::initializer_list<const char*> allowed)
        : v_(v), path_(std::move(path)) {
        if (!v.is_object()) wrong_type(v, path_, "an object");
        for (const auto& [key, value] : v.items()) {
            bool known = false;
            for (const char* a : allowed) known = known || key == a;
            if (!known) {
                std::string list;
                for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
                fail(path_key(path_, key), "unknown key \"" + key + "\" (known here: " + list + ")");
            }
        }
    }
    const json* get(const char* key) const {
        auto it = v_.find(key);
        return it == v_.end() ? nullptr : &*it;
    }
    const json& need(const char* key) const {
        const json* v = get(key);
        if (!v) fail(path_, std::string("missing key \"") + key + "\"");
        return *v;
    }
    std::string at(const char* key) const { return path_key(path_, key); }
    const std::string& path() const { return path_; }

private:
    const json& v_;
    std::string path_;
};

int64_t read_integer(const json& v, const std::string& path, int64_t lo, int64_t hi, const char* what) {
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > uint64_t(hi)) fail(path, std::string("expected ") + what + ", found a number out of its range");
        return int64_t(u);
    }
    if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        if (i < lo || i > hi) fail(path, std::string("expected ") + what + ", found a number out of its range");
        return i;
    }
    wrong_type(v, path, what);
}

int32_t read_int32(const json& v, const std::string& path) {
    return int32_t(read_integer(v, path, INT32_MIN, INT32_MAX, "a whole number from -2147483648 to 2147483647"));
}

// The time of a key, a segment key or a segment's offset: a whole number of ticks, or
// a text as the command line takes a time.
int32_t read_time(const json& v, const std::string& path, const TimeFrame& frame) {
    if (!v.is_string() || !frame.scene) return read_int32(v, path);
    TimeSpec spec;
    std::string why;
    int32_t ticks = 0;
    if (!parse_time_spec(v.get<std::string>().c_str(), spec, why) || !resolve_time_spec(spec, *frame.scene, ticks, why))
        fail(path, why);
    const int64_t t = spec.kind == TimeSpec::Kind::Marker ? int64_t(ticks) - frame.offset : int64_t(ticks);
    if (t < INT32_MIN || t > INT32_MAX)
        fail(path, "\"" + spec.text + "\" is " + std::to_string(t) + " ticks on this clock, beyond the range of ticks");
    return int32_t(t);
}

bool parse_hex32(const std::string& s, uint32_t& out) {
    if (s.size() < 3 || s.size() > 10 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
    const auto r = std::from_chars(s.data() + 2, s.data() + s.size(), out, 16);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Flags and identifier words: a number from 0 to 0xFFFFFFFF, or that number as "0x...".
uint32_t read_word(const json& v, const std::string& path) {
    if (v.is_string()) {
        uint32_t w = 0;
        if (!parse_hex32(v.get<std::string>(), w)) fail(path, "expected a 32-bit word such as \"0x00000100\"");
        return w;
    }
    return uint32_t(read_integer(v, path, 0, UINT32_MAX, "a whole number from 0 to 4294967295 or \"0x...\""));
}

float read_float(const json& v, const std::string& path) {
    if (v.is_number()) {
        const double d = v.get<double>();
        if (std::fabs(d) > double(FLT_MAX)) fail(path, "the number is too large for a 32-bit float");
        return float(d);
    }
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        uint32_t bits = 0;
        if (parse_hex32(s, bits) && s.size() == 10) {
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        fail(path, "expected a number, or a float's bits as \"0x\" and eight hex digits");
    }
    wrong_type(v, path, "a number");
}

bool read_bool(const json& v, const std::string& path) {
    if (!v.is_boolean()) wrong_type(v, path, "true or false");
    return v.get<bool>();
}

std::string read_text(const json& v, const std::string& path) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_object()) {
        Fields f(v, path, {"hex"});
        const json& hex = f.need("hex");
        if (!hex.is_string()) wrong_type(hex, f.at("hex"), "a string of hex digits");
        const std::string h = hex.get<std::string>();
        std::string out;
        if (h.size() % 2) fail(f.at("hex"), "an odd number of hex digits");
        for (size_t i = 0; i < h.size(); i += 2) {
            unsigned byte = 0;
            const auto r = std::from_chars(h.data() + i, h.data() + i + 2, byte, 16);
            if (r.ec != std::errc() || r.ptr != h.data() + i + 2) fail(f.at("hex"), "not a hex digit pair");
            out += char(byte);
        }
        return out;
    }
    wrong_type(v, path, "a string");
}

// Names the model keeps are read into 256-byte buffers and cut to 255 when saved: a
// longer one would not come back as written.
std::string read_name(const json& v, const std::string& path) {
    std::string s = read_text(v, path);
    if (s.size() > 255) fail(path, "longer than 255 bytes, the most a document keeps");
    if (s.find('\0') != std::string::npos) fail(path, "a name cannot hold a NUL character");
    return s;
}

ClassIdentC read_ident(const json& v, const std::string& path) {
    if (!v.is_array() || v.size() != 2) fail(path, "expected two words such as [\"0x00000000\", \"0x0000000a\"]");
    return ClassIdentC(read_word(v[0], path_index(path, 0)), read_word(v[1], path_index(path, 1)));
}

// The floats of a value: one number, or an array of exactly `count` (a one-channel
// value may be either).
void read_floats(const json& v, const std::string& path, float* out, int count) {
    if (count == 1 && !v.is_array()) {
        out[0] = read_float(v, path);
        return;
    }
    if (!v.is_array() || v.size() != size_t(count))
        fail(path, "expected an array of " + std::to_string(count) + " numbers");
    for (int i = 0; i < count; ++i) {
        const json& e = v[size_t(i)];
        // The element's path is only made when a message may need it: a plain number
        // in range (nearly every one) goes without.
        if (e.is_number()) {
            const double d = e.get<double>();
            if (std::fabs(d) <= double(FLT_MAX)) {
                out[i] = float(d);
                continue;
            }
        }
        out[i] = read_float(e, path_index(path, size_t(i)));
    }
}

// The flags of a key, a mode, ...: a number, or a list of flag names.
uint32_t read_key_flags(const json& v, const std::string& path) {
    if (!v.is_array()) return read_word(v, path);
    uint32_t flags = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const std::string p = path_index(path, i);
        if (!v[i].is_string()) wrong_type(v[i], p, "a flag name");
        const std::string name = v[i].get<std::string>();
        if (name == "linear")
            flags |= AnimKeyC::kLinear;
        else if (name == "smooth")
            flags |= AnimKeyC::kSmooth;
        else if (name == "hold")
            flags |= AnimKeyC::kHold;
        else if (name == "file")
            flags |= AnimKeyC::kFileKey;
        else
            fail(p, "unknown key flag \"" + name + "\" (known: linear, smooth, hold, file)");
    }
    return flags;
}

int32_t read_mode(const json& v, const std::string& path) {
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if (s == "hold") return AnimCurveC::kHoldEnds;
        if (s == "repeat") return AnimCurveC::kRepeat;
        if (s == "repeat_smooth") return AnimCurveC::kRepeatSmooth;
        fail(path, "unknown mode \"" + s + "\" (known: hold, repeat, repeat_smooth, or a number)");
    }
    return read_int32(v, path);
}

std::vector<uint8_t> read_base64(const json& v, const std::string& path) {
    if (!v.is_string()) wrong_type(v, path, "a base64 string");
    std::vector<uint8_t> bytes;
    if (!base64_decode(v.get<std::string>(), bytes)) fail(path, "not valid base64");
    return bytes;
}

// An integer parameter's value: a whole number, or the text of one of its labels
// ("Circle"). A float's bits ("0x7fc00000") stay what read_float takes them for.
double read_labelled(IntParamC* p, const json& v, const std::string& path, bool as_key) {
    if (!v.is_string()) return as_key ? read_float(v, path) : read_int32(v, path);
    const std::string text = v.get<std::string>();
    std::string known;
    for (int i = 0; i < p->label_count(); ++i) {
        const char* label = p->label_text(i);
        if (label && text == label) return p->label_value(i);
        known += std::string(known.empty() ? "\"" : ", \"") + (label ? label : "") + "\"";
    }
    uint32_t bits = 0;
    if (as_key && text.size() == 10 && parse_hex32(text, bits)) return read_float(v, path);
    fail(path, "\"" + text + "\" is not a label of the parameter (" +
                   (known.empty() ? std::string("it has none") : "its labels: " + known) + ")");
}

template <typename T>
T* kind_of(ParameterC* p, const std::string& path, const char* what) {
    T* t = dynamic_cast<T*>(p);
    if (!t) fail(path, std::string("the parameter is not one of the model's ") + what + " parameters");
    return t;
}

// Setting a value outside a clamped range would store another value than the one
// written; the author is told instead. `lo` and `hi` per component.
void check_in_range(const float* values, const float* lo, const float* hi, int count, const std::string& path) {
    for (int i = 0; i < count; ++i) {
        if (values[i] >= lo[i] && values[i] <= hi[i]) continue;
        std::string range;
        for (int j = 0; j < count; ++j)
            range += (j ? ", " : "") + float_value(lo[j]).dump() + " to " + float_value(hi[j]).dump();
        fail(count == 1 ? path : path_index(path, size_t(i)),
             float_value(values[i]).dump() + " is out of the parameter's range (" + range + ")");
    }
}

void apply_static_value(ParameterC* p, const json& v, const std::string& path, const FileResolver& resolve) {
    float lo = 0.0f, hi = 0.0f;
    const bool clamped = p->get_range(lo, hi);
    switch (p->get_type()) {
        case ParameterC::kTypeInt: {
            auto* ip = kind_of<IntParamC>(p, path, "integer");
            const int32_t n = int32_t(read_labelled(ip, v, path, false));
            if (clamped && (float(n) < lo || float(n) > hi))
                fail(path, std::to_string(n) + " is out of the parameter's range (" + std::to_string(int32_t(lo)) +
                               " to " + std::to_string(int32_t(hi)) + ")");
            ip->set_value(0, n);
            break;
        }
        case ParameterC::kTypeFloat: {
            auto* fp = kind_of<FloatParamC>(p, path, "float");
            const float x = read_float(v, path);
            if (clamped) check_in_range(&x, &lo, &hi, 1, path);
            fp->set_value(0, x);
            break;
        }
        case ParameterC::kTypeVector2: {
            auto* vp = kind_of<Vector2ParamC>(p, path, "vector");
            float f[2];
            read_floats(v, path, f, 2);
            if (clamped) {
                const Vec2C a = vp->get_minimum(), b = vp->get_maximum();
                const float vlo[2] = {a.x, a.y}, vhi[2] = {b.x, b.y};
                check_in_range(f, vlo, vhi, 2, path);
            }
            vp->set_value(0, Vec2C{f[0], f[1]});
            break;
        }
        case ParameterC::kTypeColor: {
            auto* cp = kind_of<ColorParamC>(p, path, "colour");
            float f[4];
            read_floats(v, path, f, 4);
            const float clo[4] = {lo, lo, lo, lo}, chi[4] = {hi, hi, hi, hi};
            if (clamped) check_in_range(f, clo, chi, 4, path);
            cp->set_value(0, RgbaC{f[0], f[1], f[2], f[3]});
            break;
        }
        case ParameterC::kTypeFile: {
            auto* fp = kind_of<FileParamC>(p, path, "file");
            Fields f(v, path, {"file", "time_offset", "time_scale"});
            FileRefC* handle = f.get("file") ? resolve(*f.get("file"), f.at("file")) : nullptr;
            fp->set_file(0, handle);
            if (handle && fp->static_file() != handle)
                fail(f.at("file"), "the parameter's filters do not accept that file's class");
            if (const json* o = f.get("time_offset")) fp->set_time_offset(0, read_int32(*o, f.at("time_offset")));
            if (const json* s = f.get("time_scale")) fp->set_time_scale(0, read_float(*s, f.at("time_scale")));
            break;
        }
        default:
            fail(path, "parameters of type number " + std::to_string(p->get_type()) + " take no value");
    }
}

void apply_range(ParameterC* p, const json& v, const std::string& path) {
    Fields f(v, path, {"minimum", "maximum", "clamped"});
    const json& lo = f.need("minimum");
    const json& hi = f.need("maximum");
    switch (p->get_type()) {
        case ParameterC::kTypeInt:
            kind_of<IntParamC>(p, path, "integer")
                ->set_range(read_int32(lo, f.at("minimum")), read_int32(hi, f.at("maximum")));
            break;
        case ParameterC::kTypeFloat:
            kind_of<FloatParamC>(p, path, "float")
                ->set_range(read_float(lo, f.at("minimum")), read_float(hi, f.at("maximum")));
            break;
        case ParameterC::kTypeVector2: {
            float a[2], b[2];
            read_floats(lo, f.at("minimum"), a, 2);
            read_floats(hi, f.at("maximum"), b, 2);
            kind_of<Vector2ParamC>(p, path, "vector")->set_range(Vec2C{a[0], a[1]}, Vec2C{b[0], b[1]});
            break;
        }
        default:
            fail(path, "this kind of parameter has a fixed range");
    }
    // "clamped" follows from the range; a description may state it, and then must agree.
    if (const json* c = f.get("clamped")) {
        float a, b;
        if (read_bool(*c, f.at("clamped")) != p->get_range(a, b))
            fail(f.at("clamped"), "disagrees with the range (a range clamps exactly when its ends differ)");
    }
}

void apply_keys(ParameterC* p, AnimCurveC* curve, const json& keys, const std::string& path,
                const FileResolver& resolve, const TimeFrame& frame) {
    if (!keys.is_array()) wrong_type(keys, path, "an array of keys");
    const int32_t type = p->get_type();
    const bool file = type == ParameterC::kTypeFile;
    if (file != (curve->get_type() == AnimCurveC::kFile)) fail(path, "the parameter's controller does not suit its kind");
    const int channels = file ? 0 : curve->get_channel_count();
    int64_t previous = INT64_MIN;
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string kp = path_index(path, i);
        Fields f = file ? Fields(keys[i], kp, {"kind", "time", "flags", "file", "time_offset", "time_scale"})
                        : Fields(keys[i], kp,
                                 {"kind", "time", "flags", "value", "ease_in", "ease_out", "tension", "continuity",
                                  "bias"});
        if (const json* k = f.get("kind")) {
            const char* want = file ? "file" : "value";
            if (!k->is_string() || k->get<std::string>() != want)
                fail(f.at("kind"), std::string("a key of this parameter is a \"") + want + "\" key");
        }
        const int32_t time = read_time(f.need("time"), f.at("time"), frame);
        if (time < previous)
            fail(f.at("time"), "keys out of order: " + std::to_string(time) + " comes after " +
                                   std::to_string(previous));
        previous = time;
        // The key a controller adds at a time, appended without the sort and tangent
        // pass that each add would run: the keys are in order, and the tangents are
        // computed once at the end.
        AnimKeyC* key = file ? static_cast<AnimKeyC*>(new FileRefKeyC()) : new ValueKeyC(curve->get_channel_count());
        curve->append_key(key);
        key->set_time(time);
        key->set_flags(curve->get_type() == AnimCurveC::kInt    ? AnimKeyC::kHold
                       : curve->get_type() == AnimCurveC::kFile ? AnimKeyC::kFileKey
                                                                : AnimKeyC::kSmooth);
        if (const json* fl = f.get("flags")) key->set_flags(read_key_flags(*fl, f.at("flags")));
        if (file) {
            auto* fk = static_cast<FileRefKeyC*>(key);
            FileRefC* handle = f.get("file") ? resolve(*f.get("file"), f.at("file")) : nullptr;
            auto* fp = kind_of<FileParamC>(p, path, "file");
            if (handle && !fp->accepts(handle))
                fail(f.at("file"), "the parameter's filters do not accept that file's class");
            fk->set_file(handle);
            fk->set_time_offset(f.get("time_offset") ? read_int32(*f.get("time_offset"), f.at("time_offset")) : 0);
            fk->set_time_scale(f.get("time_scale") ? read_float(*f.get("time_scale"), f.at("time_scale")) : 1.0f);
        } else {
            auto* vk = dynamic_cast<ValueKeyC*>(key);
            if (!vk || channels < 1 || channels > 4) fail(kp, "this parameter's controller takes no value keys");
            float values[4] = {};
            if (type == ParameterC::kTypeInt && channels == 1 && f.need("value").is_string())
                values[0] = float(read_labelled(kind_of<IntParamC>(p, kp, "integer"), f.need("value"), f.at("value"), true));
            else
                read_floats(f.need("value"), f.at("value"), values, channels);
            vk->set_value(values);
            auto opt = [&](const char* name) { return f.get(name) ? read_float(*f.get(name), f.at(name)) : 0.0f; };
            vk->set_ease_in(opt("ease_in"));
            vk->set_ease_out(opt("ease_out"));
            vk->set_tension(opt("tension"));
            vk->set_continuity(opt("continuity"));
            vk->set_bias(opt("bias"));
        }
    }
    curve->sort_keys();
    curve->prepare();
}

}  // namespace

void apply_parameter(ParameterC* p, const json& desc, const std::string& path, const FileResolver& resolve,
                     const TimeFrame& frame) {
    Fields f(desc, path,
             {"name", "flags", "animated", "step_count", "increment", "range", "labels", "filters", "static_value",
              "controller", "chunks", "track", "track_file", "rows_per_beat"});
    if (const json* chunks = f.get("chunks")) {
        for (const char* other : {"flags", "animated", "step_count", "increment", "range", "labels", "filters",
                                  "static_value", "controller"})
            if (f.get(other)) fail(f.at(other), "a parameter given as \"chunks\" takes nothing else but its name");
        std::vector<uint8_t> bytes = read_base64(*chunks, f.at("chunks"));
        std::string why;
        if (!load_object_chunks(*p, bytes, resolve_fixups_now(resolve, f.at("chunks")), why))
            fail(f.at("chunks"), why);
        apply_track_fields(p,
                           {f.get("track"), f.at("track"), f.get("track_file"), f.at("track_file"),
                            f.get("rows_per_beat"), f.at("rows_per_beat")},
                           frame);
        return;
    }
    const uint32_t constructed = p->get_flags();
    // Values go in while the parameter is static, so that setting them adds no key.
    p->set_flags(constructed & ~uint32_t(ParameterC::kAnimated));
    if (const json* r = f.get("range")) apply_range(p, *r, f.at("range"));
    if (const json* inc = f.get("increment")) p->set_increment(read_float(*inc, f.at("increment")));
    if (const json* s = f.get("step_count")) p->set_step_count(read_int32(*s, f.at("step_count")));
    if (const json* labels = f.get("labels")) {
        auto* ip = kind_of<IntParamC>(p, f.at("labels"), "integer");
        if (!labels->is_array()) wrong_type(*labels, f.at("labels"), "an array of labels");
        ip->remove_all_labels();
        for (size_t i = 0; i < labels->size(); ++i) {
            const std::string lp = path_index(f.at("labels"), i);
            Fields l((*labels)[i], lp, {"value", "text"});
            ip->add_label(read_int32(l.need("value"), l.at("value")), read_name(l.need("text"), l.at("text")));
        }
    }
    if (const json* filters = f.get("filters")) {
        auto* fp = kind_of<FileParamC>(p, f.at("filters"), "file");
        Fields ff(*filters, f.at("filters"), {"family", "class"});
        if (const json* fam = ff.get("family")) {
            ClassIdentC id = read_ident(*fam, ff.at("family"));
            fp->set_family_filter(FamilyIdentC(id.first, id.second));
        }
        if (const json* cls = ff.get("class")) fp->set_class_filter(read_ident(*cls, ff.at("class")));
    }
    if (const json* v = f.get("static_value")) apply_static_value(p, *v, f.at("static_value"), resolve);

    bool has_keys = false;
    if (const json* c = f.get("controller")) {
        Fields cf(*c, f.at("controller"), {"type", "channels", "before_mode", "after_mode", "keys"});
        AnimCurveC* curve = p->get_controller();
        if (!curve) fail(cf.path(), "the parameter has no controller");
        if (const json* t = cf.get("type"); t && read_int32(*t, cf.at("type")) != curve->get_type())
            fail(cf.at("type"), "the controller of this parameter has type " + std::to_string(curve->get_type()));
        if (const json* n = cf.get("channels"); n && read_int32(*n, cf.at("channels")) != curve->get_channel_count())
            fail(cf.at("channels"),
                 "the controller of this parameter has " + std::to_string(curve->get_channel_count()) + " channels");
        while (curve->key_count() > 0) curve->remove_key(curve->key_count() - 1);
        if (const json* m = cf.get("before_mode")) curve->set_before_mode(read_mode(*m, cf.at("before_mode")));
        if (const json* m = cf.get("after_mode")) curve->set_after_mode(read_mode(*m, cf.at("after_mode")));
        if (const json* keys = cf.get("keys")) {
            apply_keys(p, curve, *keys, cf.at("keys"), resolve, frame);
            has_keys = curve->key_count() > 0;
        }
    }
    uint32_t flags = constructed | (has_keys ? uint32_t(ParameterC::kAnimated) : 0u);
    // The clamp bit follows the range that was set.
    flags = (flags & ~uint32_t(ParameterC::kClamped)) | (p->get_flags() & ParameterC::kClamped);
    if (const json* a = f.get("animated"))
        flags = read_bool(*a, f.at("animated")) ? flags | ParameterC::kAnimated : flags & ~uint32_t(ParameterC::kAnimated);
    if (const json* fl = f.get("flags")) flags = read_word(*fl, f.at("flags"));
    p->set_flags(flags);
    // A sync tracker's tracks, baked over the keys (TrackBaking).
    apply_track_fields(p,
                       {f.get("track"), f.at("track"), f.get("track_file"), f.at("track_file"), f.get("rows_per_beat"),
                        f.at("rows_per_beat")},
                       frame);
}

nlohmann::ordered_json float_value(float f) {
    if (!std::isfinite(f)) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", bits);
        return text;
    }
    // The shortest decimal that reads back as the float, carried as the double it
    // names, so that the JSON shows "0.1" rather than the float's exact expansion.
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, f);
    const double d = std::strtod(std::string(text, r.ptr).c_str(), nullptr);
    if (float(d) == f && std::signbit(float(d)) == std::signbit(f)) return d;
    return double(f);
}

nlohmann::ordered_json text_value(const std::string& text) {
    if (is_utf8(text)) return text;
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return nlohmann::ordered_json{{"hex", hex}};
}

namespace {

// The editor's choice of importer, made by the description instead: the line of the
// importer whose class the description names.
class NamedChooser : public ImporterChooserC {
public:
    BaseObjC* create() override { return new NamedChooser(); }
    void release() override { delete this; }
    void add_line(int32_t index, const char* text) override { lines_.emplace_back(index, text ? text : ""); }
    void set_file_name(const char*) override {}
    bool run() override {
        chosen_ = -1;
        const std::string prefix = wanted_ + " (";
        for (const auto& [index, text] : lines_)
            if (text.compare(0, prefix.size(), prefix) == 0) {
                chosen_ = index;
                break;
            }
        lines_.clear();
        return chosen_ >= 0;
    }
    int32_t chosen_index() override { return chosen_; }
    bool applies_to_all() override { return false; }

    void want(const std::string& name) { wanted_ = name; }

private:
    std::vector<std::pair<int32_t, std::string>> lines_;
    std::string wanted_;
    int32_t chosen_ = -1;
};

struct Releaser {
    template <class T>
    void operator()(T* o) const {
        o->release();
    }
};

// FRAME is the clock the segment's offset is on; its keys are on that clock moved by
// the offset.
void apply_segment(TimeSpanC* span, const json& v, const std::string& path, const TimeFrame& frame) {
    Fields f(v, path, {"offset", "keys", "intervals"});
    while (span->key_count() > 0) span->remove_key(span->key_count() - 1);
    span->set_offset(0);
    const int32_t offset = f.get("offset") ? read_time(*f.get("offset"), f.at("offset"), frame) : 0;
    const TimeFrame inside{frame.scene, frame.offset + offset};
    if (const json* keys = f.get("keys")) {
        if (!keys->is_array()) wrong_type(*keys, f.at("keys"), "an array of key times");
        int64_t previous = INT64_MIN;
        for (size_t i = 0; i < keys->size(); ++i) {
            const std::string kp = path_index(f.at("keys"), i);
            const json& k = (*keys)[i];
            int32_t time;
            uint32_t flags = 0;
            if (k.is_object()) {
                Fields kf(k, kp, {"time", "flags"});
                time = read_time(kf.need("time"), kf.at("time"), inside);
                if (const json* fl = kf.get("flags")) flags = read_key_flags(*fl, kf.at("flags"));
            } else {
                time = read_time(k, kp, inside);
            }
            if (time < previous)
                fail(kp, "keys out of order: " + std::to_string(time) + " comes after " + std::to_string(previous));
            previous = time;
            span->add_key(time)->set_flags(flags);
        }
    }
    if (f.get("offset")) span->set_offset(offset);
}


void apply_effect_fields(DemoEffectC* effect, const json& v, const std::string& path, const FileResolver& resolve,
                         const TimeFrame& frame) {
    Fields f(v, path, {"class_name", "class_ident", "name", "flags", "segment", "groups", "chunks"});
    if (const json* chunks = f.get("chunks")) {
        for (const char* other : {"name", "flags", "segment", "groups"})
            if (f.get(other)) fail(f.at(other), "an effect given as \"chunks\" takes nothing else but its class");
        std::string why;
        if (!load_object_chunks(*effect, read_base64(*chunks, f.at("chunks")), resolve_fixups_now(resolve, f.at("chunks")),
                                why))
            fail(f.at("chunks"), why);
        return;
    }
    if (const json* n = f.get("name")) effect->set_name(read_name(*n, f.at("name")).c_str());
    if (const json* n = f.get("flags")) effect->set_flags(read_word(*n, f.at("flags")));
    if (const json* s = f.get("segment")) apply_segment(effect->get_time_span(), *s, f.at("segment"), frame);
    // The effect's keys run on its local time: its layer's clock less its own offset.
    const TimeFrame local{frame.scene, frame.offset + effect->get_time_span()->get_offset()};
    const json* groups = f.get("groups");
    if (!groups) return;
    if (!groups->is_array()) wrong_type(*groups, f.at("groups"), "an array of parameter groups");
    for (size_t g = 0; g < groups->size(); ++g) {
        const std::string gp = path_index(f.at("groups"), g);
        Fields gf((*groups)[g], gp, {"name", "index", "flags", "params"});
        ParamGroupBaseC* group = nullptr;
        if (const json* index = gf.get("index")) {
            const int32_t i = read_int32(*index, gf.at("index"));
            group = i >= 0 ? effect->group_at(i) : nullptr;
            if (!group || i >= effect->group_count())
                fail(gf.at("index"), "the effect has " + std::to_string(effect->group_count()) + " groups");
            if (const json* n = gf.get("name")) group->set_name(read_name(*n, gf.at("name")).c_str());
        } else {
            const std::string name = read_text(gf.need("name"), gf.at("name"));
            std::string known;
            for (int i = 0; i < effect->group_count() && !group; ++i) {
                ParamGroupBaseC* candidate = effect->group_at(i);
                const char* n = candidate ? candidate->get_name() : nullptr;
                if (n && name == n) group = candidate;
                known += std::string(known.empty() ? "\"" : ", \"") + (n ? n : "") + "\"";
            }
            if (!group) {
                // The class as the description names it (an effect may call itself otherwise).
                const json* cls = f.get("class_name");
                const std::string shown = cls && cls->is_string() ? cls->get<std::string>()
                                                                   : std::string(effect->get_class_name());
                fail(gf.at("name"), "unknown group \"" + name + "\" (\"" + shown + "\" has " +
                                        (known.empty() ? "none" : known) + ")");
            }
        }
        if (const json* n = gf.get("flags")) group->set_flags(read_word(*n, gf.at("flags")));
        const json* params = gf.get("params");
        if (!params) continue;
        if (!params->is_array()) wrong_type(*params, gf.at("params"), "an array of parameters");
        for (size_t i = 0; i < params->size(); ++i) {
            const std::string pp = path_index(gf.at("params"), i);
            if (!(*params)[i].is_object()) wrong_type((*params)[i], pp, "an object");
            auto name_it = (*params)[i].find("name");
            if (name_it == (*params)[i].end()) fail(pp, "missing key \"name\"");
            const std::string name = read_text(*name_it, path_key(pp, "name"));
            ParameterC* param = nullptr;
            std::string known;
            for (int k = 0; k < group->param_count() && !param; ++k) {
                ParameterC* candidate = group->param_at(k);
                const char* n = candidate ? candidate->get_name() : nullptr;
                if (n && name == n) param = candidate;
                known += std::string(known.empty() ? "\"" : ", \"") + (n ? n : "") + "\"";
            }
            if (!param)
                fail(path_key(pp, "name"), "unknown parameter \"" + name + "\" (group \"" +
                                               (group->get_name() ? group->get_name() : "") + "\" has " +
                                               (known.empty() ? "none" : known) + ")");
            apply_parameter(param, (*params)[i], pp, resolve, local);
        }
    }
}


class Builder {
public:
    Builder(ClassFactoryC& factory, std::string folder)
        : factory_(factory),
          scene_(new DemoSceneC()),
          files_(new FileRefListC()),
          iface_(std::make_unique<DemoInterfaceC>(&iface_devices_, &time_base_, files_.get(), &factory)) {
        // The importers read files relative to the description's folder, and name
        // their items relative to it. The interface joins a relative folder with the
        // other platform's separator, so the folder is made absolute: a description is
        // built the same from any current folder.
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
        iface_->set_document_folder(ec ? folder.c_str() : absolute.lexically_normal().string().c_str());
        chooser_ = new NamedChooser();
        iface_->hold(chooser_);
    }

    ~Builder() {
        // The scene's parameters and keys hold file handles, the items the interface.
        scene_.reset();
        files_.reset();
        devices_.reset();
        iface_.reset();
    }

    // `read` is called once the description has been read whole, before the document
    // is written: the values may go then.
    void build(const json& root, std::vector<uint8_t>& document, const std::function<void()>& read = {},
               size_t description_bytes = 0) {
        description_bytes_ = description_bytes;
        Fields top(root, "", {"format_version", "scene", "files", "music", "devices"});
        const int32_t version = read_int32(top.need("format_version"), "format_version");
        if (version < 1 || version > kDescriptionVersion)
            fail("format_version", "this build reads format_version 1 to " + std::to_string(kDescriptionVersion) +
                                       ", not " + std::to_string(version));
        if (const json* files = top.get("files")) make_files(*files, "files");
        // Second pass over the files: what refers to other files (nested scenes, the
        // scene and buffer of a "Scene to Image") now finds every handle.
        for (const Pending& p : pending_) fill_item(p);
        if (const json* scene = top.get("scene")) apply_scene(scene_.get(), *scene, "scene");
        std::string music;
        if (const json* m = top.get("music")) music = read_name(*m, "music");
        make_devices(top.get("devices"));
        patch_fixups();
        if (read) read();

        ChunkWriterC writer;
        writer.open_memory(kDocumentSignature, kDocumentSignatureLength);
        // A document mostly comes to less than twice its description's bytes (one that
        // does not grows on as before); pages reserved but never written cost no memory.
        writer.reserve_memory(2 * description_bytes_);
        DocumentSaverC::Source source;
        source.file_list = files_.get();
        source.scene = scene_.get();
        source.devices = devices_.get();
        source.music_name = music;
        if (int r = DocumentSaverC::save(writer, source)) fail("", "the document could not be written (code " + std::to_string(r) + ")");
        if (int r = writer.close()) fail("", "the document could not be written (code " + std::to_string(r) + ")");
        document = writer.take_memory();
    }

private:
    size_t description_bytes_ = 0;
    struct Pending {
        FileRefC* handle;
        const json* desc;
        std::string path;
    };

    PluginClass::ClassDescC* find_class(const Fields& f, std::initializer_list<int> kinds, const char* what) {
        const std::string name = read_text(f.need("class_name"), f.at("class_name"));
        const json* ident_json = f.get("class_ident");
        ClassIdentC ident;
        if (ident_json) ident = read_ident(*ident_json, f.at("class_ident"));
        PluginClass::ClassDescC* found = nullptr;
        for (int i = 0; i < factory_.get_classdesc_count() && !found; ++i) {
            PluginClass::ClassDescC* d = factory_.get_classdesc(i);
            if (!d || !d->get_name() || name != d->get_name()) continue;
            if (ident_json && d->class_ident() != ident) continue;
            found = d;
        }
        // The name the objects of a class answer themselves may differ from the one it
        // is registered under ("Info" makes "Info-effect"s); inspect reports that one.
        for (int i = 0; i < factory_.get_classdesc_count() && !found; ++i) {
            PluginClass::ClassDescC* d = factory_.get_classdesc(i);
            if (!d || std::find(kinds.begin(), kinds.end(), d->class_kind()) == kinds.end()) continue;
            if (ident_json && d->class_ident() != ident) continue;
            if (own_class_name(d) == name) found = d;
        }
        if (!found)
            fail(f.at("class_name"), std::string("unknown class \"") + name + "\"" +
                                         (ident_json ? " with that class_ident" : "") +
                                         " (no registered class of that name; is its plugin missing?)");
        if (std::find(kinds.begin(), kinds.end(), found->class_kind()) == kinds.end())
            fail(f.at("class_name"), "\"" + name + "\" is not " + what);
        return found;
    }

    // What an object of the class calls its class; made once per class and kept.
    const std::string& own_class_name(PluginClass::ClassDescC* d) {
        auto it = own_names_.find(d);
        if (it != own_names_.end()) return it->second;
        std::string name;
        if (BaseObjC* object = d->create()) {
            const char* n = nullptr;
            if (d->class_kind() == PluginClass::kKindEffect)
                n = static_cast<DemoEffectC*>(static_cast<EditableObjC*>(object))->get_class_name();
            else if (d->class_kind() == PluginClass::kKindDeviceDriver)
                n = static_cast<DeviceIfaceC*>(object)->get_name();
            else
                n = static_cast<ImportedItemC*>(static_cast<EditableObjC*>(object))->get_class_name();
            name = n ? n : "";
            object->release();
        }
        return own_names_.emplace(d, name).first->second;
    }

    FileRefC* resolve(const json& v, const std::string& path) {
        if (v.is_null()) return nullptr;
        const int32_t n = read_int32(v, path);
        if (n < 0 || size_t(n) >= handles_.size())
            fail(path, "there is no file " + std::to_string(n) + " (the file list has " +
                           std::to_string(handles_.size()) + " entries)");
        FileRefC* h = handles_[size_t(n)];
        if (!h->get_item()) fail(path, "file " + std::to_string(n) + " is a folder");
        return h;
    }

    FileResolver resolver() {
        return [this](const json& v, const std::string& path) { return resolve(v, path); };
    }

    void make_files(const json& files, const std::string& path) {
        if (!files.is_array()) wrong_type(files, path, "an array of file entries");
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string ep = path_index(path, i);
            Fields f(files[i], ep, {"folder", "name", "parent", "flags", "item"});
            const bool folder = f.get("folder") && read_bool(*f.get("folder"), f.at("folder"));
            const int32_t parent = f.get("parent") ? read_int32(*f.get("parent"), f.at("parent")) : -1;
            // A parent must be a folder of this list: the player's file tree has no
            // other kind of node to hang an entry on.
            if (parent < -1 || parent >= int32_t(files.size()))
                fail(f.at("parent"), "there is no entry " + std::to_string(parent) + " to be the parent (-1 for none)");
            if (parent >= 0) {
                const json& p = files[size_t(parent)];
                const bool is_folder = p.is_object() && p.contains("folder") && p["folder"].is_boolean() && p["folder"].get<bool>();
                if (!is_folder) fail(f.at("parent"), "entry " + std::to_string(parent) + " is not a folder");
            }
            if (const json* fl = f.get("flags"); fl && read_word(*fl, f.at("flags")) != (folder ? 1u : 0u))
                fail(f.at("flags"), "a folder has flags 1, a file 0");
            FileRefC* handle = nullptr;
            if (folder) {
                if (f.get("item")) fail(f.at("item"), "a folder holds no item");
                handle = files_->add_folder(f.get("name") ? read_name(*f.get("name"), f.at("name")).c_str() : "", 0);
            } else {
                if (const json* n = f.get("name"); n && !read_text(*n, f.at("name")).empty())
                    fail(f.at("name"), "only folders have a name here; an item's name goes into \"item\"");
                handle = make_item(f.need("item"), f.at("item"));
            }
            handle->set_parent(parent);
            handles_.push_back(handle);
        }
    }

    FileRefC* make_item(const json& v, const std::string& path) {
        Fields f(v, path,
                 {"class_name", "class_ident", "name", "file", "alpha_map", "chunks", "chunks_file", "scene",
                  "scene_file", "buffer_file", "width", "height"});
        PluginClass::ClassDescC* desc =
            find_class(f, {PluginClass::kKindImporter, PluginClass::kKindImageBuiltin, PluginClass::kKindScene},
                       "a class of imported items");
        const bool from_chunks = f.get("chunks") || f.get("chunks_file");
        if (f.get("chunks") && f.get("chunks_file")) fail(f.at("chunks"), "give \"chunks\" or \"chunks_file\", not both");
        FileRefC* handle = nullptr;
        if (from_chunks) {
            for (const char* other : {"file", "alpha_map", "scene", "scene_file", "buffer_file", "width", "height"})
                if (f.get(other)) fail(f.at(other), "an item given as chunks takes nothing else but its name");
            std::vector<uint8_t> bytes;
            std::string where;
            if (const json* c = f.get("chunks")) {
                where = f.at("chunks");
                bytes = read_base64(*c, where);
            } else {
                where = f.at("chunks_file");
                bytes = read_file(read_text(*f.get("chunks_file"), where), where);
            }
            ImportedItemC* item = create_item(desc, path);
            handle = files_->add_file(item, 0);
            std::string why;
            if (!load_object_chunks(*item, bytes, collect_fixups(where), why, &factory_)) fail(where, why);
        } else if (const json* file = f.get("file")) {
            if (std::strcmp(desc->get_name(), "GLSL shader") == 0) check_shader_file(read_text(*file, f.at("file")), f.at("file"));
            handle = import(desc, read_text(*file, f.at("file")), f.get("alpha_map"), f, path);
        } else {
            if (f.get("alpha_map")) fail(f.at("alpha_map"), "an alpha map goes with a \"file\"");
            ImportedItemC* item = create_item(desc, path);
            if (!item->create_empty(iface_.get())) {
                item->release();
                fail(f.at("class_name"), "\"" + std::string(desc->get_name()) +
                                             "\" items are made from files: give \"file\"");
            }
            handle = files_->add_file(item, 0);
        }
        ImportedItemC* item = handle->get_item();
        if (const json* n = f.get("name")) item->set_name(read_name(*n, f.at("name")).c_str());
        if (f.get("scene") || f.get("scene_file") || f.get("buffer_file") || f.get("width") || f.get("height"))
            pending_.push_back(Pending{handle, &v, path});
        return handle;
    }

    // A shader that would not compile is refused at its own line, before the import.
    void check_shader_file(const std::string& file, const std::string& path) {
        if (file.empty()) fail(path, "an empty file name");
        check_relative_name(file, path);
        shader_text::Diagnostic error;
        if (check_shader(iface_->get_document_folder(), file, error)) return;
        // Without a line (the shader itself missing, no validator) the description's
        // line is the place to look.
        if (error.line <= 0) fail(path, "\"" + error.file + "\": " + error.message);
        throw DescriptionFailure{path, error.message, error.file, error.line};
    }

    ImportedItemC* create_item(PluginClass::ClassDescC* desc, const std::string& path) {
        BaseObjC* object = desc->create();
        if (!object) fail(path, "the class \"" + std::string(desc->get_name()) + "\" made no object");
        return static_cast<ImportedItemC*>(static_cast<EditableObjC*>(object));
    }

    // A file name travels inside the document: an absolute or `..` name would carry
    // the maker's own folders to every player, and decompile refuses to write it back.
    void check_relative_name(const std::string& name, const std::string& path) {
        bool up = false;
        for (const auto& part : std::filesystem::path(name)) up = up || part == "..";
        if (std::filesystem::path(name).is_absolute() || up)
            fail(path, "\"" + name + "\" must be named relative to the description's folder, inside it (no absolute "
                       "path, no \"..\")");
    }

    std::vector<uint8_t> read_file(const std::string& name, const std::string& path) {
        namespace fs = std::filesystem;
        check_relative_name(name, path);
        fs::path p = fs::path(iface_->get_document_folder()) / name;
        std::error_code ec;
        if (!fs::is_regular_file(p, ec)) fail(path, "missing file \"" + p.string() + "\"");
        std::vector<uint8_t> bytes;
        if (std::FILE* in = std::fopen(p.c_str(), "rb")) {
            uint8_t buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
            const bool bad = std::ferror(in);
            std::fclose(in);
            if (!bad) return bytes;
        }
        fail(path, "cannot read \"" + p.string() + "\"");
    }

    FileRefC* import(PluginClass::ClassDescC* desc, const std::string& file, const json* alpha, const Fields& f,
                     const std::string& path) {
        namespace fs = std::filesystem;
        const std::string at = f.at("file");
        if (file.empty()) fail(at, "an empty file name");
        check_relative_name(file, at);
        if (alpha) check_relative_name(read_text(*alpha, f.at("alpha_map")), f.at("alpha_map"));
        const fs::path absolute = fs::path(iface_->get_document_folder()) / file;
        std::error_code ec;
        if (!fs::is_regular_file(absolute, ec)) fail(at, "missing file \"" + absolute.string() + "\"");
        // The importer must accept the extension; say so rather than let the import fail.
        const std::string ext = fs::path(file).extension().string();
        bool accepted = false;
        for (int e = 0; e < desc->extension_count() && !accepted && ext.size() > 1; ++e) {
            const char* a = desc->extension_at(e);
            accepted = a && strncasecmp(a, ext.c_str() + 1, ext.size() - 1) == 0;
        }
        if (!accepted)
            fail(at, "\"" + std::string(desc->get_name()) + "\" does not import files with the extension \"" + ext +
                         "\"");
        if (alpha) vexcode::set_pending_alpha_map(read_text(*alpha, f.at("alpha_map")).c_str());
        boxes_.clear();
        vexcode::clearDecodeError();
        chooser_->want(desc->get_name());
        const int32_t session = iface_->begin_session();
        const size_t before = size_t(files_->get_file_count());
        FileRefC* handle = iface_->import_file(file.c_str(), desc->family_ident(), desc->class_ident());
        iface_->end_session(session);
        if (handle && std::find(handles_.begin(), handles_.end(), handle) != handles_.end()) {
            // The interface hands back the item it already holds for a file of that
            // name; the description asks for another one, so it is imported afresh.
            if (alpha) vexcode::set_pending_alpha_map(read_text(*alpha, f.at("alpha_map")).c_str());
            ImportedItemC* item = create_item(desc, path);
            if (!item->load_file(file.c_str(), iface_.get())) {
                item->release();
                handle = nullptr;
            } else {
                iface_->init_item(item, 1);
                handle = files_->add_file(item, 0);
            }
        }
        vexcode::clear_pending_alpha_map();
        if (!handle || size_t(files_->get_file_count()) != before + 1) {
            std::string why = "\"" + std::string(desc->get_name()) + "\" could not import \"" + file + "\"";
            for (const std::string& b : boxes_) why += " (" + b + ")";
            // The decoder's reason: truncated, not a picture of that kind, ...
            if (const std::string reason = vexcode::lastDecodeError(); !reason.empty()) why += ": " + reason;
            fail(at, why);
        }
        return handle;
    }

    void fill_item(const Pending& p) {
        Fields f(*p.desc, p.path,
                 {"class_name", "class_ident", "name", "file", "alpha_map", "chunks", "chunks_file", "scene",
                  "scene_file", "buffer_file", "width", "height"});
        ImportedItemC* item = p.handle->get_item();
        if (const json* s = f.get("scene")) {
            auto* si = dynamic_cast<SceneItemC*>(item);
            if (!si) fail(f.at("scene"), "only \"Scene\" items hold a scene");
            apply_scene(si->get_scene(), *s, f.at("scene"));
        }
        if (f.get("scene_file") || f.get("buffer_file")) {
            auto* sti = dynamic_cast<SceneToImageC*>(item);
            const char* key = f.get("scene_file") ? "scene_file" : "buffer_file";
            if (!sti) fail(f.at(key), "only \"Scene to Image\" items take a scene and a buffer file");
            if (const json* s = f.get("scene_file")) {
                FileRefC* h = resolve(*s, f.at("scene_file"));
                if (h && !dynamic_cast<SceneItemC*>(h->get_item()))
                    fail(f.at("scene_file"), "that file is not a \"Scene\" item");
                sti->set_scene(h);
            }
            if (const json* b = f.get("buffer_file")) {
                FileRefC* h = resolve(*b, f.at("buffer_file"));
                if (h && !dynamic_cast<SharedBufferC*>(h->get_item()))
                    fail(f.at("buffer_file"), "that file is not a \"Shared Buffer\" item");
                sti->set_shared_buffer(h);
            }
        }
        if (f.get("width") || f.get("height")) {
            auto* sb = dynamic_cast<SharedBufferC*>(item);
            const char* key = f.get("width") ? "width" : "height";
            if (!sb) fail(f.at(key), "only \"Shared Buffer\" items have a size of their own");
            const int32_t w = f.get("width") ? read_int32(*f.get("width"), f.at("width")) : sb->width();
            const int32_t h = f.get("height") ? read_int32(*f.get("height"), f.at("height")) : sb->height();
            if (w < 0 || h < 0 || w > SharedBufferC::kMaxSide || h > SharedBufferC::kMaxSide)
                fail(f.at(key), "a buffer side runs from 0 to " + std::to_string(SharedBufferC::kMaxSide));
            sb->set_size(w, h);
        }
    }

    void apply_scene(DemoSceneC* scene, const json& v, const std::string& path) {
        Fields f(v, path,
                 {"name", "length", "ticks_per_second", "width", "height", "tempo", "beat_division", "grid",
                  "view_value", "background", "markers", "layers"});
        if (const json* n = f.get("name")) scene->set_name(read_name(*n, f.at("name")).c_str());
        // A document that loads but cannot play is refused here, where the line that
        // makes it so can still be named: time that cannot advance, a scene that ends
        // before it starts, a layout no window can show.
        auto bounded = [&](const char* key, int32_t lo, int32_t hi, const char* what) {
            const int32_t n = read_int32(*f.get(key), f.at(key));
            if (n < lo || n > hi)
                fail(f.at(key), std::string(what) + " runs from " + std::to_string(lo) + " to " + std::to_string(hi) +
                                    ", not " + std::to_string(n));
            return n;
        };
        if (f.get("length")) scene->set_length(bounded("length", 1, INT32_MAX, "a scene's length in ticks"));
        if (f.get("width") || f.get("height"))
            scene->set_size(f.get("width") ? bounded("width", 1, kMaxLayoutSide, "a layout's width") : scene->get_width(),
                            f.get("height") ? bounded("height", 1, kMaxLayoutSide, "a layout's height")
                                            : scene->get_height());
        // Tempo and beat division give the ticks a second (256 x tempo x division / 60).
        if (f.get("tempo")) scene->set_tempo(bounded("tempo", 1, INT32_MAX, "the tempo (beats a minute)"));
        if (f.get("beat_division"))
            scene->set_beat_division(bounded("beat_division", 1, INT32_MAX, "the beat division"));
        if (const json* g = f.get("grid")) {
            if (!g->is_array() || g->size() != 2) fail(f.at("grid"), "expected two whole numbers [A, B]");
            scene->set_grid(read_int32((*g)[0], path_index(f.at("grid"), 0)),
                            read_int32((*g)[1], path_index(f.at("grid"), 1)));
        }
        if (const json* t = f.get("ticks_per_second")) {
            // Informative only: the rate follows from tempo and beat division.
            const double rate = 256.0 * scene->get_tempo() * scene->get_beat_division() / 60.0;
            if (!t->is_number() || t->get<double>() != rate)
                fail(f.at("ticks_per_second"),
                     "disagrees with the tempo and beat division, which give " + nlohmann::ordered_json(rate).dump() + " ticks per second");
        }
        if (const json* n = f.get("view_value")) scene->set_view_value(read_int32(*n, f.at("view_value")));
        if (const json* b = f.get("background")) {
            float c[4];
            read_floats(*b, f.at("background"), c, 4);
            scene->set_background(RgbaC{c[0], c[1], c[2], c[3]});
        }
        if (const json* markers = f.get("markers")) {
            if (!markers->is_array()) wrong_type(*markers, f.at("markers"), "an array of markers");
            std::set<int32_t> times;
            int64_t previous = INT64_MIN;
            for (size_t i = 0; i < markers->size(); ++i) {
                const std::string mp = path_index(f.at("markers"), i);
                Fields m((*markers)[i], mp, {"time", "value", "name"});
                const int32_t time = read_int32(m.need("time"), m.at("time"));
                if (time < previous)
                    fail(m.at("time"), "markers out of order: " + std::to_string(time) + " comes after " +
                                           std::to_string(previous));
                previous = time;
                if (!times.insert(time).second)
                    fail(m.at("time"), "a second marker at " + std::to_string(time) + " (a time holds one marker)");
                scene->add_marker(time, read_name(m.need("name"), m.at("name")).c_str(),
                                  m.get("value") ? read_int32(*m.get("value"), m.at("value")) : 0);
            }
        }
        if (const json* layers = f.get("layers")) {
            if (!layers->is_array()) wrong_type(*layers, f.at("layers"), "an array of layers");
            for (size_t i = 0; i < layers->size(); ++i) {
                auto* layer = new DemoLayerC();
                scene->add_layer(layer);
                apply_layer(scene, layer, (*layers)[i], path_index(f.at("layers"), i));
            }
        }
    }

    void apply_layer(const DemoSceneC* scene, DemoLayerC* layer, const json& v, const std::string& path) {
        Fields f(v, path, {"name", "flags", "segment", "effects"});
        if (const json* n = f.get("name")) layer->set_name(read_name(*n, f.at("name")).c_str());
        if (const json* n = f.get("flags")) layer->set_flags(read_word(*n, f.at("flags")));
        if (const json* s = f.get("segment")) apply_segment(layer->get_time_span(), *s, f.at("segment"), {scene, 0});
        const TimeFrame layer_clock{scene, layer->get_time_span()->get_offset()};
        if (const json* effects = f.get("effects")) {
            if (!effects->is_array()) wrong_type(*effects, f.at("effects"), "an array of effects");
            // A layer puts each effect it is given in front; the last made ends up last.
            std::vector<DemoEffectC*> made;
            for (size_t i = effects->size(); i-- > 0;) {
                const std::string ep = path_index(f.at("effects"), i);
                Fields ef((*effects)[i], ep, {"class_name", "class_ident", "name", "flags", "segment", "groups", "chunks"});
                PluginClass::ClassDescC* desc = find_class(ef, {PluginClass::kKindEffect}, "an effect");
                BaseObjC* object = desc->create();
                if (!object) fail(ep, "the class \"" + std::string(desc->get_name()) + "\" made no object");
                auto* effect = static_cast<DemoEffectC*>(static_cast<EditableObjC*>(object));
                layer->add_effect(effect);
            }
            for (size_t i = 0; i < effects->size(); ++i)
                apply_effect_fields(layer->effect_at(int(i)), (*effects)[i], path_index(f.at("effects"), i), resolver(),
                                    layer_clock);
        }
    }

    void make_devices(const json* devices) {
        devices_.reset(new DeviceSetC());
        if (!devices) {
            BaseObjC* object = factory_.create(ClassIdentC(0, 0x2710));
            if (!object) fail("devices", "no graphics device class is registered");
            devices_->add_device(static_cast<DeviceIfaceC*>(object));
            return;
        }
        if (!devices->is_array()) wrong_type(*devices, "devices", "an array of devices");
        for (size_t i = 0; i < devices->size(); ++i) {
            const std::string dp = path_index("devices", i);
            Fields f((*devices)[i], dp, {"class_name", "class_ident", "chunks"});
            PluginClass::ClassDescC* desc = find_class(f, {PluginClass::kKindDeviceDriver}, "a device driver");
            BaseObjC* object = desc->create();
            if (!object) fail(dp, "the class \"" + std::string(desc->get_name()) + "\" made no object");
            auto* device = static_cast<DeviceIfaceC*>(object);
            devices_->add_device(device);
            if (const json* c = f.get("chunks")) {
                std::string why;
                if (!load_object_chunks(*device, read_base64(*c, f.at("chunks")), collect_fixups(f.at("chunks")), why))
                    fail(f.at("chunks"), why);
            }
        }
        if (!devices_->find_by_family(family::kGraphicsDevice))
            fail("devices", "a document needs a graphics device (\"OpenGL Device Driver\")");
    }

    // Chunks loaded as they stand may name files by number; the numbers are patched
    // once every file exists, as the document loader does.
    FixupSink collect_fixups(const std::string& path) {
        return [this, path](FileRefC** field, int32_t number) { fixups_.push_back(Fixup{field, number, path}); };
    }

    void patch_fixups() {
        for (const Fixup& f : fixups_) {
            if (f.number < 0 || size_t(f.number) >= handles_.size() || !handles_[size_t(f.number)]->get_item())
                fail(f.path, "the chunks refer to file " + std::to_string(f.number) + ", which is not an item of the file list");
            *f.field = handles_[size_t(f.number)];
        }
    }

    struct Fixup {
        FileRefC** field;
        int32_t number;
        std::string path;
    };

public:
    std::vector<std::string> boxes_;

    ImportedItemC* make_item_for_check(const json& item) { return make_item(item, "item")->get_item(); }

private:
    ClassFactoryC& factory_;
    DeviceSetC iface_devices_;  // empty: nothing is drawn while a document is built
    FrameTimeC time_base_;
    std::unique_ptr<DemoSceneC, Releaser> scene_;
    std::unique_ptr<FileRefListC, Releaser> files_;
    std::unique_ptr<DeviceSetC> devices_;
    std::unique_ptr<DemoInterfaceC> iface_;
    NamedChooser* chooser_ = nullptr;  // held by the interface
    std::vector<FileRefC*> handles_;
    std::vector<Pending> pending_;
    std::vector<Fixup> fixups_;
    std::map<PluginClass::ClassDescC*, std::string> own_names_;
};

}  // namespace

void apply_effect(DemoEffectC* effect, const json& desc, const std::string& path, const FileResolver& resolve,
                  const TimeFrame& frame) {
    apply_effect_fields(effect, desc, path, resolve, frame);
}

void apply_effect(DemoEffectC* effect, const nlohmann::ordered_json& desc, const std::string& path,
                  const FileResolver& resolve, const TimeFrame& frame) {
    JsonTree tree;
    tree.assign(desc);
    apply_effect(effect, tree.root(), path, resolve, frame);
}

void apply_parameter(ParameterC* p, const nlohmann::ordered_json& desc, const std::string& path,
                     const FileResolver& resolve, const TimeFrame& frame) {
    JsonTree tree;
    tree.assign(desc);
    apply_parameter(p, tree.root(), path, resolve, frame);
}

bool build_item_chunks(ClassFactoryC& factory, const nlohmann::ordered_json& item, const std::string& folder,
                       std::vector<uint8_t>& chunks, std::string& why) {
    JsonTree tree;
    tree.assign(item);
    return build_item_chunks(factory, tree.root(), folder, chunks, why);
}

bool build_item_chunks(ClassFactoryC& factory, const json& item, const std::string& folder,
                       std::vector<uint8_t>& chunks, std::string& why) {
    std::vector<std::string> boxes;
    ui::ScopedMessageRecorder recorder(
        [&boxes](const ui::MessageRecord& box) { boxes.push_back(box.caption + ": " + box.text); },
        ui::RecorderScope::kThisThread);
    try {
        Builder builder(factory, folder);
        ImportedItemC* made = builder.make_item_for_check(item);
        chunks = save_chunks([made](ChunkWriterC* w) { return made->save(w); }, nullptr);
        return true;
    } catch (const DescriptionFailure& f) {
        why = f.reason;
    } catch (const vexcode::RuntimeException& e) {
        why = e.message();
    } catch (const std::bad_alloc&) {
        why = "out of memory";
    }
    for (const std::string& b : boxes) why += " (" + b + ")";
    return false;
}

bool build_description(ClassFactoryC& factory, const std::string& text, const std::string& file_label,
                       const std::string& folder, std::vector<uint8_t>& document, DescriptionError& error) {
    error = DescriptionError{file_label, 1, "", ""};
    LocatedJson parsed;
    std::string why;
    if (!parsed.parse(text, why)) {
        // "line N: reason"
        const size_t colon = why.find(": ");
        error.line = std::atoi(why.c_str() + 5);
        error.reason = colon == std::string::npos ? why : why.substr(colon + 2);
        return false;
    }
    // Message boxes that importers raise become part of the error instead of windows.
    // They are this thread's alone (a build may run beside the thread that plays), and
    // the caller's recorder is back when the build is done.
    Builder* current = nullptr;
    ui::ScopedMessageRecorder recorder(
        [&current](const ui::MessageRecord& box) {
            if (current) current->boxes_.push_back(box.caption + ": " + box.text);
        },
        ui::RecorderScope::kThisThread);
    try {
        Builder builder(factory, folder);
        TrackFolderScope tracks(folder);
        current = &builder;
        // The tree goes before the document is written: a big description's values
        // and its document are not held at once.
        builder.build(parsed.root(), document, [&parsed] { parsed.forget_values(); }, text.size());
        current = nullptr;
        return true;
    } catch (const DescriptionFailure& f) {
        error.path = f.path;
        error.line = parsed.line_of(f.path);
        error.reason = f.reason;
        if (!f.file.empty()) {
            // FILE:LINE: message, with the file as it is reached from where the
            // description was named.
            error.file = (std::filesystem::path(file_label).parent_path() / f.file).lexically_normal().string();
            error.line = f.line;
            error.path.clear();
        }
    } catch (const vexcode::RuntimeException& e) {
        error.reason = std::string("an importer stopped: ") + e.message();
    } catch (const std::bad_alloc&) {
        error.reason = "out of memory";
    }
    document.clear();
    return false;
}

}  // namespace velkaram
