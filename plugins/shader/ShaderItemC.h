#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ShaderProgram.h"
#include "ShaderText.h"
#include "demosystem/ImportedItemC.h"
#include "demosystem/StaticClassDescC.h"

// "GLSL shader": a fragment shader and every file it includes, kept in the document
// as their texts, so that a demo carries its shaders as it carries its pictures. The
// files are read once, when the shader is imported; loading rebuilds the program's
// source and the list of its uniforms from the stored texts. The program itself is
// compiled at the first draw that needs it, once for each version of the texts.
class ShaderItemC : public ImportedItemC {
public:
    static constexpr uint32_t kIdent[2] = {0x5A3C91D7, 0x0E6B24F1};
    static ClassIdentC class_id() { return ClassIdentC(kIdent[0], kIdent[1]); }
    static PluginClass::ClassDescC& descriptor();

    ShaderItemC();
    explicit ShaderItemC(EditableObjC* master);
    ~ShaderItemC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    const char* get_name() override { return name_.c_str(); }
    void set_name(const char* name) override { name_ = name ? name : ""; }
    // Reads the file and everything it includes; false (with a line on the debug
    // output) when one is missing, the includes run in a circle or an annotation
    // cannot be read.
    bool load_file(const char* name, DemoInterfaceC* demo) override;
    // Reasons 2 and 3 release the program.
    int32_t initialise(int32_t reason, DemoInterfaceC* demo) override;
    FamilyIdentC get_family() override { return family::kImportable; }
    ClassIdentC get_class_ident() override { return class_id(); }
    const char* get_class_name() override;
    const char* get_info() override;

    // Takes the texts as they are (the first file is the shader itself); false with
    // the mistake when the uniforms cannot be read.
    bool set_files(std::vector<shader_text::SourceFile> files, shader_text::Diagnostic& error);
    const std::vector<shader_text::SourceFile>& files() const { return files_; }
    const std::vector<shader_text::Uniform>& uniforms() const { return uniforms_; }
    const shader_text::Composed& composed() const { return composed_; }
    // Changes whenever the texts do: a program of another version is out of date.
    uint64_t version() const { return version_; }

    // The program in the current context, built at the first call of each version.
    // Null when it does not compile; the mistake stays in `error()` and on the debug
    // output, once.
    ShaderProgram* program();
    const std::string& error() const { return error_; }
    // How many times a program was built (once per version; the tests count them).
    int program_builds() const { return program_builds_; }
    // The mistake of a program that failed to build, once: empty afterwards.
    std::string take_new_error();

private:
    void rebuild();

    std::string name_;
    std::vector<shader_text::SourceFile> files_;
    std::vector<shader_text::Uniform> uniforms_;
    shader_text::Composed composed_;
    uint64_t version_ = 0;
    std::shared_ptr<ShaderProgram> program_;  // shared with restore copies
    uint64_t program_version_ = 0;
    int program_builds_ = 0;
    std::string error_;
    bool error_taken_ = false;
    std::string info_;
};
