/*
 * Checks a GLSL shader the way a build needs it, without a window. It gathers the file and its
 * includes through a reader rooted at the description's folder, reads the uniforms' annotations,
 * composes the program, and runs glslangValidator on a scratch copy of the composed fragment
 * source. A failing run's output is handed to first_error together with the composed program to
 * find the first mistake. shader_files runs the same gathering only to record every file name it
 * tries, and ScratchShader keeps the scratch file on disk for exactly the length of the validator
 * run.
 */
#include "velkaram/ShaderCheck.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "velkaram/ChildProcess.h"

namespace velkaram {

namespace {

namespace fs = std::filesystem;

// The reader answers false for a name that is not a regular file under the folder, and otherwise
// true unless the input stream fails for a reason other than reaching the end.
shader_text::FileReader reader_in(const std::string& folder) {
    return [folder](const std::string& name, std::string& text) {
        const fs::path p = fs::path(folder) / name;
        std::error_code ec;
        // The error_code overload makes a missing or unreachable path a plain false instead of an
        // exception.
        if (!fs::is_regular_file(p, ec)) return false;
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
        return bool(in) || in.eof();
    };
}

// A scratch copy of the composed program for the validator, which tells the stage by
// the name's extension; removed when it goes.
class ScratchShader {
public:
    explicit ScratchShader(const std::string& text) {
        const char* tmp = std::getenv("TMPDIR");
        // TMPDIR is used only when it is absolute, so a relative value such as "scratch" falls
        // back to "/tmp".
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/velkaram-shader-XXXXXX.frag";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        // The suffix length 5 keeps ".frag" fixed while the six X's are replaced, so the validator
        // still sees a fragment stage.
        const int fd = mkstemps(name.data(), 5);
        if (fd < 0) return;
        path_ = name.data();
        size_t done = 0;
        // write may write only part of the text, so the loop continues from where it stopped and
        // gives up on an error or a zero-byte write.
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(fd);
        // A short write removes the file and leaves the path empty, which check_shader reports as
        // a failure; the destructor then has nothing to remove.
        if (done != text.size()) {
            std::remove(path_.c_str());
            path_.clear();
        }
    }
    ~ScratchShader() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    // Copies are forbidden so that only one object ever removes the file.
    ScratchShader(const ScratchShader&) = delete;
    ScratchShader& operator=(const ScratchShader&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

bool check_shader(const std::string& folder, const std::string& file, shader_text::Diagnostic& error) {
    std::vector<shader_text::SourceFile> files;
    // The name is normalised first, so "sub/./a.frag" and "sub/a.frag" are gathered as the same
    // file.
    if (!shader_text::gather(fs::path(file).lexically_normal().generic_string(), reader_in(folder), files, error))
        return false;
    std::vector<shader_text::Uniform> uniforms;
    if (!shader_text::find_uniforms(files, uniforms, error)) return false;
    const shader_text::Composed composed = shader_text::compose(files);
    const std::string validator = find_program_on_path("glslangValidator");
    if (validator.empty()) {
        error = shader_text::Diagnostic{file, 0,
                                        "glslangValidator is not on PATH, and shaders are checked with it (Debian's "
                                        "package glslang-tools has it)"};
        return false;
    }
    // The scratch file exists until this function returns, so it outlives the validator run and is
    // removed afterwards on every path.
    ScratchShader scratch(composed.fragment);
    if (scratch.path().empty()) {
        error = shader_text::Diagnostic{file, 0, "cannot write a scratch file for glslangValidator"};
        return false;
    }
    const ProgramResult run = run_program({validator, scratch.path()});
    if (!run.started) {
        error = shader_text::Diagnostic{file, 0, "glslangValidator did not start: " + run.error};
        return false;
    }
    // Any non-zero exit is a failure; stdout and stderr are joined because the validator's message
    // may be on either.
    if (run.exit_code == 0) return true;
    shader_text::first_error(composed, run.out + "\n" + run.err, error);
    return false;
}

std::vector<std::string> shader_files(const std::string& folder, const std::string& file) {
    std::vector<std::string> paths;
    std::vector<shader_text::SourceFile> files;
    shader_text::Diagnostic error;
    // Everything read before a missing file or a cycle is still worth watching.
    const shader_text::FileReader read = reader_in(folder);
    shader_text::gather(fs::path(file).lexically_normal().generic_string(),
                        [&](const std::string& name, std::string& text) {
                            // The name is recorded before it is read, so a missing include is
                            // still listed and can be watched for when it appears.
                            paths.push_back((fs::path(folder) / name).lexically_normal().string());
                            return read(name, text);
                        },
                        files, error);
    return paths;
}

}  // namespace velkaram
