#pragma once

#include <cstdint>
#include <string>

#include "demosystem/ImageItemC.h"
#include "demosystem/StaticClassDescC.h"

class GraphicsBufferC;

// "Shared Buffer": an image item that owns an offscreen buffer of the document's
// graphics device, so that several "Scene to Image" items can draw into one texture.
// The buffer is made when playback starts (or after a copy or a size change, at the
// next evaluation). Its operations after ImageItemC's are in binding slot order.
class SharedBufferC : public ImageItemC {
public:
    static ClassIdentC class_id() { return {0, 0xD}; }
    static PluginClass::ClassDescC& descriptor();
    // Sides beyond this are refused: a size read from a document must not make the
    // driver allocate gigabytes.
    static constexpr int32_t kMaxSide = 4096;

    explicit SharedBufferC(EditableObjC* master = nullptr) : ImageItemC(master) {}
    ~SharedBufferC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    // Setting the flag makes the buffer when there is none yet (a size set since, or a
    // device that was missing before).
    void set_flag(bool value) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    const char* get_name() override { return name_.c_str(); }
    void set_name(const char* name) override { name_ = name ? name : ""; }
    bool create_empty(DemoInterfaceC* demo) override;
    bool is_generated() override { return true; }
    // Reason 1 makes the buffer; reasons 2 and 3 release it.
    int32_t initialise(int32_t reason, DemoInterfaceC* demo) override;
    ClassIdentC get_class_ident() override { return class_id(); }
    const char* get_class_name() override { return "Shared Buffer"; }
    // "%d x %d" while a buffer exists.
    const char* get_info() override;
    // Makes the buffer when a change asked for a new one.
    void evaluate(int32_t time) override;
    ClassIdentC default_effect() override { return ClassIdentC(0, 100); }

    float get_width() override { return float(width_); }
    float get_height() override { return float(height_); }
    void bind_texture(DeviceIfaceC* device, uint32_t flags) override;

    // Slot 46: the buffer; null before it is made or when it could not be.
    virtual GraphicsBufferC* get_buffer();

    // The size the buffer is made with from now on.
    void set_size(int32_t width, int32_t height);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    void create_buffer();
    void release_buffer();

    std::string name_;
    GraphicsBufferC* buffer_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool pending_ = false;
    std::string info_;
};
