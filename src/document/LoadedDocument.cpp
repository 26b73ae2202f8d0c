#include "document/LoadedDocument.h"

#include "demosystem/ChunkReaderC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefListC.h"
#include "model/DemoSceneC.h"

template <class T>
void LoadedDocument::Release::operator()(T* object) const {
    object->release();
}

LoadedDocument::LoadedDocument()
    : scene_(new DemoSceneC()), files_(new FileRefListC()), devices_(std::make_unique<DeviceSetC>()) {}

LoadedDocument::~LoadedDocument() {
    scene_.reset();
    files_.reset();
    devices_.reset();
}

LoadedDocument::LoadedDocument(LoadedDocument&&) noexcept = default;

LoadedDocument& LoadedDocument::operator=(LoadedDocument&& other) noexcept {
    if (this != &other) {
        scene_.reset();
        files_.reset();
        devices_.reset();
        scene_ = std::move(other.scene_);
        files_ = std::move(other.files_);
        devices_ = std::move(other.devices_);
        music_ = std::move(other.music_);
        result_ = other.result_;
        messages_ = std::move(other.messages_);
        boxes_ = std::move(other.boxes_);
        failure_ = std::move(other.failure_);
    }
    return *this;
}

void LoadedDocument::exchange_roots(DemoSceneC*& scene, FileRefListC*& files, std::string& music) {
    DemoSceneC* own_scene = scene_.release();
    scene_.reset(scene);
    scene = own_scene;
    FileRefListC* own_files = files_.release();
    files_.reset(files);
    files = own_files;
    music_.swap(music);
}

DocumentLoaderC::Target LoadedDocument::target() {
    DocumentLoaderC::Target t;
    t.file_list = files_.get();
    t.scene = scene_.get();
    t.devices = devices_.get();
    t.music_name = &music_;
    t.boxes = [this](const LoadBox& box) { boxes_.push_back(box); };
    return t;
}

LoadedDocument load_document_memory(ClassFactoryC& factory, const void* block, size_t size) {
    LoadedDocument doc;
    if (size > UINT32_MAX) {
        doc.result_ = kChunkNotOpen;
        return doc;
    }
    DocumentLoaderC::Target target = doc.target();
    target.factory = &factory;
    DocumentLoaderC loader(std::move(target));
    doc.result_ = loader.load_document(block, uint32_t(size));
    doc.messages_ = loader.messages();
    doc.failure_ = loader.failure();
    return doc;
}

LoadedDocument load_document_file(ClassFactoryC& factory, const char* path) {
    LoadedDocument doc;
    if (!path) {
        doc.result_ = kChunkNotOpen;
        return doc;
    }
    DocumentLoaderC::Target target = doc.target();
    target.factory = &factory;
    DocumentLoaderC loader(std::move(target));
    doc.result_ = loader.load_document_file(path);
    doc.messages_ = loader.messages();
    doc.failure_ = loader.failure();
    return doc;
}
