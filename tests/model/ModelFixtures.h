#pragma once

// Small objects the model tests share: an effect with two groups of every parameter
// kind, and an object that records the change notifications it receives.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/ColorParamC.h"
#include "model/DemoEffectC.h"
#include "model/FileParamC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParamGroupC.h"
#include "model/Vector2ParamC.h"

// Releases through the object's own release operation.
struct Releaser {
    void operator()(BaseObjC* object) const {
        if (object) object->release();
    }
};
template <typename T>
using Owned = std::unique_ptr<T, Releaser>;

// Records every notification and answers a chosen status.
class RecorderC : public EditableObjC {
public:
    BaseObjC* create() override { return new RecorderC(); }
    EditableObjC* create_restore_copy(EditableObjC*) override { return new RecorderC(); }
    int32_t notify_changed(EditableObjC* changed) override {
        received.push_back(changed);
        return answer;
    }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }

    std::vector<EditableObjC*> received;
    int32_t answer = 0;
};

// An effect as the built-in ones are made: "Transform" (position, scale) and
// "Attributes" (a float, an integer with labels, a colour and a file). Draw records
// the local times it is given.
class ProbeEffectC : public DemoEffectC {
public:
    static inline const ClassIdentC kIdent{0x50524F42, 0x45000001};

    ProbeEffectC() { make_groups(); }
    explicit ProbeEffectC(EditableObjC* master) : DemoEffectC(master) {}
    ~ProbeEffectC() override {
        if (is_restore_copy()) return;
        transform_->release();
        attributes_->release();
    }

    BaseObjC* create() override { return new ProbeEffectC(); }
    EditableObjC* create_restore_copy(EditableObjC* master) override { return new ProbeEffectC(master); }
    void restore(EditableObjC* source) override {
        auto* s = static_cast<ProbeEffectC*>(source);
        transform_ = s->transform_;
        attributes_ = s->attributes_;
        position_ = s->position_;
        scale_ = s->scale_;
        amount_ = s->amount_;
        mode_ = s->mode_;
        colour_ = s->colour_;
        file_ = s->file_;
        DemoEffectC::restore(source);
    }
    int save(ChunkWriterC* writer) override { return save_with_groups(writer, 2); }
    int load(ChunkReaderC* reader) override { return load_with_groups(reader, 2); }

    int group_count() override { return 2; }
    ParamGroupBaseC* group_at(int index) override {
        return index == 0 ? transform_ : index == 1 ? attributes_ : nullptr;
    }
    ClassIdentC get_class_ident() override { return kIdent; }
    const char* get_class_name() override { return "Probe effect"; }
    void set_default_file(int32_t time, FileRefC* handle) override { file_->set_file(time, handle); }
    ParameterC* get_default_param(int32_t kind) override {
        return kind == kPositionParam ? position_ : kind == kScaleParam ? scale_ : nullptr;
    }
    int32_t hit_test(const Vec2C& p) override { return box_.contains(p) ? 1 : 0; }
    void draw(int32_t local_time) override {
        drawn.push_back(local_time);
        if (draw_log) draw_log->push_back(this);
        Vec2C pos = position_->value_at(local_time);
        box_ = Box2C{Vec2C{pos.x - 1, pos.y - 1}, Vec2C{pos.x + 1, pos.y + 1}};
    }
    void get_bounding_box(Box2C& box) override { box = box_; }
    Affine2C get_transform() override { return Affine2C::translate(position_->value_at(0)); }

    ParamGroupC* transform_ = nullptr;
    ParamGroupC* attributes_ = nullptr;
    Vector2ParamC* position_ = nullptr;
    Vector2ParamC* scale_ = nullptr;
    FloatParamC* amount_ = nullptr;
    IntParamC* mode_ = nullptr;
    ColorParamC* colour_ = nullptr;
    FileParamC* file_ = nullptr;

    std::vector<int32_t> drawn;
    std::vector<ProbeEffectC*>* draw_log = nullptr;

private:
    void make_groups() {
        transform_ = new ParamGroupC(this, "Transform", 0);
        position_ = transform_->add(new Vector2ParamC(transform_, "Position", Vec2C{0, 0}, 0, 129, true, Vec2C{0, 0},
                                                      Vec2C{0, 0}, 0.1f));
        scale_ = transform_->add(new Vector2ParamC(transform_, "Scale", Vec2C{1, 1}, 1, 33, true, Vec2C{0, 0},
                                                   Vec2C{0, 0}, 0.01f));
        attributes_ = new ParamGroupC(this, "Attributes", 1);
        amount_ = attributes_->add(new FloatParamC(attributes_, "Amount", 0.5f, 0, 1, true, 0.0f, 1.0f, 0.01f));
        mode_ = attributes_->add(new IntParamC(attributes_, "Mode", 1, 1, 2, true, 0, 3, 1));
        mode_->add_label_text(0, "Off");
        mode_->add_label_text(1, "On");
        colour_ = attributes_->add(new ColorParamC(attributes_, "Colour", RgbaC{1, 0.5f, 0.25f, 1}, 2, 16, true));
        file_ = attributes_->add(new FileParamC(attributes_, "Picture", family::kImageImportable, ClassIdentC(), 3, 8, true));
    }

    Box2C box_;
};

#include "demosystem/ImportedItemC.h"

// An imported item of a chosen class and family with a duration, for file parameters.
class ProbeItemC : public ImportedItemC {
public:
    ProbeItemC(ClassIdentC ident = ClassIdentC(0x1D, 1), FamilyIdentC family = family::kImageImportable,
               int32_t duration = 1000)
        : ident_(ident), family_(family), duration_(duration) {}
    BaseObjC* create() override { return new ProbeItemC(ident_, family_, duration_); }
    EditableObjC* create_restore_copy(EditableObjC*) override { return new ProbeItemC(ident_, family_, duration_); }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }
    const char* get_name() override { return "probe.png"; }
    void set_name(const char*) override {}
    FamilyIdentC get_family() override { return family_; }
    ClassIdentC get_class_ident() override { return ident_; }
    const char* get_class_name() override { return "Probe item"; }
    int32_t get_duration() override { return duration_; }
    float range_start() override { return 2.0f; }
    float range_end() override { return 40.0f; }

private:
    ClassIdentC ident_;
    FamilyIdentC family_;
    int32_t duration_;
};
