#include "model/ParamGroupBaseC.h"

#include "model/DemoEffectC.h"

ParamGroupBaseC::ParamGroupBaseC(DemoEffectC* owner, const char* name, int32_t ident)
    : name_(name ? name : ""), ident_(ident), owner_(owner) {}

FamilyIdentC ParamGroupBaseC::get_base_type() { return FamilyIdentC(1, 5); }

int32_t ParamGroupBaseC::notify_changed(EditableObjC* changed) {
    return owner_ ? static_cast<EditableObjC*>(owner_)->notify_changed(changed) : 0;
}

const char* ParamGroupBaseC::get_name() { return name_.c_str(); }
void ParamGroupBaseC::set_name(const char* name) { name_ = name ? name : ""; }
int32_t ParamGroupBaseC::get_ident() { return ident_; }
void ParamGroupBaseC::set_ident(int32_t ident) { ident_ = ident; }
DemoEffectC* ParamGroupBaseC::get_owner() { return owner_; }
void ParamGroupBaseC::set_flags(uint32_t flags) { flags_ = flags; }
void ParamGroupBaseC::add_flags(uint32_t flags) { flags_ |= flags; }
void ParamGroupBaseC::remove_flags(uint32_t flags) { flags_ &= ~flags; }
void ParamGroupBaseC::toggle_flags(uint32_t flags) { flags_ ^= flags; }
uint32_t ParamGroupBaseC::get_flags() { return flags_; }
