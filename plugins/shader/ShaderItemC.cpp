/*
 * An imported item holding a GLSL fragment shader together with the files it includes. load_file
 * gathers the text and set_files checks it; rebuild then recomputes the uniform list and the
 * composed source and takes a fresh version number. program() compiles lazily, only when the
 * version differs from the last build, and keeps one error for take_new_error. save and load write
 * and read the name and every file's text in one chunk. A restore copy shares the master's program
 * object.
 */
#include "ShaderItemC.h"

#include <atomic>
#include <cstdio>

#include "demosystem/ChunkLoop.h"
#include "demosystem/DemoInterfaceC.h"
#include "model/ChunkFields.h"
#include "platform/DebugLog.h"

namespace {

// Null-terminated list of file extensions this importer accepts.
const char* const kExtensions[] = {"frag", "glsl", "fs", nullptr};

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<ShaderItemC>,
    .kind = PluginClass::kKindImporter,
    .ident = {ShaderItemC::kIdent[0], ShaderItemC::kIdent[1]},
    .family = {0, 0x2000000},
    .name = "GLSL shader",
    .description = "A GLSL fragment shader with the files it includes, for the Shader effect",
    .author = "Velkaram developers",
    .copyright_line = "Copyright (c) Velkaram developers",
    .web_address = "https://velkaram.invalid/",
    .help_page = "",
    .extensions = kExtensions,
    .needed_drivers = nullptr,
    .needed_driver_count = 0,
};

// Version of the 0x1000 chunk; load skips chunks of any other version.
constexpr uint32_t kVersion = 1;
// A text longer than this is no shader; a damaged size must not allocate gigabytes.
constexpr uint32_t kMaxText = 16u << 20;

// Shared across the process and counting up from 1, so a version is never 0, and resetting the
// build version to 0 forces a rebuild.
uint64_t next_version() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

// Reads in 64 KiB blocks in binary mode. It returns false when the file cannot be opened, leaving
// `text` untouched, or when a read error occurs.
bool read_text_file(const std::string& path, std::string& text) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    text.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    const bool bad = std::ferror(in) != 0;
    std::fclose(in);
    return !bad;
}

}  // namespace

PluginClass::ClassDescC& ShaderItemC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

// Only the master constructor makes a program; a restore copy gets its master's through restore.
ShaderItemC::ShaderItemC() : program_(std::make_shared<ShaderProgram>()) {}
ShaderItemC::ShaderItemC(EditableObjC* master) : ImportedItemC(master) {}
ShaderItemC::~ShaderItemC() = default;

BaseObjC* ShaderItemC::create() { return new ShaderItemC(); }
EditableObjC* ShaderItemC::create_restore_copy(EditableObjC* master) { return new ShaderItemC(master); }

// Rebuilding gives a new version, so the effects that use this item refit their Uniforms.
void ShaderItemC::copy(EditableObjC* source) {
    auto* s = static_cast<ShaderItemC*>(source);
    if (!s || s == this) return;
    name_ = s->name_;
    files_ = s->files_;
    rebuild();
}

// Copies the version without rebuilding, so effects see no change and do not refit.
void ShaderItemC::restore(EditableObjC* source) {
    auto* s = static_cast<ShaderItemC*>(source);
    if (s && s != this) {
        name_ = s->name_;
        files_ = s->files_;
        uniforms_ = s->uniforms_;
        composed_ = s->composed_;
        version_ = s->version_;
        program_ = s->program_;
    }
}

const char* ShaderItemC::get_class_name() { return kInfo.name; }

// The text lives in info_, so the returned pointer stays valid until the next call, for example "1
// file, 3 uniforms".
const char* ShaderItemC::get_info() {
    info_ = std::to_string(files_.size()) + (files_.size() == 1 ? " file, " : " files, ") +
            std::to_string(uniforms_.size()) + (uniforms_.size() == 1 ? " uniform" : " uniforms");
    return info_.c_str();
}

// The files are checked before anything is stored; on failure files_ is unchanged and `error` says
// why. The uniform list found here is dropped, and rebuild finds it again.
bool ShaderItemC::set_files(std::vector<shader_text::SourceFile> files, shader_text::Diagnostic& error) {
    std::vector<shader_text::Uniform> uniforms;
    if (!shader_text::find_uniforms(files, uniforms, error)) return false;
    files_ = std::move(files);
    rebuild();
    return true;
}

void ShaderItemC::rebuild() {
    shader_text::Diagnostic ignored;
    // A stored document was checked when it was built; what cannot be read now gives
    // no parameters rather than no document.
    if (!shader_text::find_uniforms(files_, uniforms_, ignored)) uniforms_.clear();
    composed_ = shader_text::compose(files_);
    version_ = next_version();
    error_.clear();
    error_taken_ = false;
}

// Gives each build error out once, and rebuild clears it; every other call returns an empty
// string.
std::string ShaderItemC::take_new_error() {
    if (error_taken_ || error_.empty()) return {};
    error_taken_ = true;
    return error_;
}

// Names that are not absolute are resolved through the demo before reading. A failure is written
// to the debug output, and the item keeps its earlier files.
bool ShaderItemC::load_file(const char* name, DemoInterfaceC* demo) {
    if (!name || !demo) return false;
    name_ = name;
    auto read = [demo](const std::string& file, std::string& text) {
        return read_text_file(std::string(demo->make_absolute(file.c_str())), text);
    };
    std::vector<shader_text::SourceFile> files;
    shader_text::Diagnostic error;
    if (!shader_text::gather(name_, read, files, error) || !set_files(std::move(files), error)) {
        platform::debug_output(("GLSL shader: " + error.text()).c_str());
        return false;
    }
    return true;
}

// A build version of 0 matches no item version, so the next program() call compiles again in the
// new context. Returns 0 whatever the base class returned.
int32_t ShaderItemC::initialise(int32_t reason, DemoInterfaceC* demo) {
    ImportedItemC::initialise(reason, demo);
    // The context of the program is current while the device set is open and
    // closing: the device releases its items before it goes.
    if ((reason == 2 || reason == 3) && program_) {
        program_->release();
        program_version_ = 0;
    }
    return 0;
}

// A build that failed is not tried again until the version changes; until then the result is null.
ShaderProgram* ShaderItemC::program() {
    if (!program_ || files_.empty()) return nullptr;
    if (program_version_ == version_) return program_->ready() ? program_.get() : nullptr;
    program_version_ = version_;
    ++program_builds_;
    shader_text::Diagnostic error;
    if (!program_->build(composed_, uniforms_, error)) {
        error_ = error.text();
        platform::debug_output(("GLSL shader: " + error_).c_str());
        return nullptr;
    }
    return program_.get();
}

// Layout: the name, the file count, then for each file its name, byte count and bytes, with an
// empty text writing no bytes.
int ShaderItemC::save(ChunkWriterC* writer) {
    if (int r = writer->start_chunk(0x1000, kVersion)) return r;
    if (int r = write_name(writer, name_.c_str())) return r;
    if (int r = write_uint32(writer, uint32_t(files_.size()))) return r;
    for (const shader_text::SourceFile& f : files_) {
        if (int r = write_name(writer, f.name.c_str())) return r;
        if (int r = write_uint32(writer, uint32_t(f.text.size()))) return r;
        if (!f.text.empty())
            if (int r = writer->write(f.text.data(), uint32_t(f.text.size()))) return r;
    }
    return writer->finish_chunk();
}

// Only the first version of chunk 0x1000 is read. Name and files are replaced only after the whole
// chunk reads correctly, and rebuild runs even when loading fails.
int ShaderItemC::load(ChunkReaderC* reader) {
    const int result = load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        if (ident != 0x1000 || version != kVersion) return kChunkOk;
        std::string name;
        uint32_t count = 0;
        if (int r = read_string(reader, name)) return r;
        if (int r = read_uint32(reader, count)) return r;
        std::vector<shader_text::SourceFile> files;
        for (uint32_t i = 0; i < count; ++i) {
            shader_text::SourceFile f;
            uint32_t size = 0;
            if (int r = read_string(reader, f.name)) return r;
            if (int r = read_uint32(reader, size)) return r;
            // Checked before resizing, so a damaged size fails the load instead of allocating.
            if (size > kMaxText || size > reader->chunk_payload_size()) return kChunkReadFailed;
            f.text.resize(size);
            if (size)
                if (int r = reader->read(f.text.data(), size)) return r;
            files.push_back(std::move(f));
        }
        name_ = name;
        files_ = std::move(files);
        return kChunkOk;
    });
    rebuild();
    return result;
}
