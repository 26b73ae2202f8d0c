#pragma once

#include <cstdint>

#include "lightwave/Envelope.h"
#include "support/BufferT.h"
#include "support/MString.h"

namespace vexcode {
class FileSourceC;
}

namespace importlw {

class LWObject;

// What every scene item has. Item numbers: objects 0x1000xxxx, lights 0x2000xxxx,
// cameras 0x3000xxxx, bones 0x4000xxxx (see ImportLWSC3); 0 means none.
class LWItem {
public:
    LWItem() = default;
    LWItem(const LWItem&) = delete;
    LWItem& operator=(const LWItem&) = delete;
    virtual ~LWItem() = default;

    vexcode::MString name;
    vexcode::BufferT<vexcode::MString> comments;  // the "//" lines that followed the item
    uint32_t number = 0;
    uint32_t parent = 0;
    uint32_t target = 0;
    float pivot_position[3] = {0, 0, 0};
    float pivot_rotation[3] = {0, 0, 0};  // radians
    vexcode::MotionEnvelope motion;
    int32_t h_controller = 0, p_controller = 0, b_controller = 0;
};

// One "Texture" of an object's displacement maps.
class LWDisplacementTexture {
public:
    int32_t kind = 0;  // 0 image map, 1 procedural, 2 gradient
    vexcode::ScalarEnvelope opacity{1.0f};
    int32_t kind_axis = 1;
    int32_t axis = 2;
    int32_t wrap_width = 1, wrap_height = 1;
    bool world_coordinates = false;
    vexcode::MotionEnvelope transform;  // centre 0-2, rotation 3-5, size 6-8
    vexcode::ScalarEnvelope amplitude{1.0f};
    vexcode::MString image_file;
};

// An object layer or a null object (mesh -1).
class LWObjectItem : public LWItem {
public:
    ~LWObjectItem() override;

    int32_t mesh = -1;  // index into LWScene::meshes
    int32_t layer = 0;  // index into that mesh's layers
    int32_t edge_flags = 0;
    float edge_thickness[5] = {1, 1, 1, 1, 1};
    float edge_color[3] = {0, 0, 0};
    float edges_z_scale = 0.998f;
    bool unseen_by_camera = false;
    int32_t morph_target = -1;  // the file's value minus 1
    bool mtse_morphing = false;
    bool morph_surfaces = false;
    vexcode::ScalarEnvelope morph_amount{0.0f};
    vexcode::BufferT<LWDisplacementTexture*> displacements;  // owned
    int32_t bone_falloff_type = 5;
    vexcode::ScalarEnvelope dissolve{0.0f};
};

class LWLightItem : public LWItem {
public:
    int32_t type = 0;     // 0 ... 4
    int32_t falloff = 0;  // 0 ... 3
    vexcode::ColorEnvelope color{1.0f, 1.0f, 1.0f};
    vexcode::ScalarEnvelope intensity{1.0f};
    vexcode::ScalarEnvelope range{1.0f};
    vexcode::ScalarEnvelope cone_angle{0.5236f};  // radians
};

class LWCameraItem : public LWItem {
public:
    vexcode::ScalarEnvelope zoom{3.2f};
    float pixel_aspect = 1.0f;
    int32_t frame_width = 640, frame_height = 480;
};

class LWBoneItem : public LWItem {
public:
    bool active = false;
    float rest_position[3] = {0, 0, 0};
    float rest_direction[3] = {0, 0, 0};  // radians
    float rest_length = 1.0f;
    float strength = 1.0f;
    bool scale_strength = true;
    vexcode::MString weight_map;
    bool weight_map_only = false;
    bool normalization = false;
    bool limited_range = false;
    float min_range = 0.0f;
    float max_range = 1.0f;
};

// A LightWave scene of version 3 with every object file it names, each loaded once.
// Reading is all or nothing: the constructor completes or throws a ParseException
// ("LWSC3-Parser (file): reason") having freed what it had built.
class LWScene {
public:
    // Loads the scene and its objects through `source`. A non-empty `trace_folder`
    // writes a level-2 trace of every object to "<trace_folder>/<base name>.txt".
    LWScene(const char* file_name, vexcode::FileSourceC& source, const char* trace_folder = nullptr);
    // Reads a scene held in memory; objects still load through `source`.
    LWScene(const char* file_name, const uint8_t* data, int32_t size, vexcode::FileSourceC& source,
            const char* trace_folder = nullptr);
    LWScene(const LWScene&) = delete;
    LWScene& operator=(const LWScene&) = delete;
    virtual ~LWScene();

    int32_t first_frame = 0, last_frame = 60, frame_step = 1, current_frame = 0;
    float frames_per_second = 25.0f;
    int32_t current_camera = 0;
    vexcode::ScalarEnvelope global_light_intensity{1.0f};
    vexcode::ColorEnvelope ambient_color{1.0f, 1.0f, 1.0f};
    vexcode::ScalarEnvelope ambient_intensity{0.25f};
    bool solid_backdrop = true;
    float backdrop_color[3] = {0, 0, 0};
    int32_t fog_type = 0;
    float fog_color[3] = {0.5098f, 0.5098f, 0.5490f};
    bool backdrop_fog = false;
    vexcode::ScalarEnvelope fog_min_distance{0.0f};
    vexcode::ScalarEnvelope fog_max_distance{1.0f};
    vexcode::BufferT<LWObjectItem*> objects;  // owned, file order
    vexcode::BufferT<LWCameraItem*> cameras;
    vexcode::BufferT<LWLightItem*> lights;
    vexcode::BufferT<LWBoneItem*> bones;
    vexcode::BufferT<LWObject*> meshes;  // owned, one per distinct object file name

private:
    void parse(const char* file_name, const uint8_t* data, int32_t size, vexcode::FileSourceC& source,
               const char* trace_folder);
    void free_all();
};

}  // namespace importlw
