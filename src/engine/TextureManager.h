#pragma once

#include <cstdint>

#include "support/BufferT.h"
#include "support/MString.h"

class ChunkReaderC;
class ChunkWriterC;
class DemoInterfaceC;
class DeviceIfaceC;
class FileRefC;
class ImageItemC;
class ParamGroupBaseC;

namespace vexcode {

// The textures of one engine scene: every picture a material or a displacement uses is
// imported once through the demo interface as an image item, and bound through it.
// A texture handle is an entry's index + 1; 0 means none. An entry with a texture slot
// (0 ... 9) is bound from the player's "Textures" parameter of that number when it
// holds a file, so a demo can swap a scene's pictures.
class TextureManager {
public:
    enum Flags : uint32_t { kColorTexture = 1, kDisplacementImage = 2 };

    explicit TextureManager(DemoInterfaceC* iface) : iface_(iface) {}

    // The slot the next load takes (-1 none); consumed by that load. One value per
    // thread, set by the import just before it loads a texture on the same thread.
    static void setPendingSlot(int32_t slot) { pending_slot_ = slot; }
    static int32_t pendingSlot() { return pending_slot_; }

    // Imports `name` (an image for flags 1, a gray RAM image for flags 2) unless an
    // entry with the same name (any case), no alpha name, the same flags and slot
    // exists. Answers the handle, or 0 when the import fails.
    int32_t load(const char* name, uint32_t flags);
    // The same with an alpha picture: entries match on the alpha name too, and a colour
    // texture is imported by the "RGB+A image" importer with `alpha_name` as its alpha
    // map. An empty or null alpha name is a plain load.
    int32_t loadWithAlpha(const char* name, const char* alpha_name, uint32_t flags);

    // The image item of a handle, or null.
    ImageItemC* image(int32_t handle);
    // Binds the handle's texture (nothing for a handle outside 1 ... count).
    void bind(int32_t handle);
    // What binding needs this frame: the demo time in ticks, the OpenGL device
    // interface and the player's "Textures" group (may be null).
    void setFrame(int32_t time, DeviceIfaceC* device, ParamGroupBaseC* textures);

    // The table as chunk contents: version 1, count, per entry name, alpha name, flags,
    // file number, slot. Load answers a chunk reader code (6 for a newer version).
    int save(ChunkWriterC& writer);
    int load(ChunkReaderC& reader);

    struct Entry {
        MString name;
        MString alpha_name;
        uint32_t flags = 0;
        FileRefC* file = nullptr;
        int32_t slot = -1;
    };
    int32_t count() const { return entries_.count(); }
    static constexpr uint32_t kRgbaImporterA = 0x5B1FF5C0, kRgbaImporterB = 0x8F294458;
    const Entry& entry(int32_t handle) const { return *entries_[handle - 1]; }

    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;
    ~TextureManager();

private:
    static thread_local int32_t pending_slot_;
    DemoInterfaceC* iface_;
    // Owned entries, so the file fields the document loader patches after a table load
    // stay where they were registered while the list grows.
    BufferT<Entry*> entries_;
    int32_t time_ = 0;
    DeviceIfaceC* device_ = nullptr;
    ParamGroupBaseC* textures_ = nullptr;
};

}  // namespace vexcode
