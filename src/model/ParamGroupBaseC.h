#pragma once

#include <cstdint>
#include <string>

#include "demosystem/EditableObjC.h"

class DemoEffectC;
class ParameterC;

// A named group of an effect's parameters ("Transform", "Attributes"). The parameter
// list itself belongs to the concrete group. The virtual order is binding for plugin
// libraries.
class ParamGroupBaseC : public EditableObjC {
public:
    static constexpr uint32_t kDefaultFlags = 0x40;

    FamilyIdentC get_base_type() override;
    // Forwards to the owner effect.
    int32_t notify_changed(EditableObjC* changed) override;

    // Slots 18 to 29.
    virtual const char* get_name();
    virtual void set_name(const char* name);
    virtual int param_count() = 0;
    // Null for an index out of range.
    virtual ParameterC* param_at(int index) = 0;
    virtual int32_t get_ident();
    virtual void set_ident(int32_t ident);
    virtual DemoEffectC* get_owner();
    virtual void set_flags(uint32_t flags);
    virtual void add_flags(uint32_t flags);
    virtual void remove_flags(uint32_t flags);
    virtual void toggle_flags(uint32_t flags);
    virtual uint32_t get_flags();

    // The effect is set by the constructor; a layer or a copy may move a group.
    void set_owner(DemoEffectC* owner) { owner_ = owner; }

protected:
    explicit ParamGroupBaseC(EditableObjC* master = nullptr) : EditableObjC(master) {}
    ParamGroupBaseC(DemoEffectC* owner, const char* name, int32_t ident);

    std::string name_;
    uint32_t flags_ = kDefaultFlags;
    int32_t ident_ = 0;
    DemoEffectC* owner_ = nullptr;
};
