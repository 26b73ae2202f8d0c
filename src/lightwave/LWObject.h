#pragma once

#include <cstdint>

#include "lightwave/Envelope.h"
#include "support/BufferT.h"
#include "support/MString.h"

namespace vexcode {
class FileSourceC;
}

namespace importlw {

class TraceText;

struct LWPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct LWUV {
    float u = 0.0f, v = 0.0f;
};

// A face. `first` is the position of its first corner in the layer's corner indices.
struct LWPolygon {
    int32_t first = 0;
    uint16_t corner_count = 0;
    uint16_t surface = 0xFFFF;  // index into LWObject::surfaces after reading; 0xFFFF none
    uint16_t smoothing_group = 0;
};

// A two-point polygon of a BONE polygon chunk (a skelegon).
struct LWBone {
    int32_t first = 0;
    int32_t second = 0;
    uint16_t tag = 0xFFFF;  // a surface index after reading, like LWPolygon::surface
};

// Entry p of `uvs` starts as the UV of point p; `corner_uv` has one entry per face
// corner of the layer naming the entry of `uvs` that corner uses. Per-polygon UVs
// (VMAD) are appended to `uvs` and make single corners point at them.
struct LWUVMap {
    vexcode::MString name;
    vexcode::BufferT<uint32_t> corner_uv;
    vexcode::BufferT<LWUV> uvs;
};

struct LWWeightMap {
    vexcode::MString name;
    int32_t reserved[3] = {0, 0, 0};
    vexcode::BufferT<float> weights;  // one per point of the layer
};

class LWLayer {
public:
    LWLayer() = default;
    LWLayer(const LWLayer&) = delete;
    LWLayer& operator=(const LWLayer&) = delete;
    ~LWLayer();

    vexcode::MString name;
    uint16_t number = 0;
    uint16_t parent = 0xFFFF;
    uint16_t flags = 0;  // bit 0: hidden
    uint16_t smoothing_groups = 0;
    float pivot[3] = {0, 0, 0};
    float bbox_min[3] = {0, 0, 0};
    float bbox_max[3] = {0, 0, 0};
    vexcode::BufferT<LWPoint> points;
    vexcode::BufferT<uint32_t> corners;  // point indices of all face corners, face after face
    vexcode::BufferT<LWPolygon> faces;
    vexcode::BufferT<LWBone> bones;
    vexcode::BufferT<LWUVMap*> uv_maps;          // owned
    vexcode::BufferT<LWWeightMap*> weight_maps;  // owned
};

class LWTextureBlock {
public:
    vexcode::MString ordinal;
    bool enabled = true;
    uint16_t channel = 0;       // 0 colour ... 9 bump, in the order of the CHAN ids
    uint16_t opacity_type = 7;  // 0 normal ... 7 additive
    float opacity = 1.0f;
    uint16_t displacement_axis = 2;
    vexcode::MotionEnvelope transform;  // centre 0-2, rotation 3-5, size 6-8
    vexcode::MString reference_object;
    uint16_t coordinate_system = 0;  // 0 object, 1 world
    uint16_t projection = 0;         // 0 planar ... 5 UV
    uint16_t major_axis = 2;
    uint32_t image = 0;  // clip index
    uint16_t wrap_width = 1, wrap_height = 1;
    float wrap_width_amount = 1.0f, wrap_height_amount = 1.0f;
    vexcode::MString uv_map_name;
};

class LWSurface {
public:
    LWSurface() = default;
    // A copy takes every attribute, blocks included (deep copies).
    LWSurface(const LWSurface& other);
    LWSurface& operator=(const LWSurface&) = delete;
    ~LWSurface();

    vexcode::MString name;
    vexcode::MString comment;
    vexcode::ColorEnvelope color{0.7843f, 0.7843f, 0.7843f};
    vexcode::ScalarEnvelope diffuse{1.0f};
    vexcode::ScalarEnvelope luminosity{0.0f};
    vexcode::ScalarEnvelope specular{0.0f};
    vexcode::ScalarEnvelope reflection{0.0f};
    vexcode::ScalarEnvelope transparency{0.0f};
    vexcode::ScalarEnvelope translucency{0.0f};
    vexcode::ScalarEnvelope glossiness{0.4f};
    vexcode::ScalarEnvelope sharpness{0.5f};
    vexcode::ScalarEnvelope bump{1.0f};
    bool double_sided = false;
    float max_smoothing_angle = 0.0f;  // radians
    uint16_t reflection_options = 0;
    uint32_t reflection_image = 0;
    float reflection_seam_angle = 0.0f;
    float refractive_index = 1.0f;
    uint32_t refraction_image = 0;
    uint16_t transparency_options = 0;
    float color_highlights = 0.0f, color_filter = 0.0f, additive_transparency = 0.0f;
    vexcode::BufferT<LWTextureBlock*> blocks;  // owned
};

class LWClip {
public:
    enum Type : uint16_t { kStill = 0, kSequence = 1, kAnimation = 2 };

    uint32_t index = 1;
    uint16_t type = kStill;
    float start_time = 0.0f, duration = 1.0f, frame_rate = 1.0f;
    float contrast = 0.0f, brightness = 0.0f, saturation = 0.0f;
    vexcode::MString still_name;
    uint8_t digits = 1, flags = 0;
    uint16_t offset = 0, start = 0, end = 0;
    vexcode::MString prefix, suffix;
    uint32_t ref_index = 1;
    vexcode::MString ref_text;
    uint16_t cycle_low = 0, cycle_high = 0;
    vexcode::MString cycle_name;
};

// A LightWave object read from an LWO2 file. Everything below is owned. Reading is
// all or nothing: a constructor either completes or throws a ParseException
// ("LWO2-Parser (file): reason") having freed what it had built.
class LWObject {
public:
    // The whole file is loaded through the file source ("Unable to load file!").
    LWObject(const char* file_name, vexcode::FileSourceC& source);
    // The same, appending a readable dump to `trace` at level 1, or at level 2 also
    // the bytes of every skipped stretch; level 0 writes nothing.
    LWObject(const char* file_name, vexcode::FileSourceC& source, TraceText* trace, int trace_level);
    // Reads `size` bytes at `data` (not kept); `file_name` only names the file in messages.
    LWObject(const char* file_name, const uint8_t* data, int32_t size, TraceText* trace = nullptr,
             int trace_level = 0);
    LWObject(const LWObject&) = delete;
    LWObject& operator=(const LWObject&) = delete;
    virtual ~LWObject();

    vexcode::MString file_name;  // empty after reading; the scene reader sets it
    vexcode::BufferT<LWSurface*> surfaces;
    vexcode::BufferT<LWClip*> clips;
    vexcode::BufferT<LWLayer*> layers;
    vexcode::MString description;
    vexcode::MString commentary;

private:
    void load(const char* file_name, vexcode::FileSourceC& source, TraceText* trace, int trace_level);
    void parse(const char* file_name, const uint8_t* data, int32_t size, TraceText* trace, int trace_level);
    void free_all();
};

}  // namespace importlw
