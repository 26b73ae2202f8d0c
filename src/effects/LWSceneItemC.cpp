#include "effects/LWSceneItemC.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "demosystem/ChunkLoop.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FrameTimeC.h"
#include "effects/LWPlayerEffectC.h"
#include "engine/Bone.h"
#include "engine/Scene.h"
#include "engine/TextureManager.h"
#include "image/DecodeCache.h"
#include "image/ItemFiles.h"
#include "support/FileSourceC.h"
#include "support/RenderSettings.h"
#include "support/RuntimeException.h"
#include "ui/MessageBox.h"

using namespace vexcode;

namespace {

const char* const kExtensions[] = {"lws", nullptr};

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<LWSceneItemC>,
    .kind = PluginClass::kKindImporter,
    .ident = {0x8D8CC771, 0x4864458F},
    .family = {0, 0x2000000},
    .name = "LW 3D Scene",
    .description = "LightWave 3D Scene file importer (Aug  7 2003)",
    .author = "The Velkaram developers",
    .copyright_line = "Copyright (c) 2003-2024 the Velkaram developers",
    .web_address = "https://velkaram.example.org/",
    .help_page = "res://lws_import_help.html",
    .extensions = kExtensions,
    .needed_drivers = nullptr,
    .needed_driver_count = 0,
};

const ClassIdentC kOpenGLDevice(0, 0x2710);

constexpr uint32_t kNameChunk = 0x1000;
constexpr uint32_t kTextureChunk = 0x2000;
constexpr uint32_t kCacheChunk = 0x3000;

}  // namespace

PluginClass::ClassDescC& LWSceneItemC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

void LWSceneItemC::show_error(const RuntimeException& e) {
    char text[1024];
    std::snprintf(text, sizeof text, "Exception thrown in source module:\n%s line %d\n\n%s", e.source_file(), e.line(),
                  e.message());
    ui::message_box("Ombrix 3D Error", text, ui::Icon::kError);
}

LWSceneItemC::~LWSceneItemC() {
    if (is_restore_copy()) return;
    release_all();
}

void LWSceneItemC::release_all() {
    // The scene binds through the texture manager: it goes first.
    drop_scene();
    delete source_;
    source_ = nullptr;
    delete textures_;
    textures_ = nullptr;
}

void LWSceneItemC::drop_scene() {
    if (shared_scene_) {
        // Another version may draw it on: it must not bind through a manager that goes.
        if (scene_->textureManager() == textures_) scene_->setTextureManager(nullptr);
        shared_scene_.reset();
    } else {
        delete scene_;
    }
    scene_ = nullptr;
}

Scene* LWSceneItemC::scene_to_draw() {
    if (scene_) scene_->setTextureManager(textures_);
    return scene_;
}

BaseObjC* LWSceneItemC::create() { return new LWSceneItemC(); }
EditableObjC* LWSceneItemC::create_restore_copy(EditableObjC* master) { return new LWSceneItemC(master); }

void LWSceneItemC::copy(EditableObjC* source) {
    auto* other = static_cast<LWSceneItemC*>(source);
    if (other && other != this) name_ = other->name_;
}

void LWSceneItemC::restore(EditableObjC* source) {
    auto* other = static_cast<LWSceneItemC*>(source);
    if (other && other != this) {
        textures_ = other->textures_;
        source_ = other->source_;
        scene_ = other->scene_;
        shared_scene_ = other->shared_scene_;
        name_ = other->name_;
    }
    ImportedItemC::restore(source);
}

bool LWSceneItemC::load_file(const char* path, DemoInterfaceC* demo) {
    if (!path) return false;
    ImportPath where;
    resolveImportPath(path, demo, where);
    std::unique_ptr<TextureManager> textures;
    std::unique_ptr<FileSourceC> source;
    std::unique_ptr<Scene> scene;
    try {
        textures = std::make_unique<TextureManager>(demo);
        source = std::make_unique<FileSourceC>();
        source->set_base_folder(where.folder);
        source->set_mode(FileSourceC::kDiskCached);
        scene = std::make_unique<Scene>(textures.get(), g_render_settings.use_display_lists);
        scene->import(where.name, *source, "");
    } catch (const RuntimeException& e) {
        // Nothing above the importer catches: the user learns of it here. The scene
        // goes before the texture manager it binds through.
        scene.reset();
        show_error(e);
        return false;
    } catch (const std::bad_alloc&) {
        scene.reset();
        show_error(RuntimeException(SourceLoc{"OmbrixPlugin", 0}, "Out of memory!"));
        return false;
    }
    release_all();
    scene_ = scene.release();
    source_ = source.release();
    textures_ = textures.release();
    name_ = where.name;
    return true;
}

int32_t LWSceneItemC::initialise(int32_t reason, DemoInterfaceC* demo) {
    ImportedItemC::initialise(reason, demo);
    DeviceSetC* devices = demo ? demo->get_device_set() : nullptr;
    if (scene_ && devices && devices->find_by_class(kOpenGLDevice)) {
        try {
            scene_to_draw()->prepare();
        } catch (const RuntimeException& e) {
            show_error(e);
            drop_scene();
        }
    }
    return 0;
}

int32_t LWSceneItemC::get_reference_count() { return textures_ ? textures_->count() : 0; }

FileRefC* LWSceneItemC::get_reference(int32_t index) {
    if (!textures_ || index < 0 || index >= textures_->count()) return nullptr;
    return textures_->entry(index + 1).file;
}

const char* LWSceneItemC::get_info() {
    if (!scene_) return "(no info)";
    std::snprintf(info_, sizeof info_, "%d obj, %d bone, %d cam, %d light", scene_->meshCount(), scene_->boneCount(),
                  scene_->cameraCount(), scene_->lightCount());
    return info_;
}

int32_t LWSceneItemC::get_duration() {
    if (!scene_) return -1;
    int32_t first = 0, last = 0;
    float fps = 0.0f;
    scene_->getFrameRange(first, last, fps);
    // A rate the file should not have gives no duration rather than a division by 0.
    if (!(fps > 0.0f) || !std::isfinite(fps)) return -1;
    const double frames = std::fabs(double(last) - double(first));
    FrameTimeC fallback;
    FrameTimeC* time_base = demo_interface() ? demo_interface()->get_time_base() : nullptr;
    const double ticks = (time_base ? time_base : &fallback)->to_ticks(frames, double(fps));
    if (!std::isfinite(ticks)) return -1;
    return int32_t(std::clamp(ticks, 0.0, 2147483647.0));
}

float LWSceneItemC::range_start() {
    if (!scene_) return 0.0f;
    int32_t first = 0, last = 0;
    float fps = 0.0f;
    scene_->getFrameRange(first, last, fps);
    return float(std::min(first, last));
}

float LWSceneItemC::range_end() {
    if (!scene_) return 0.0f;
    int32_t first = 0, last = 0;
    float fps = 0.0f;
    scene_->getFrameRange(first, last, fps);
    return float(std::max(first, last));
}

ClassIdentC LWSceneItemC::default_effect() { return LWPlayerEffectC::class_id(); }

int LWSceneItemC::save(ChunkWriterC* writer) {
    int result = writer->start_chunk(kNameChunk, 1);
    if (result == 0) result = write_name(writer, name_.text());
    if (result == 0) result = writer->finish_chunk();
    if (textures_) {
        if (result == 0) result = writer->start_chunk(kTextureChunk, 1);
        if (result == 0) result = textures_->save(*writer);
        if (result == 0) result = writer->finish_chunk();
    }
    if (source_) {
        if (result == 0) result = writer->start_chunk(kCacheChunk, 1);
        if (result == 0) result = source_->save_cache(writer);
        if (result == 0) result = writer->finish_chunk();
    }
    return result;
}

int LWSceneItemC::load(ChunkReaderC* reader) {
    release_all();
    try {
        const int result = load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
            if (version != 1) return kChunkOk;
            if (ident == kNameChunk) {
                char name[256];
                const int read = reader->read_text(name, sizeof name);
                if (read == kChunkOk) name_ = name;
                return read;
            }
            if (ident == kTextureChunk) {
                // Without the interface it can only answer names of its own table: a
                // loaded scene never imports a picture from disk.
                auto* textures = new TextureManager(nullptr);
                drop_scene();
                delete textures_;
                textures_ = textures;
                return textures->load(*reader);
            }
            if (ident == kCacheChunk) {
                auto* source = new FileSourceC();
                source->set_mode(FileSourceC::kCacheOnly);
                delete source_;
                source_ = source;
                return source->load_cache(reader);
            }
            return kChunkOk;
        });
        if (result != kChunkOk) return result;
    } catch (const RuntimeException& e) {
        show_error(e);
        return kChunkReadFailed;
    } catch (const std::bad_alloc&) {
        show_error(RuntimeException(SourceLoc{"OmbrixPlugin", 0}, "Out of memory!"));
        return kChunkReadFailed;
    }
    if (!textures_ || !source_) return kChunkOk;
    // With the preview's cache on, the same stored files (and texture table) give the
    // scene the version before imported: it is shared instead of imported again.
    std::vector<uint8_t> key;
    const char* const kind = g_render_settings.use_display_lists ? "LW 3D Scene/lists" : "LW 3D Scene";
    if (DecodeCache::enabled()) {
        ChunkWriterC writer;
        if (writer.open_memory("LWSCENE", 7) == 0 && save(&writer) == 0 && writer.close() == 0)
            key = writer.memory();
        if (!key.empty()) {
            shared_scene_ = std::static_pointer_cast<Scene>(DecodeCache::findShared(kind, {{key.data(), key.size()}}));
            scene_ = shared_scene_.get();
            if (scene_) return kChunkOk;
        }
    }
    // A scene that cannot be made from its stored files is shown in the box and fails
    // the load like every other damaged item of a document: a demo that plays on
    // without one of its scenes would hide the damage. The stored files stay with the
    // item.
    try {
        auto scene = std::make_unique<Scene>(textures_, g_render_settings.use_display_lists);
        scene->import(name_.text(), *source_, "");
        if (!key.empty()) {
            shared_scene_ = std::shared_ptr<Scene>(scene.release());
            DecodeCache::keepShared(kind, {{key.data(), key.size()}}, shared_scene_);
        }
        scene_ = shared_scene_ ? shared_scene_.get() : scene.release();
    } catch (const RuntimeException& e) {
        show_error(e);
        return kChunkReadFailed;
    } catch (const std::bad_alloc&) {
        show_error(RuntimeException(SourceLoc{"OmbrixPlugin", 0}, "Out of memory!"));
        return kChunkReadFailed;
    }
    return kChunkOk;
}
