#include "model/ParamGroupC.h"

#include "demosystem/ChunkLoop.h"
#include "model/ChunkFields.h"
#include "model/ParameterC.h"

ParamGroupC::ParamGroupC() = default;

ParamGroupC::ParamGroupC(EditableObjC* master) : ParamGroupBaseC(master) {}

ParamGroupC::ParamGroupC(DemoEffectC* owner, const char* name, int32_t ident) : ParamGroupBaseC(owner, name, ident) {}

ParamGroupC::~ParamGroupC() {
    if (is_restore_copy()) return;
    for (ParameterC* p : params_) p->release();
}

BaseObjC* ParamGroupC::create() { return new ParamGroupC(); }
EditableObjC* ParamGroupC::create_restore_copy(EditableObjC* master) { return new ParamGroupC(master); }

void ParamGroupC::copy(EditableObjC* source) {
    auto* s = static_cast<ParamGroupC*>(source);
    if (!s || s == this) return;
    name_ = s->name_;
    flags_ = s->flags_;
    ident_ = s->ident_;
    for (size_t i = 0; i < s->params_.size(); ++i) {
        ParameterC* from = s->params_[i];
        if (i < params_.size() && params_[i]->get_type() == from->get_type()) {
            params_[i]->copy(from);
            params_[i]->set_owner(this);
        } else if (i >= params_.size()) {
            auto* clone = static_cast<ParameterC*>(from->clone());
            clone->set_owner(this);
            params_.push_back(clone);
        }
    }
}

void ParamGroupC::restore(EditableObjC* source) {
    auto* s = static_cast<ParamGroupC*>(source);
    if (s && s != this) {
        name_ = s->name_;
        flags_ = s->flags_;
        ident_ = s->ident_;
        owner_ = s->owner_;
        params_ = s->params_;
    }
    ParamGroupBaseC::restore(source);
}

int ParamGroupC::save(ChunkWriterC* writer) {
    if (int r = writer->start_chunk(0x1000, 1)) return r;
    if (int r = write_name(writer, name_.c_str())) return r;
    if (int r = write_uint32(writer, flags_)) return r;
    if (int r = writer->finish_chunk()) return r;
    for (ParameterC* p : params_) {
        if (int r = writer->start_chunk(0x2000 + uint32_t(p->get_ident()), 1)) return r;
        if (int r = write_int32(writer, p->get_type())) return r;
        if (int r = p->save(writer)) return r;
        if (int r = writer->finish_chunk()) return r;
    }
    return kChunkOk;
}

int ParamGroupC::load(ChunkReaderC* reader) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        if (ident == 0x1000) {
            if (version != 1) return kChunkOk;
            std::string name;
            uint32_t flags = 0;
            if (int r = read_string(reader, name)) return r;
            if (int r = read_uint32(reader, flags)) return r;
            name_ = name;
            flags_ = flags;
            return kChunkOk;
        }
        if (ident < 0x2000) return kChunkOk;
        // The parameter chunk's version is not looked at; its identifier and the stored
        // type number choose the parameter.
        ParameterC* target = nullptr;
        for (ParameterC* p : params_)
            if (uint32_t(p->get_ident()) + 0x2000u == ident) {
                target = p;
                break;
            }
        if (!target) return kChunkOk;
        int32_t type = 0;
        if (int r = read_int32(reader, type)) return r;
        if (type != target->get_type()) return kChunkOk;
        return target->load(reader);
    });
}

int ParamGroupC::param_count() { return int(params_.size()); }

ParameterC* ParamGroupC::param_at(int index) {
    return index >= 0 && index < int(params_.size()) ? params_[size_t(index)] : nullptr;
}

void ParamGroupC::add_param(ParameterC* param) {
    if (!param) return;
    param->set_owner(this);
    params_.push_back(param);
}

void ParamGroupC::remove_param(int index) {
    if (index < 0 || index >= int(params_.size())) return;
    params_.erase(params_.begin() + index);
}

ParameterC* ParamGroupC::find_param(int32_t ident) {
    for (ParameterC* p : params_)
        if (p->get_ident() == ident) return p;
    return nullptr;
}
