#pragma once

#include <vector>

#include "ShaderText.h"
#include "model/ParamGroupC.h"

// The "Uniforms" group of a Shader effect: one parameter for each uniform of its
// shader, named as the uniform. Which parameters there are depends on the shader, not
// on the effect's class, so the group stores each parameter with its name and type and
// loads whatever was stored; match() then fits the list to the shader, keeping every
// stored parameter (keys and all) whose name and kind the shader still has.
class UniformGroupC : public ParamGroupC {
public:
    UniformGroupC() = default;
    explicit UniformGroupC(EditableObjC* master) : ParamGroupC(master) {}
    UniformGroupC(DemoEffectC* owner, int32_t ident) : ParamGroupC(owner, "Uniforms", ident) {}

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    // The parameters in the order of `uniforms`: a stored one of the same name and
    // kind takes the uniform's range, a missing one is made with its default, and one
    // the shader no longer has is dropped.
    void match(const std::vector<shader_text::Uniform>& uniforms);
    ParameterC* find_by_name(const char* name);

    // The parameter type number a uniform of the type is kept in.
    static int32_t type_number(shader_text::UniformType type);
};
