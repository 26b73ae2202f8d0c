#pragma once

#include <string>

class ChunkWriterC;
class DeviceSetC;
class EditableObjC;
class FileRefListC;

// Writes the player's root objects as a demo document, the inverse of
// DocumentLoaderC: every file-list entry (folders and imported items with their
// parents), the scene, the music file name and each device. The tools build and
// rewrite documents with it; the player itself never saves.
class DocumentSaverC {
public:
    struct Source {
        FileRefListC* file_list = nullptr;
        EditableObjC* scene = nullptr;
        DeviceSetC* devices = nullptr;
        std::string music_name;
    };

    // Writes the whole document into a writer whose target is open (the signature
    // written). Returns 0 or the writer's first error code.
    static int save(ChunkWriterC& writer, const Source& source);
    // Writes the document to a file.
    static int save_file(const char* path, const Source& source);
};
