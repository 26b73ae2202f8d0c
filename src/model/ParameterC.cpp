#include "model/ParameterC.h"

#include "demosystem/ChunkLoop.h"
#include "demosystem/UndoLogC.h"
#include "model/AnimCurveC.h"
#include "model/ChunkFields.h"
#include "model/ParamGroupBaseC.h"
#include "model/ValueKeyC.h"

ParameterC::ParameterC(EditableObjC* master) : EditableObjC(master) {}

ParameterC::ParameterC(ParamGroupBaseC* owner, const char* name, int32_t ident, uint32_t style, bool animatable,
                       int32_t controller_type)
    : ident_(ident), style_(style), name_(name ? name : ""), owner_(owner) {
    if (animatable) flags_ |= kAnimatable;
    controller_ = new AnimCurveC(controller_type);
    controller_->set_owner(this);
}

ParameterC::~ParameterC() {
    if (!is_restore_copy() && controller_) controller_->release();
}

FamilyIdentC ParameterC::get_base_type() { return FamilyIdentC(1, 9); }

int32_t ParameterC::notify_changed(EditableObjC* changed) { return owner_ ? owner_->notify_changed(changed) : 0; }

void ParameterC::set_flags(uint32_t flags) { flags_ = flags; }
void ParameterC::add_flags(uint32_t flags) { flags_ |= flags; }
void ParameterC::remove_flags(uint32_t flags) { flags_ &= ~flags; }
void ParameterC::toggle_flags(uint32_t flags) { flags_ ^= flags; }
uint32_t ParameterC::get_flags() { return flags_; }
void ParameterC::set_step_count(int32_t count) { step_count_ = count < 1 ? 1 : count; }
int32_t ParameterC::get_step_count() { return step_count_; }
void ParameterC::set_name(const char* name) { name_ = name ? name : ""; }
const char* ParameterC::get_name() { return name_.c_str(); }

void ParameterC::set_controller(AnimCurveC* controller) {
    if (controller == controller_) return;
    if (controller_ && !is_restore_copy()) controller_->release();
    controller_ = controller;
    if (controller_) controller_->set_owner(this);
}

AnimCurveC* ParameterC::get_controller() { return controller_; }
void ParameterC::set_increment(float) {}
float ParameterC::get_increment() { return 0.0f; }

bool ParameterC::get_range(float& minimum, float& maximum) {
    minimum = maximum = 0.0f;
    return (flags_ & kClamped) != 0;
}

void ParameterC::set_ident(int32_t ident) { ident_ = ident; }
int32_t ParameterC::get_ident() { return ident_; }
void ParameterC::set_style(uint32_t style) { style_ = style; }
uint32_t ParameterC::get_style() { return style_; }
void ParameterC::set_owner(ParamGroupBaseC* owner) { owner_ = owner; }
ParamGroupBaseC* ParameterC::get_owner() { return owner_; }

bool ParameterC::reads_controller() const { return (flags_ & kAnimated) && controller_ && controller_->key_count() > 0; }

AnimKeyC* ParameterC::key_to_set(int32_t time) {
    if (!controller_) return nullptr;
    UndoLogC* log = get_undo_log();
    if (log) log->record(controller_->duplicate(), UndoLogC::kChanged);
    AnimKeyC* key = controller_->key_at_time(time);
    if (key) {
        if (log) log->record(key->duplicate(), UndoLogC::kChanged);
        return key;
    }
    return controller_->add_key(time);
}

void ParameterC::set_key_values(int32_t time, const float* values) {
    AnimKeyC* key = key_to_set(time);
    if (!key || key->kind() != AnimKeyC::Kind::kValue) return;
    static_cast<ValueKeyC*>(key)->set_value(values);
    controller_->prepare();
}

int32_t ParameterC::notify_owner() { return owner_ ? owner_->notify_changed(this) : 0; }

void ParameterC::copy_common(ParameterC& s) {
    ident_ = s.ident_;
    style_ = s.style_;
    flags_ = s.flags_;
    step_count_ = s.step_count_;
    name_ = s.name_;
    if (s.controller_) {
        if (controller_)
            controller_->copy(s.controller_);
        else
            controller_ = static_cast<AnimCurveC*>(s.controller_->clone());
        controller_->set_owner(this);
    }
}

void ParameterC::restore_common(ParameterC& s) {
    ident_ = s.ident_;
    style_ = s.style_;
    flags_ = s.flags_;
    step_count_ = s.step_count_;
    name_ = s.name_;
    owner_ = s.owner_;
    controller_ = s.controller_;
}

int ParameterC::save_common(ChunkWriterC* writer, bool with_controller) {
    if (int r = writer->start_chunk(0x1000, 2)) return r;
    if (int r = write_uint32(writer, flags_)) return r;
    if (int r = write_int32(writer, step_count_)) return r;
    if (with_controller && controller_)
        if (int r = controller_->save(writer)) return r;
    return writer->finish_chunk();
}

int ParameterC::load_common(ChunkReaderC* reader, bool with_controller) {
    uint32_t flags = 0;
    int32_t steps = 0;
    if (int r = read_uint32(reader, flags)) return r;
    if (int r = read_int32(reader, steps)) return r;
    flags_ = flags;
    set_step_count(steps);
    if (with_controller && controller_) return controller_->load(reader);
    return kChunkOk;
}
