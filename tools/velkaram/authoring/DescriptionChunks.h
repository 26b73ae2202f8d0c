#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "velkaram/Description.h"

class ChunkReaderC;
class ChunkWriterC;
class ClassFactoryC;
class FileRefC;
class FileRefListC;

namespace velkaram {

// An object's own chunks, as its save writes them, carried by a description where no
// other form reproduces the object (see docs/velkaram-description.md).

// Receives each file number that the chunks name, with the field to patch.
using FixupSink = std::function<void(FileRefC** field, int32_t number)>;

// Saves through `save` into memory; the chunk bytes without any signature. File
// handles are written as their numbers in `files`.
std::vector<uint8_t> save_chunks(const std::function<int(ChunkWriterC*)>& save, FileRefListC* files);

// Lets `load` read the chunks from memory (the reader the document loader would give
// it); false with the reason when the load reports an error or leaves the chunks
// unread. File numbers go to `fixups`.
// Objects that the chunks name by class (the effects of a scene) come from `factory`.
bool load_chunks(const std::function<int(ChunkReaderC*)>& load, const std::vector<uint8_t>& chunks,
                 const FixupSink& fixups, std::string& why, ClassFactoryC* factory = nullptr);

template <class T>
bool load_object_chunks(T& object, const std::vector<uint8_t>& chunks, const FixupSink& fixups, std::string& why,
                        ClassFactoryC* factory = nullptr) {
    return load_chunks([&object](ChunkReaderC* r) { return object.load(r); }, chunks, fixups, why, factory);
}

// A sink that resolves each number at once through the description's resolver.
FixupSink resolve_fixups_now(const FileResolver& resolve, const std::string& path);

}  // namespace velkaram
