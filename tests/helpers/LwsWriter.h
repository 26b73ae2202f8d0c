#pragma once

// Writes LightWave scene text (LWSC version 3) for tests and benchmarks. It can write:
// - the frame range (first, last frame, frames per second) and the current camera;
// - ambient colour and intensity, global light intensity, a solid backdrop colour, fog;
// - objects (LoadObjectLayer file, layer) and null objects (AddNullObject);
// - bones (AddBone) under the object added last, with rest position, direction,
//   length, strength and weight map;
// - cameras (zoom factor, frame size, pixel aspect);
// - lights (type, falloff, colour, intensity, cone angle);
// - for every item: position, rotation and scale, keyed (linear keys, times in seconds)
//   or constant; pivot position and rotation; parent and target items; heading and
//   pitch controllers; for objects polygon edge settings and unseen-by-camera;
// - any further lines of an item or of the scene verbatim (extra).
// Item numbers are worked out as LightWave does when the text is made, so parents and
// targets may name items written later. Objects to go with it come from LwoModel
// (LwoWriter.h).
//
// Example: a lit unit cube at the origin seen by a camera at z = -5, moving between
// frames 0 and 30 (one second at 30 fps):
//   LwsWriter s;
//   s.frames(0, 30, 30);
//   s.object("cube.lwo").key(LwsWriter::kPosX, 0, 0).key(LwsWriter::kPosX, 1, 1);
//   s.light("Sun").light_type = 0;
//   s.camera("Cam").at(0, 0, -5);
//   cache.add_to_cache("cube.lwo", ...make_cube_model().bytes()...);

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace testing_helpers {

class LwsWriter {
public:
    enum Channel { kPosX = 0, kPosY, kPosZ, kHeading, kPitch, kBank, kScaleX, kScaleY, kScaleZ };
    enum Kind { kObject, kNull, kLight, kCamera, kBone };

    struct Key {
        float time;  // seconds
        float value;
        int shape;  // 0 TCB, 1 Hermite, 2 Bezier, 3 linear, 4 stepped
    };

    struct Item {
        Kind kind = kObject;
        std::string text;  // object file name, or the item's name
        int layer = 1;
        float values[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};  // constants; angles in radians as in the file
        std::vector<Key> keys[9];
        float pivot[3] = {0, 0, 0};
        float pivot_rotation_degrees[3] = {0, 0, 0};
        const Item* parent = nullptr;
        const Item* target = nullptr;
        uint32_t parent_number = 0;  // used when `parent` is null and this is not 0
        int h_controller = 0, p_controller = 0;
        // Objects.
        int edge_flags = 0;
        float edge_thickness[5] = {1, 1, 1, 1, 1};
        float edge_color[3] = {0, 0, 0};
        bool unseen_by_camera = false;
        // Lights.
        int light_type = 1;  // 0 distant, 1 point, 2 spot, 3 linear, 4 area
        int falloff = 0;
        float color[3] = {1, 1, 1};
        float intensity = 1.0f;
        float cone_degrees = 30.0f;
        // Cameras.
        float zoom = 3.2f;
        int width = 640, height = 480;
        float pixel_aspect = 1.0f;
        // Bones.
        float rest_position[3] = {0, 0, 0};
        float rest_direction_degrees[3] = {0, 0, 0};
        float rest_length = 1.0f;
        float strength = 1.0f;
        std::string weight_map;
        std::string extra;  // lines written verbatim at the end of the item

        uint32_t number = 0;  // set by LwsWriter::str()

        Item& at(float x, float y, float z) {
            values[kPosX] = x;
            values[kPosY] = y;
            values[kPosZ] = z;
            return *this;
        }
        Item& rotate_degrees(float h, float p, float b) {
            values[kHeading] = radians(h);
            values[kPitch] = radians(p);
            values[kBank] = radians(b);
            return *this;
        }
        Item& scale(float x, float y, float z) {
            values[kScaleX] = x;
            values[kScaleY] = y;
            values[kScaleZ] = z;
            return *this;
        }
        // A key of `channel` at `time` seconds (angles in radians); linear unless told.
        Item& key(int channel, float time, float value, int shape = 3) {
            keys[channel].push_back(Key{time, value, shape});
            return *this;
        }
        Item& parent_to(const Item& p) {
            parent = &p;
            return *this;
        }
        Item& target_to(const Item& t) {
            target = &t;
            return *this;
        }
    };

    static float radians(float degrees) { return degrees * 0.017453292f; }

    void frames(int first, int last, float fps) {
        first_frame = first;
        last_frame = last;
        frames_per_second = fps;
    }

    Item& object(const std::string& file, int layer = 1) { return add(kObject, file).with_layer(layer); }
    Item& null_object(const std::string& name) { return add(kNull, name); }
    // A bone of the object or null object added last.
    Item& bone(const std::string& name) { return add(kBone, name); }
    Item& camera(const std::string& name) { return add(kCamera, name); }
    Item& light(const std::string& name) { return add(kLight, name); }

    int first_frame = 0, last_frame = 60;
    float frames_per_second = 30.0f;
    int current_camera = 0;
    float ambient_color[3] = {1, 1, 1};
    float ambient_intensity = 0.25f;
    float global_light_intensity = 1.0f;
    bool solid_backdrop = true;
    float backdrop_color[3] = {0, 0, 0};
    int fog_type = 0;
    float fog_min = 0.0f, fog_max = 1.0f;
    float fog_color[3] = {0.5f, 0.5f, 0.5f};
    bool backdrop_fog = false;
    std::string extra;  // lines written verbatim after the items

    std::string str() {
        number_items();
        std::string s = "LWSC\n3\n\n";
        s += "FirstFrame " + std::to_string(first_frame) + "\n";
        s += "LastFrame " + std::to_string(last_frame) + "\n";
        s += "FrameStep 1\n";
        s += "FramesPerSecond " + num(frames_per_second) + "\n\n";
        for (Item& item : items_) write_item(s, item);
        s += "AmbientColor " + vec(ambient_color) + "\n";
        s += "AmbientIntensity " + num(ambient_intensity) + "\n";
        s += "GlobalLightIntensity " + num(global_light_intensity) + "\n\n";
        s += "CurrentCamera " + std::to_string(current_camera) + "\n";
        s += std::string("SolidBackdrop ") + (solid_backdrop ? "1" : "0") + "\n";
        s += "BackdropColor " + vec(backdrop_color) + "\n";
        s += "FogType " + std::to_string(fog_type) + "\n";
        if (fog_type) {
            s += "FogMinDistance " + num(fog_min) + "\n";
            s += "FogMaxDistance " + num(fog_max) + "\n";
            s += "FogColor " + vec(fog_color) + "\n";
            s += std::string("BackdropFog ") + (backdrop_fog ? "1" : "0") + "\n";
        }
        s += extra;
        return s;
    }

private:
    struct ItemBox : Item {
        ItemBox& with_layer(int l) {
            layer = l;
            return *this;
        }
    };

    ItemBox& add(Kind kind, const std::string& text) {
        items_.emplace_back();
        items_.back().kind = kind;
        items_.back().text = text;
        return items_.back();
    }

    void number_items() {
        uint32_t objects = 0, lights = 0, cameras = 0, bones = 0;
        for (Item& item : items_) {
            switch (item.kind) {
                case kObject:
                    item.number = 0x10000000u + objects++;
                    bones = 0;
                    break;
                case kNull:
                    // A null object does not start the bone count again.
                    item.number = 0x10000000u + objects++;
                    break;
                case kLight: item.number = 0x20000000u + lights++; break;
                case kCamera: item.number = 0x30000000u + cameras++; break;
                case kBone: item.number = 0x40000000u + (bones++ << 16) + (objects ? objects - 1 : 0); break;
            }
        }
    }

    static std::string num(float v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.9g", double(v));
        return b;
    }
    static std::string vec(const float v[3]) { return num(v[0]) + " " + num(v[1]) + " " + num(v[2]); }
    static std::string hex(uint32_t n) {
        char b[16];
        std::snprintf(b, sizeof b, "%08X", n);
        return b;
    }

    static void write_motion(std::string& s, const char* keyword, const Item& item) {
        s += std::string(keyword) + "\nNumChannels 9\n";
        for (int c = 0; c < 9; ++c) {
            s += "Channel " + std::to_string(c) + "\n{ Envelope\n";
            if (item.keys[c].empty()) {
                s += "  1\n  Key " + num(item.values[c]) + " 0 0 0 0 0 0 0 0\n";
            } else {
                s += "  " + std::to_string(item.keys[c].size()) + "\n";
                for (const Key& k : item.keys[c])
                    s += "  Key " + num(k.value) + " " + num(k.time) + " " + std::to_string(k.shape) +
                         " 0 0 0 0 0 0\n";
            }
            s += "  Behaviors 1 1\n}\n";
        }
    }

    static void write_links(std::string& s, const Item& item) {
        uint32_t parent = item.parent ? item.parent->number : item.parent_number;
        if (parent) s += "ParentItem " + hex(parent) + "\n";
        if (item.target) s += "TargetItem " + hex(item.target->number) + "\n";
        s += "PivotPosition " + vec(item.pivot) + "\n";
        s += "PivotRotation " + vec(item.pivot_rotation_degrees) + "\n";
        s += "HController " + std::to_string(item.h_controller) + "\n";
        s += "PController " + std::to_string(item.p_controller) + "\n";
    }

    static void write_item(std::string& s, const Item& item) {
        switch (item.kind) {
            case kObject:
            case kNull:
                if (item.kind == kObject)
                    s += "LoadObjectLayer " + std::to_string(item.layer) + " " + item.text + "\n";
                else
                    s += "AddNullObject " + item.text + "\n";
                write_motion(s, "ObjectMotion", item);
                write_links(s, item);
                s += "PolygonEdgeFlags " + std::to_string(item.edge_flags) + "\n";
                s += "PolygonEdgeThickness " + num(item.edge_thickness[0]) + " " + num(item.edge_thickness[1]) +
                     " " + num(item.edge_thickness[2]) + " " + num(item.edge_thickness[3]) + " " +
                     num(item.edge_thickness[4]) + "\n";
                s += "PolygonEdgeColor " + vec(item.edge_color) + "\n";
                if (item.unseen_by_camera) s += "UnseenByCamera 1\n";
                break;
            case kBone:
                s += "AddBone\nBoneName " + item.text + "\n";
                s += "BoneActive 1\n";
                s += "BoneRestPosition " + vec(item.rest_position) + "\n";
                s += "BoneRestDirection " + vec(item.rest_direction_degrees) + "\n";
                s += "BoneRestLength " + num(item.rest_length) + "\n";
                s += "BoneStrength " + num(item.strength) + "\n";
                if (!item.weight_map.empty()) s += "BoneWeightMapName " + item.weight_map + "\n";
                write_motion(s, "BoneMotion", item);
                write_links(s, item);
                break;
            case kLight:
                s += "AddLight\nLightName " + item.text + "\n";
                write_motion(s, "LightMotion", item);
                write_links(s, item);
                s += "LightColor " + vec(item.color) + "\n";
                s += "LightIntensity " + num(item.intensity) + "\n";
                s += "LightType " + std::to_string(item.light_type) + "\n";
                s += "LightFalloffType " + std::to_string(item.falloff) + "\n";
                s += "LightConeAngle " + num(item.cone_degrees) + "\n";
                break;
            case kCamera:
                s += "AddCamera\nCameraName " + item.text + "\n";
                write_motion(s, "CameraMotion", item);
                write_links(s, item);
                s += "ZoomFactor " + num(item.zoom) + "\n";
                s += "FrameSize " + std::to_string(item.width) + " " + std::to_string(item.height) + "\n";
                s += "PixelAspect " + num(item.pixel_aspect) + "\n";
                break;
        }
        s += item.extra;
        s += "\n";
    }

    std::deque<ItemBox> items_;
};

}  // namespace testing_helpers
