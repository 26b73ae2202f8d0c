#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demosystem/ImportedItemC.h"
#include "demosystem/StaticClassDescC.h"
#include "support/MString.h"

namespace vexcode {
class FileSourceC;
}

// "Image-zoom": a numbered sequence of JPEG pictures (pic0001.jpg, pic0002.jpg, ...)
// for the image-zoom effect. Importing the first file finds the rest by counting up
// until a number is missing; the compressed files all go into the item's file source
// cache, which the document carries, so a loaded document needs none of them on disk.
class ZoomImagesC : public ImportedItemC {
public:
    static ClassIdentC class_id() { return {0x5DC0E112, 0xF3694CAE}; }
    static PluginClass::ClassDescC& descriptor();

    // The numbering of a sequence: the last run of digits in the first name.
    struct Numbering {
        std::string prefix;
        std::string suffix;
        int width = 0;
        int64_t start = 0;
        // printf-style, for showing: "pic%04d.jpg".
        std::string pattern() const;
        std::string name_of(int64_t number) const;
    };
    // Throws "Can't figure out file-numbering scheme in ..." for a name without digits.
    static Numbering numbering_of(const char* name);
    // The files of the sequence that starts at `name`, in number order, as the source
    // finds them; answers the largest file size. Throws when the first file is missing.
    static int32_t build_file_list(const char* name, vexcode::FileSourceC& source, std::vector<std::string>& files);

    explicit ZoomImagesC(EditableObjC* master = nullptr) : ImportedItemC(master) {}
    ~ZoomImagesC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC*) override {}
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    // A failure is shown in the "OmbZoom Error" box and answers 5.
    int load(ChunkReaderC* reader) override;

    const char* get_name() override { return name_.text(); }
    void set_name(const char* name) override { name_ = name; }
    // Shows a failure in the "OmbZoom Error" box and answers false.
    bool load_file(const char* path, DemoInterfaceC* demo) override;
    FamilyIdentC get_family() override { return FamilyIdentC(0, 0x2000000); }
    ClassIdentC get_class_ident() override { return class_id(); }
    const char* get_class_name() override { return "Image-zoom"; }
    // "%d images (%d x %d)".
    const char* get_info() override;
    ClassIdentC default_effect() override;

    // The import itself: throws a RuntimeException on failure, leaving the item as it was.
    void import_sequence(const char* name, const char* folder);

    vexcode::FileSourceC* file_source() const { return source_; }
    const std::vector<std::string>& files() const { return files_; }
    int32_t largest_file_size() const { return largest_; }
    int32_t picture_width() const { return width_; }
    int32_t picture_height() const { return height_; }

private:
    vexcode::FileSourceC* source_ = nullptr;
    std::vector<std::string> files_;
    int32_t largest_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    vexcode::MString name_;
    char info_[96] = {};
};
