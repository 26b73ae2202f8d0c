#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "demosystem/ClassIdentC.h"

class ChunkReaderC;
class ClassFactoryC;
class DeviceSetC;
class EditableObjC;
class FileRefC;
class FileRefListC;

// The demo document's signature.
inline constexpr char kDocumentSignature[] = "VORNA|VELKARAM";
inline constexpr uint32_t kDocumentSignatureLength = 14;

// Top-level chunks of a demo document.
enum DocumentChunk : uint32_t {
    kDocFileEntry = 0x1000,  // one entry of the file list: a folder or an imported file
    kDocScene = 0x2000,      // the scene, read by the scene's own load
    kDocMusic = 0x4000,      // the music file name
    kDocDevice = 0x5000,     // the output device: class identifier, name, its own chunks
};
inline constexpr uint32_t kDocEntryVersionFolders = 0x10001;  // file entries with flags and a parent
inline constexpr uint32_t kDocEntryVersionPlain = 0x10000;
inline constexpr uint32_t kDocMaxVersion = 0x10001;

// A message box a load raises: always an error box. The player shows it; tools and
// tests collect it. Loading itself never opens a window.
struct LoadBox {
    std::string caption;
    std::string text;
};
using LoadBoxSink = std::function<void(const LoadBox&)>;

// Loads a demo document into the player's root objects: file-list entries through the
// class factory, the scene, the music name and the output device; then patches file
// handle numbers and makes sure a graphics device exists. Failures raise the "Load
// Error" boxes (through Target::boxes) and return the result code (0 for a loaded
// document). Whatever a failed load created stays in the targets, whose owner frees it.
class DocumentLoaderC {
public:
    struct Target {
        ClassFactoryC* factory = nullptr;
        FileRefListC* file_list = nullptr;
        EditableObjC* scene = nullptr;
        DeviceSetC* devices = nullptr;
        std::string* music_name = nullptr;          // receives the music file name
        ClassIdentC* default_device_class = nullptr;  // records the default device
        std::string* default_device_name = nullptr;
        std::function<void(float)> progress;        // 0.0 ... 1.0 while reading
        LoadBoxSink boxes;                          // the boxes; none raised when empty
    };

    explicit DocumentLoaderC(Target target) : target_(std::move(target)) {}

    // 3 at once (no box) for a null block or size 0. The block stays the caller's.
    int load_document(const void* block, uint32_t size);
    int load_document_file(const char* path);

    // The messages the last load collected (each without its line end).
    const std::vector<std::string>& messages() const { return messages_; }
    // Why the last load failed where the reader can tell (a damaged chunk header, a
    // field past the end, with its offset); empty after a load that succeeded or that
    // failed for another reason (those say so in the messages and boxes). The box keeps
    // its own text; callers show this beside it.
    const std::string& failure() const { return failure_; }

private:
    int open_and_report(ChunkReaderC& reader, int open_result);
    int parse(ChunkReaderC& reader);
    int read_file_entry(ChunkReaderC& reader, std::vector<FileRefC*>& handles);
    int read_device(ChunkReaderC& reader);
    int patch_and_check_device(ChunkReaderC& reader, const std::vector<FileRefC*>& handles);
    void report_progress(ChunkReaderC& reader, bool start);
    void box(const char* caption, const char* text);

    Target target_;
    std::vector<std::string> messages_;
    std::string failure_;
};
