#pragma once

#include <vector>

#include "model/ParamGroupBaseC.h"

// A parameter group with its owned list of parameters, in display order. Loading
// matches stored parameters to the constructed ones by identifier and type number, so
// documents with fewer, more or differently typed parameters still load. The virtual
// order is binding for plugin libraries.
class ParamGroupC : public ParamGroupBaseC {
public:
    ParamGroupC();
    explicit ParamGroupC(EditableObjC* master);
    ParamGroupC(DemoEffectC* owner, const char* name, int32_t ident);
    ~ParamGroupC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    // Copies parameter values in place where the lists match, so that an effect's
    // pointers to its parameters stay valid; parameters the source has beyond this
    // group's are cloned.
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;
    int param_count() override;
    ParameterC* param_at(int index) override;

    // Slots 30 to 32.
    // Appends and takes ownership; null is ignored.
    virtual void add_param(ParameterC* param);
    // Takes the parameter out without releasing it.
    virtual void remove_param(int index);
    virtual ParameterC* find_param(int32_t ident);

    // Constructors of effects add parameters with this: it also makes the group their
    // owner. Returns the parameter.
    template <typename P>
    P* add(P* param) {
        add_param(param);
        return param;
    }

private:
    std::vector<ParameterC*> params_;
};
