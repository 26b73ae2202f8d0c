#include "model/SceneItemC.h"

#include <cstdio>

#include "demosystem/ChunkLoop.h"
#include "model/AnimCurveC.h"
#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/FileParamC.h"
#include "model/FileRefKeyC.h"
#include "model/ParamGroupBaseC.h"
#include "model/SceneEffectC.h"

namespace {

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<SceneItemC>,
    .kind = PluginClass::kKindScene,
    .ident = {0, 0xB},
    .family = {0, 0x2000000},
    .name = "Scene",
    .description = "Scene",
    .author = "Velkaram developers",
    .copyright_line = "Copyright (c) Velkaram developers",
    .web_address = "",
    .help_page = "help://create_scene.html",
    .extensions = nullptr,
    .needed_drivers = nullptr,
    .needed_driver_count = 0,
};

constexpr uint32_t kSceneChunk = 0x1000;

}  // namespace

PluginClass::ClassDescC& SceneItemC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

SceneItemC::SceneItemC() : scene_(new DemoSceneC()) { scene_->set_owner(this); }

SceneItemC::SceneItemC(EditableObjC* master) : ImportedItemC(master) {}

SceneItemC::~SceneItemC() {
    if (!is_restore_copy() && scene_) scene_->release();
}

BaseObjC* SceneItemC::create() { return new SceneItemC(); }
EditableObjC* SceneItemC::create_restore_copy(EditableObjC* master) { return new SceneItemC(master); }

void SceneItemC::copy(EditableObjC* source) {
    auto* s = static_cast<SceneItemC*>(source);
    if (!s || s == this || !s->scene_ || !scene_) return;
    scene_->copy(s->scene_);
}

void SceneItemC::restore(EditableObjC* source) {
    auto* s = static_cast<SceneItemC*>(source);
    if (s && s != this && s->scene_) {
        if (scene_ && scene_ != s->scene_)
            scene_->restore(s->scene_);
        else if (!scene_)
            scene_ = s->scene_;
    }
    ImportedItemC::restore(source);
}

int32_t SceneItemC::notify_changed(EditableObjC* changed) {
    if (changed && changed->get_base_type() == FamilyIdentC(1, 10)) return ImportedItemC::notify_changed(this);
    return 0;
}

int SceneItemC::save(ChunkWriterC* writer) {
    if (int r = writer->start_chunk(kSceneChunk, 1)) return r;
    if (int r = scene_->save(writer)) return r;
    return writer->finish_chunk();
}

int SceneItemC::load(ChunkReaderC* reader) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        if (ident == kSceneChunk && version == 1) return scene_->load(reader);
        return kChunkOk;
    });
}

const char* SceneItemC::get_name() { return scene_->get_name(); }
void SceneItemC::set_name(const char* name) { scene_->set_name(name); }

bool SceneItemC::create_empty(DemoInterfaceC* demo) {
    scene_->set_name("Scene");
    ImportedItemC::initialise(0, demo);
    return true;
}

int32_t SceneItemC::initialise(int32_t reason, DemoInterfaceC* demo) {
    ImportedItemC::initialise(reason, demo);
    scene_->initialise_effects(reason, demo);
    return 0;
}

FileRefC* SceneItemC::reference_walk(int32_t index, int32_t* count) {
    int32_t n = 0;
    for (int l = 0; l < scene_->layer_count(); ++l) {
        DemoLayerC* layer = scene_->layer_at(l);
        for (int e = 0; e < layer->effect_count(); ++e) {
            DemoEffectC* effect = layer->effect_at(e);
            for (int g = 0; g < effect->group_count(); ++g) {
                ParamGroupBaseC* group = effect->group_at(g);
                if (!group) continue;
                for (int p = 0; p < group->param_count(); ++p) {
                    ParameterC* param = group->param_at(p);
                    if (!param || param->get_type() != ParameterC::kTypeFile) continue;
                    auto* file = static_cast<FileParamC*>(param);
                    AnimCurveC* controller = file->is_animated() ? file->get_controller() : nullptr;
                    if (controller) {
                        for (int k = 0; k < controller->key_count(); ++k) {
                            AnimKeyC* key = controller->key_at(k);
                            if (!key || key->kind() != AnimKeyC::Kind::kFile) continue;
                            FileRefC* handle = static_cast<FileRefKeyC*>(key)->file();
                            if (!handle) continue;
                            if (n++ == index) return handle;
                        }
                    } else if (FileRefC* handle = file->static_file()) {
                        if (n++ == index) return handle;
                    }
                }
            }
        }
    }
    if (count) *count = n;
    return nullptr;
}

int32_t SceneItemC::get_reference_count() {
    int32_t n = 0;
    reference_walk(-1, &n);
    return n;
}

FileRefC* SceneItemC::get_reference(int32_t index) { return index < 0 ? nullptr : reference_walk(index, nullptr); }

const char* SceneItemC::get_info() {
    char text[96];
    std::snprintf(text, sizeof text, "%d x %d, %d layers", int(scene_->get_width()), int(scene_->get_height()),
                  scene_->layer_count());
    info_ = text;
    return info_.c_str();
}

int32_t SceneItemC::get_duration() { return scene_->get_length(); }

float SceneItemC::range_end() { return float(scene_->get_length()) * float(scene_->get_grid_a()) / 256.0f; }

ClassIdentC SceneItemC::default_effect() { return SceneEffectC::class_id(); }

DemoSceneC* SceneItemC::get_scene() { return scene_; }
