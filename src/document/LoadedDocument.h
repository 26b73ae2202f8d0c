#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefListC.h"
#include "document/DocumentLoaderC.h"
#include "model/DemoSceneC.h"

class ClassFactoryC;

// A document loaded into roots of its own, for everything that reads documents
// without playing them: the tools, the tests and the fuzz targets. The factory is set
// up once by the caller (built-in classes, plugins) and must outlive the document,
// whose objects run code the factory's plugin libraries hold.
//
// The roots are freed in the order their references need: the scene (its effects and
// keys hold file handles) first, then the file list, then the devices. A load that
// stopped part-way leaves what it had built in the roots, so it is freed the same way.
class LoadedDocument {
public:
    LoadedDocument();
    ~LoadedDocument();
    LoadedDocument(LoadedDocument&&) noexcept;
    LoadedDocument& operator=(LoadedDocument&&) noexcept;

    DemoSceneC& scene() { return *scene_; }
    FileRefListC& files() { return *files_; }
    DeviceSetC& devices() { return *devices_; }
    const std::string& music() const { return music_; }

    // Trades the scene, the file list and the music name for the caller's: how a
    // player takes a document loaded beside the one it plays, and gives the old one
    // over to be freed with the roots of this object.
    void exchange_roots(DemoSceneC*& scene, FileRefListC*& files, std::string& music);

    // The loader's result: 0 when the document loaded, otherwise the chunk reader's
    // code (3 for an empty block or one too large to address).
    int result() const { return result_; }
    bool loaded() const { return result_ == 0; }
    // The reader's messages and the boxes the load raised, in order.
    const std::vector<std::string>& messages() const { return messages_; }
    const std::vector<LoadBox>& boxes() const { return boxes_; }
    // Why the load failed, where the reader can tell (DocumentLoaderC::failure).
    const std::string& failure() const { return failure_; }

private:
    friend LoadedDocument load_document_memory(ClassFactoryC&, const void*, size_t);
    friend LoadedDocument load_document_file(ClassFactoryC&, const char*);
    DocumentLoaderC::Target target();

    struct Release {
        template <class T>
        void operator()(T* object) const;
    };
    std::unique_ptr<DemoSceneC, Release> scene_;
    std::unique_ptr<FileRefListC, Release> files_;
    std::unique_ptr<DeviceSetC> devices_;
    std::string music_;
    int result_ = 3;
    std::vector<std::string> messages_;
    std::vector<LoadBox> boxes_;
    std::string failure_;
};

// Loads the document in the block (which stays the caller's) through the factory.
LoadedDocument load_document_memory(ClassFactoryC& factory, const void* block, size_t size);
// Loads the document file through the factory.
LoadedDocument load_document_file(ClassFactoryC& factory, const char* path);
