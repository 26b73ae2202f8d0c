/*
 * Keeps a shader effect's uniform parameters, which vary with the shader, so each one is stored
 * with its name and type number. save() writes a header chunk (0x1000, version 1, name and flags),
 * then one kParamChunk per parameter. load() rebuilds whatever was stored through make_param().
 * match() later rebuilds the list in the shader's uniform order. It reuses stored parameters whose
 * name and type still fit, makes fresh ones with the uniform's default, and releases the rest.
 */
#include "UniformGroupC.h"

#include <cstring>
#include <string>

#include "demosystem/ChunkLoop.h"
#include "model/ChunkFields.h"
#include "model/ColorParamC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/Vector2ParamC.h"

namespace {

// A stored parameter: its name, type number and the parameter's own chunks.
constexpr uint32_t kParamChunk = 0x2000;
// load() skips a parameter chunk of any other version.
constexpr uint32_t kVersion = 1;

// Returns nullptr for a type number it does not know, and load() then drops that chunk.
ParameterC* make_param(UniformGroupC* group, int32_t type, const char* name, int32_t ident) {
    switch (type) {
        case ParameterC::kTypeFloat: return new FloatParamC(group, name, 0.0f, ident, 2, true, 0.0f, 0.0f, 0.01f);
        case ParameterC::kTypeInt: return new IntParamC(group, name, 0, ident, 2, true, 0, 0, 1);
        case ParameterC::kTypeVector2:
            return new Vector2ParamC(group, name, Vec2C{0, 0}, ident, 1, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.01f);
        case ParameterC::kTypeColor: return new ColorParamC(group, name, RgbaC{0, 0, 0, 1}, ident, 16, true);
        default: return nullptr;
    }
}

// Range and labels come from the shader every time, so that an edit of the
// annotation reaches a stored parameter.
void take_range(ParameterC* p, const shader_text::Uniform& u) {
    switch (p->get_type()) {
        case ParameterC::kTypeFloat:
            // Without an annotation the range is 0 to 0.
            static_cast<FloatParamC*>(p)->set_range(u.has_range ? u.minimum : 0.0f, u.has_range ? u.maximum : 0.0f);
            break;
        case ParameterC::kTypeInt: {
            auto* i = static_cast<IntParamC*>(p);
            // Bool uniforms are kept as Int parameters, so the range and labels are set here
            // rather than taken from the annotation.
            if (u.type == shader_text::UniformType::kBool) {
                i->set_range(0, 1);
                i->add_label_text(0, "Off");
                i->add_label_text(1, "On");
            } else {
                // The int conversion truncates: an annotated range of 0.5 to 9.9 becomes 0 to 9.
                i->set_range(u.has_range ? int32_t(u.minimum) : 0, u.has_range ? int32_t(u.maximum) : 0);
            }
            break;
        }
        case ParameterC::kTypeVector2: {
            const float lo = u.has_range ? u.minimum : 0.0f, hi = u.has_range ? u.maximum : 0.0f;
            // The one annotated range applies to both components.
            static_cast<Vector2ParamC*>(p)->set_range(Vec2C{lo, lo}, Vec2C{hi, hi});
            break;
        }
        // Colour parameters take no range.
        default: break;
    }
}

// Only match() calls this, and only for a parameter it has just made, so stored values and keys
// are never overwritten.
void set_default(ParameterC* p, const shader_text::Uniform& u) {
    switch (p->get_type()) {
        case ParameterC::kTypeFloat: static_cast<FloatParamC*>(p)->set_value(0, u.value[0]); break;
        case ParameterC::kTypeInt: static_cast<IntParamC*>(p)->set_value(0, int32_t(u.value[0])); break;
        case ParameterC::kTypeVector2:
            static_cast<Vector2ParamC*>(p)->set_value(0, Vec2C{u.value[0], u.value[1]});
            break;
        case ParameterC::kTypeColor:
            static_cast<ColorParamC*>(p)->set_value(
                0, RgbaC{u.value[0], u.value[1], u.value[2], u.type == shader_text::UniformType::kVec4 ? u.value[3] : 1.0f});
            break;
        default: break;
    }
}

}  // namespace

BaseObjC* UniformGroupC::create() { return new UniformGroupC(); }
EditableObjC* UniformGroupC::create_restore_copy(EditableObjC* master) { return new UniformGroupC(master); }

// Bool shares Int, and vec3 shares vec4 as colour, so a uniform changed from vec3 to vec4 keeps
// its stored parameter in match().
int32_t UniformGroupC::type_number(shader_text::UniformType type) {
    switch (type) {
        case shader_text::UniformType::kFloat: return ParameterC::kTypeFloat;
        case shader_text::UniformType::kInt:
        case shader_text::UniformType::kBool: return ParameterC::kTypeInt;
        case shader_text::UniformType::kVec2: return ParameterC::kTypeVector2;
        case shader_text::UniformType::kVec3:
        case shader_text::UniformType::kVec4: return ParameterC::kTypeColor;
    }
    return 0;
}

// The first parameter of that name wins; parameters without a name are skipped.
ParameterC* UniformGroupC::find_by_name(const char* name) {
    for (int i = 0; i < param_count(); ++i) {
        ParameterC* p = param_at(i);
        const char* n = p->get_name();
        if (n && std::strcmp(n, name) == 0) return p;
    }
    return nullptr;
}

// Each step returns the first nonzero code it meets. The name and type come before the parameter's
// own chunks so that load() can build the parameter before reading them.
int UniformGroupC::save(ChunkWriterC* writer) {
    if (int r = writer->start_chunk(0x1000, 1)) return r;
    if (int r = write_name(writer, name_.c_str())) return r;
    if (int r = write_uint32(writer, flags_)) return r;
    if (int r = writer->finish_chunk()) return r;
    for (int i = 0; i < param_count(); ++i) {
        ParameterC* p = param_at(i);
        if (int r = writer->start_chunk(kParamChunk, kVersion)) return r;
        if (int r = write_name(writer, p->get_name())) return r;
        if (int r = write_int32(writer, p->get_type())) return r;
        if (int r = p->save(writer)) return r;
        if (int r = writer->finish_chunk()) return r;
    }
    return kChunkOk;
}

int UniformGroupC::load(ChunkReaderC* reader) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        if (ident == 0x1000 && version == 1) {
            std::string name;
            uint32_t flags = 0;
            if (int r = read_string(reader, name)) return r;
            if (int r = read_uint32(reader, flags)) return r;
            name_ = name;
            flags_ = flags;
            return kChunkOk;
        }
        // Any other chunk is answered with kChunkOk without being read here.
        if (ident != kParamChunk || version != kVersion) return kChunkOk;
        std::string name;
        int32_t type = 0;
        if (int r = read_string(reader, name)) return r;
        if (int r = read_int32(reader, type)) return r;
        // A chunk with an empty name, or a name already loaded, is ignored, so the first stored
        // copy of a name is kept.
        if (name.empty() || find_by_name(name.c_str())) return kChunkOk;
        ParameterC* p = make_param(this, type, name.c_str(), param_count());
        if (!p) return kChunkOk;
        // On failure the unfinished parameter is released and the reader's code is passed up.
        if (int r = p->load(reader)) {
            p->release();
            return r;
        }
        add_param(p);
        return kChunkOk;
    });
}

void UniformGroupC::match(const std::vector<shader_text::Uniform>& uniforms) {
    std::vector<ParameterC*> old;
    // Every parameter is detached first so that those reused can be added again in uniform order.
    while (param_count() > 0) {
        old.push_back(param_at(0));
        remove_param(0);
    }
    for (size_t i = 0; i < uniforms.size(); ++i) {
        const shader_text::Uniform& u = uniforms[i];
        const int32_t type = type_number(u.type);
        ParameterC* p = nullptr;
        for (auto it = old.begin(); it != old.end(); ++it) {
            const char* n = (*it)->get_name();
            // Both the name and the type number must agree. A uniform "speed" changed from float
            // to int gets a new Int parameter, and the old Float one is released at the end.
            if (n && u.name == n && (*it)->get_type() == type) {
                p = *it;
                old.erase(it);
                break;
            }
        }
        const bool fresh = !p;
        if (fresh) p = make_param(this, type, u.name.c_str(), int32_t(i));
        // Reused parameters also get renumbered, so idents always follow the order of `uniforms`.
        p->set_ident(int32_t(i));
        take_range(p, u);
        if (fresh) set_default(p, u);
        add_param(p);
    }
    for (ParameterC* p : old) p->release();
}
