#pragma once

#include <cstdint>

#include "demosystem/StaticClassDescC.h"
#include "model/DemoEffectC.h"

class FileParamC;
class IntParamC;
class ParamGroupC;
class SceneItemC;
class Vector2ParamC;

// "Scene Effect": draws a "Scene" item's composition inside a box of the current
// scene. The box is the child's layout (width x height units around the origin),
// scaled and moved by the "Transform" group; the child is drawn with its own frame
// walk at the time its file parameter's clock gives, wrapped into its length, over
// its background colour when "Clear Layout" is on. A scene that shows itself is drawn
// only to a fixed depth.
class SceneEffectC : public DemoEffectC {
public:
    static ClassIdentC class_id() { return {0, 0xA}; }
    static PluginClass::ClassDescC& descriptor();

    SceneEffectC();
    explicit SceneEffectC(EditableObjC* master);
    ~SceneEffectC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    int group_count() override { return 2; }
    ParamGroupBaseC* group_at(int index) override;
    ClassIdentC get_class_ident() override { return class_id(); }
    const char* get_class_name() override { return "Scene Effect"; }
    void set_default_file(int32_t time, FileRefC* handle) override;
    ParameterC* get_default_param(int32_t kind) override;
    // Inside the transformed quad (even-odd rule over its edges).
    int32_t hit_test(const Vec2C& point) override;
    void draw(int32_t local_time) override;
    void get_bounding_box(Box2C& box) override { box = box_; }
    Affine2C get_transform() override { return transform_matrix_; }

    // The "Scene" item and the child time (before wrapping) at a local time; null
    // without a scene item.
    SceneItemC* scene_at(int32_t local_time, int32_t& child_time);
    // The quad's corners as the last draw placed them.
    const Vec2C* corners() const { return corners_; }

private:
    ParamGroupC* transform_ = nullptr;
    ParamGroupC* attributes_ = nullptr;
    Vector2ParamC* position_ = nullptr;
    Vector2ParamC* scale_ = nullptr;
    FileParamC* scene_ = nullptr;
    IntParamC* clear_layout_ = nullptr;

    Affine2C transform_matrix_;
    Box2C box_;
    Vec2C corners_[4];
};
