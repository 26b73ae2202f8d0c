#pragma once

#include "model/AnimKeyC.h"

class FileRefC;

// The key of file controllers: a file handle (not owned) and the local clock that the
// key starts for it. The virtual order is binding for plugin libraries.
class FileRefKeyC : public AnimKeyC {
public:
    FileRefKeyC();
    explicit FileRefKeyC(EditableObjC* master);

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    // Slots 25 to 30.
    virtual void set_file(FileRefC* handle);
    virtual FileRefC* get_file();
    virtual void set_time_scale(float scale);
    virtual float get_time_scale();
    virtual void set_time_offset(int32_t offset);
    virtual int32_t get_time_offset();

    FileRefC* file() const { return file_; }
    float time_scale() const { return time_scale_; }
    int32_t time_offset() const { return time_offset_; }

private:
    void take_values(const FileRefKeyC& s);

    int32_t time_offset_ = 0;
    float time_scale_ = 1.0f;
    // Patched by the document loader after the file list is read.
    FileRefC* file_ = nullptr;
};
