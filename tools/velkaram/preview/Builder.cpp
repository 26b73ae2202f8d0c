/*
 * Reads the preview's source from disk and turns it into a loaded document for a BuiltVersion.
 * When the bytes carry the document signature they are loaded as they are; otherwise the
 * description is first built into document bytes. Each call records into `out` its outcome,
 * reasons, boxes, timings, cache tallies, music and the files to watch. Every return leaves `ok`
 * false except the last.
 */
#include "velkaram/Builder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

#include "document/DocumentLoaderC.h"
#include "model/SceneClasses.h"
#include "platform/Clock.h"
#include "ui/MessageBox.h"
#include "velkaram/BuildCache.h"
#include "velkaram/BuiltVersion.h"
#include "velkaram/Description.h"
#include "velkaram/SourceWatcher.h"
#include "velkaram/ToolCommand.h"

namespace velkaram {

namespace fs = std::filesystem;

namespace {

// Text shorter than the signature is never a document; otherwise its first
// kDocumentSignatureLength bytes must match the signature exactly.
bool is_document(const std::string& bytes) {
    return bytes.size() >= kDocumentSignatureLength &&
           !std::memcmp(bytes.data(), kDocumentSignature, kDocumentSignatureLength);
}

}  // namespace

// Counter ticks scaled to milliseconds: at a frequency of 10,000,000 ticks a second, 25,000,000
// ticks give 2500.0.
double now_ms() { return double(platform::performance_counter()) * 1000.0 / double(platform::performance_frequency()); }

bool read_file(const std::string& path, std::string& bytes, std::string& why) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        why = fs::exists(path, ec) ? "not a regular file" : "No such file or directory";
        return false;
    }
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        why = std::strerror(errno);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
    const bool bad = std::ferror(in);
    std::fclose(in);
    if (bad) why = "read error";
    return !bad;
}

// The source is made absolute against the current directory and normalised once. Run from /w,
// "a/../b/x" gives /w/b/x with folder /w/b, and names and music resolve against that folder.
Builder::Builder(ClassFactoryC& factory, const std::string& source)
    : factory_(factory), source_(source), path_(fs::absolute(source).lexically_normal()),
      folder_(path_.parent_path()) {}

void Builder::build(BuiltVersion& out) {
    const double started = now_ms();
    // Lives to the end of the call, so the cache counts reach `out` on every return, failures
    // included.
    BuildCache::Tally tally(out);
    // Boxes raised here are this build's: the worker's go to the loop with it, which
    // shows them; none opens a window off the main thread.
    ui::ScopedMessageRecorder boxes(
        [&out](const ui::MessageRecord& r) { out.boxes.push_back(r.caption + ": " + r.text); },
        ui::RecorderScope::kThisThread);
    std::string text, why;
    out.ok = false;
    if (!read_file(path_.string(), text, why)) {
        out.message = source_ + ": cannot read the file: " + why;
        return;
    }
    std::vector<uint8_t> bytes;
    try {
        if (is_document(text)) {
            bytes.assign(text.begin(), text.end());
        } else {
            // Whenever it parses, what it names is watched, built or not: a picture
            // it names that is not there yet brings the next build when it comes.
            out.named_ok = named_files_of_description(text, folder_.string(), out.named);
            out.named.files.push_back(path_.string());
            // A failed description build leaves its reason in out.error and no document; build_ms
            // is still set, load_ms is not.
            if (!build_description(factory_, text, source_, folder_.string(), bytes, out.error)) {
                out.build_ms = now_ms() - started;
                return;
            }
        }
        const double loading = now_ms();
        out.document = load_document_memory(factory_, bytes.data(), bytes.size());
        out.load_ms = now_ms() - loading;
    } catch (...) {
        out.message = source_ + ": stopped: " + escaped_message(std::current_exception());
        for (const std::string& b : out.boxes) out.message += "; " + b;
        return;
    }
    if (!out.document.loaded()) {
        out.message = source_ + ": the document did not load (result " + std::to_string(out.document.result()) + ")";
        // Where the reader can tell what is wrong with the bytes, say it.
        if (!out.document.failure().empty()) out.message += ": " + out.document.failure();
        for (const LoadBox& b : out.document.boxes()) out.message += "; " + b.caption + ": " + b.text;
        for (const std::string& b : out.boxes) out.message += "; " + b;
        return;
    }
    const std::string& music_name = out.document.music();
    out.music = resolve_music(music_name, folder_.string());
    if (!music_name.empty() && out.music.empty()) out.music_note = music_note(music_name, folder_.string());
    // A document names nothing itself, so what it names is just the source file and its resolved
    // music, known only once it has loaded.
    if (is_document(text)) {
        out.named = NamedFiles{};
        out.named.music = out.music;
        out.named.files.push_back(path_.string());
        out.named_ok = true;
    }
    // Every candidate path for the named music joins the watched files, found or not, so music
    // that appears later brings a build.
    if (!music_name.empty())
        for (const std::string& c : music_paths(music_name, folder_.string())) out.named.files.push_back(c);
    out.build_ms = now_ms() - started;
    out.ok = true;
    // Only a good build replaces the kept bytes, so after a failure bytes() still gives the last
    // good ones.
    bytes_ = std::move(bytes);
}

}  // namespace velkaram
