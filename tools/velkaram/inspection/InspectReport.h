#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ClassFactoryC;
class DemoSceneC;
class DeviceSetC;
class FileRefListC;
class ParamGroupBaseC;

namespace velkaram {

// What `velkaram inspect` shows of a loaded document, taken from the model in one pass
// so that the text and the JSON printers show the same facts. Every number is what
// the model holds; nothing is rounded or converted on the way.

struct IdentPair {
    uint32_t first = 0;
    uint32_t second = 0;
};

// Half-open [start, end) in ticks; 64-bit because offset + key time may leave int32.
using Interval = std::pair<int64_t, int64_t>;

struct SegmentReport {
    int32_t offset = 0;
    std::vector<int32_t> keys;        // relative to the offset, in the model's order
    std::vector<Interval> intervals;  // on-intervals in the parent's time; empty ones left out
};

// A parameter's value, static or evaluated, or one end of its range.
struct ValueReport {
    enum class Kind { kNone, kInt, kFloat, kVector2, kColor, kFile };
    Kind kind = Kind::kNone;
    int32_t integer = 0;
    float floats[4] = {};     // float: [0]; vector: [0], [1]; colour: red, green, blue, alpha
    int32_t file = -1;        // the handle's number in the file list, -1 for none
    int32_t time_offset = 0;  // a static file value's clock
    float time_scale = 1.0f;
    int32_t local_time = 0;   // an evaluated file value's local time
};

struct KeyReport {
    enum class Kind { kTime, kValue, kFile };
    Kind kind = Kind::kTime;
    int32_t time = 0;
    uint32_t flags = 0;
    // Value keys.
    int channels = 0;
    float values[4] = {};
    float ease_in = 0, ease_out = 0, tension = 0, continuity = 0, bias = 0;
    // File keys.
    int32_t file = -1;
    int32_t time_offset = 0;
    float time_scale = 1.0f;
};

struct ControllerReport {
    int32_t type = 0;
    int32_t channels = 0;
    int32_t before_mode = 0;
    int32_t after_mode = 0;
    std::vector<KeyReport> keys;
};

struct ParamReport {
    int32_t ident = 0;
    int32_t type = 0;  // the parameter's type number
    std::string name;
    uint32_t flags = 0;
    uint32_t style = 0;
    int32_t step_count = 0;
    float increment = 0;
    bool has_range = false;  // integer, float, vector and colour parameters
    bool clamped = false;
    ValueReport minimum, maximum;
    std::vector<std::pair<int32_t, std::string>> labels;  // integer parameters
    bool has_filters = false;                             // file parameters
    IdentPair family_filter, class_filter;
    ValueReport static_value;
    bool has_controller = false;
    ControllerReport controller;
};

struct GroupReport {
    int32_t ident = 0;
    std::string name;
    uint32_t flags = 0;
    std::vector<ParamReport> params;
};

struct EffectReport {
    IdentPair class_ident;
    std::string class_name;
    std::string name;
    uint32_t flags = 0;
    SegmentReport segment;
    std::vector<Interval> scene_intervals;  // where the walk draws the effect, in scene time
    std::vector<GroupReport> groups;
};

struct LayerReport {
    std::string name;
    uint32_t flags = 0;
    SegmentReport segment;
    std::vector<EffectReport> effects;
};

struct MarkerReport {
    int32_t time = 0;
    int32_t value = 0;
    std::string name;
};

struct SceneReport {
    std::string name;
    int32_t length = 0;
    double ticks_per_second = 0;
    int32_t width = 0, height = 0;
    int32_t tempo = 0;
    int32_t beat_division = 0;
    int32_t grid_a = 0, grid_b = 0;
    int32_t view_value = 0;
    float background[4] = {};
    std::vector<MarkerReport> markers;
    std::vector<LayerReport> layers;
};

struct FileReport {
    bool folder = false;
    uint32_t flags = 0;
    int32_t parent = -1;
    std::string name;  // a folder's name
    bool has_item = false;
    IdentPair class_ident, family;
    std::string class_name, item_name, info;
    int32_t duration = -1;
    // A "Scene" item's own composition (one entry; none for other items).
    std::vector<SceneReport> scene;
    // Items of the built-in image importers that hold a decoded picture.
    bool has_image = false;
    int32_t image_width = 0, image_height = 0;
    std::string image_format;             // the pixel format's name
    bool has_texture_size = false;        // false for items that make no texture
    int32_t texture_width = 0, texture_height = 0;  // before the driver's maximum
    // "Image-zoom" items: the sequence's picture size and its files in number order.
    bool has_zoom = false;
    int32_t zoom_width = 0, zoom_height = 0;
    std::vector<std::string> zoom_files;
    // "LW 3D Scene" items: what the imported scene holds (empty lists and a range of 0
    // when the import failed) and the files the document stores for it.
    bool has_lightwave = false;
    bool lightwave_imported = false;
    std::vector<std::string> lw_objects, lw_cameras, lw_lights, lw_bones;
    int32_t lw_first_frame = 0, lw_last_frame = 0;
    float lw_fps = 0.0f;
    struct StoredFile {
        std::string name;
        int32_t size;
    };
    std::vector<StoredFile> lw_files;
};

struct DeviceReport {
    IdentPair class_ident, family;
    std::string name;
};

struct ClassReport {
    IdentPair ident, family;
    int kind = 0;
    std::string name, source;
};

struct BoxReport {
    std::string caption, text, icon;
};

// One frame time asked for with --at.
struct AtReport {
    struct Drawn {
        int layer, effect;
        int32_t local_time;
    };
    struct EffectValues {
        int layer, effect;
        int64_t local_time;  // time - layer offset - effect offset, drawn or not
        bool drawn;
        std::vector<std::vector<ValueReport>> values;  // by group, then parameter
        // A drawn "Scene Effect": the file number of its "Scene" item and that scene at
        // the child's time, wrapped into its length (one entry; none otherwise, and
        // none beyond the depth nested scenes are drawn to).
        int32_t inside_file = -1;
        std::vector<AtReport> inside;
    };
    int32_t time = 0;
    std::vector<Drawn> drawn;  // in drawing order
    std::vector<EffectValues> effects;  // every effect, layers and effects in list order
};

struct InspectReport {
    std::string file;
    std::string plugin_folder;
    bool plugin_folder_found = false;
    std::vector<ClassReport> classes;
    bool loaded = false;
    int result = 0;
    std::vector<std::string> messages;
    std::vector<BoxReport> boxes;
    // The document, when it loaded.
    SceneReport scene;
    std::string music;
    std::vector<DeviceReport> devices;
    std::vector<FileReport> files;
    std::vector<AtReport> at;
};

// The registered classes, in the factory's order.
std::vector<ClassReport> report_classes(ClassFactoryC& factory);
// Fills the document part of the report (scene, music, devices, files) and, for each
// time, the evaluated values and the frame walk's drawn effects.
void report_document(InspectReport& report, DemoSceneC& scene, FileRefListC& files, DeviceSetC& devices,
                     const std::string& music, const std::vector<int32_t>& times);

// One parameter group as the model holds it; file values are numbered in `files`.
GroupReport report_group(ParamGroupBaseC& group, FileRefListC& files);

// "int", "float", "vector2", "colour", "file", or "unknown".
const char* param_type_name(int32_t type);

}  // namespace velkaram
