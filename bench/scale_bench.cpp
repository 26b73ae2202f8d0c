// How cost grows with the size of valid but hostile inputs (the scale shapes): each
// shape at 1x, 10x and 100x its unit, each step in a process of its own, with the
// time of the work and the step's peak memory. A step's time is the load (import,
// build, open and every lookup, or the refusal) and, for scenes, one frame drawn into
// a 64 x 48 window (needs a display: run under xvfb-run). The growth column is the
// time against the step before; near-linear work grows about 10x per step.
//
//   bench_scale [--sizes 1,10,100] [--limit SECONDS] [--before OTHER] [SHAPE...]
//
// --before runs every step with another build of this program as well (one made from
// the code before a change) and prints both side by side. A step that crashes or runs
// out of its time limit (default 120 s) is shown as such, and the shape's larger
// steps are skipped for that build.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tests/gldevice/GLTestSupport.h"
#include "archive/ArchiveC.h"
#include "demosystem/ClassFactoryC.h"
#include "effects/ZoomImagesC.h"
#include "engine/Camera.h"
#include "engine/Scene.h"
#include "model/SceneClasses.h"
#include "platform/GLHeaders.h"
#include "player/BuiltinClasses.h"
#include "player/DemoPlayerC.h"
#include "scalegen/ScaleShapes.h"
#include "support/FileSourceC.h"
#include "velkaram/Description.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The work of one step, in this process: answers false with `why` when the result
// is wrong. `load` and `frame` receive seconds (frame -1 when nothing is drawn).
bool run_step(const std::string& shape, int count, double& load, double& frame, std::string& why) {
    frame = -1;
    const scale::Files files = scale::make(shape, count);
    if (files.empty()) {
        why = "cannot be made";
        return false;
    }
    if (shape == "big-document" || shape == "nested-description") {
        const auto start = Clock::now();
        ClassFactoryC factory;
        player::register_builtin_classes(factory);
        register_scene_classes(factory);
        std::vector<uint8_t> document;
        velkaram::DescriptionError error;
        const bool built = velkaram::build_description(factory, files[0].second, files[0].first, ".", document, error);
        if (shape == "nested-description") {
            load = since(start);
            if (built || error.text().find("nested more than") == std::string::npos) {
                why = built ? "built" : error.text();
                return false;
            }
            return true;
        }
        if (!built) {
            why = error.text();
            return false;
        }
        DemoPlayerC player;
        player::register_builtin_classes(player.factory());
        if (!player.init(nullptr, false) || player.load_document(document.data(), uint32_t(document.size())) != 0) {
            why = "the document does not load";
            return false;
        }
        load = since(start);
        return true;
    }
    if (shape == "crowded-archive") {
        char path[] = "/tmp/vk_scale_XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0 || write(fd, files[0].second.data(), files[0].second.size()) != ssize_t(files[0].second.size())) {
            why = "cannot write the archive";
            return false;
        }
        close(fd);
        const std::vector<std::string> names = scale::crowded_names(count);
        const auto start = Clock::now();
        vexcode::ArchiveC archive;
        bool ok = archive.open(path, true, why);
        for (int i = 0; ok && i < count; ++i) ok = archive.lookup(names[size_t(i)].c_str()) == i;
        load = since(start);
        unlink(path);
        if (!ok && why.empty()) why = "a name is not found at its entry";
        return ok;
    }
    if (shape == "zoom-sequence") {
        // As a document's stored sequence is listed when it loads.
        vexcode::FileSourceC source;
        source.set_mode(vexcode::FileSourceC::kCacheOnly);
        for (const auto& [name, bytes] : files) source.add_to_cache(name.c_str(), bytes.data(), int32_t(bytes.size()));
        const auto start = Clock::now();
        std::vector<std::string> listed;
        ZoomImagesC::build_file_list(files[0].first.c_str(), source, listed);
        load = since(start);
        if (int(listed.size()) != count) {
            why = "listed " + std::to_string(listed.size()) + " pictures";
            return false;
        }
        return true;
    }
    // The scenes: imported from memory, then one frame.
    vexcode::FileSourceC source;
    source.set_mode(vexcode::FileSourceC::kCacheOnly);
    for (const auto& [name, bytes] : files) source.add_to_cache(name.c_str(), bytes.data(), int32_t(bytes.size()));
    auto start = Clock::now();
    vexcode::Scene scene(nullptr);
    scene.import(files[0].first.c_str(), source, "");
    load = since(start);
    gltest::DevicePtr device = gltest::open_windowed(64, 48);
    if (!device) return true;
    device->activate();
    glViewport(0, 0, 64, 48);
    glDisable(GL_SCISSOR_TEST);
    vexcode::HMatrix p;
    scene.camera(scene.currentCamera())->projection(p, 0.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(p.m);
    scene.render(0.0f);  // the first frame also prepares the meshes
    start = Clock::now();
    scene.render(1.0f);
    glFinish();
    frame = since(start);
    return true;
}

struct Result {
    bool ran = false;
    std::string failure;  // empty when it worked
    double load = 0, frame = -1;
    long peak_kb = 0;
};

// One step in a child process: this program's or the other build's `--step`.
Result spawn_step(const char* program, const std::string& shape, int count, int limit) {
    Result r;
    int out[2];
    if (pipe(out) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        alarm(unsigned(limit));
        const std::string n = std::to_string(count);
        execl(program, program, "--step", shape.c_str(), n.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    r.ran = true;
    r.peak_kb = usage.ru_maxrss;
    if (WIFSIGNALED(status)) {
        r.failure = WTERMSIG(status) == SIGALRM ? "over " + std::to_string(limit) + " s"
                                                 : std::string("crashed (") + strsignal(WTERMSIG(status)) + ")";
    } else if (std::sscanf(text.c_str(), "ok %lf %lf", &r.load, &r.frame) != 2) {
        r.failure = text.empty() ? "failed (exit " + std::to_string(WEXITSTATUS(status)) + ")" : text;
        while (!r.failure.empty() && r.failure.back() == '\n') r.failure.pop_back();
    }
    return r;
}

std::string cell(const Result& r, const Result* previous) {
    char text[128];
    if (!r.ran) return "skipped";
    if (!r.failure.empty()) return r.failure;
    const double total = r.load + (r.frame > 0 ? r.frame : 0);
    std::string growth = "";
    if (previous && previous->ran && previous->failure.empty()) {
        const double before = previous->load + (previous->frame > 0 ? previous->frame : 0);
        char g[32];
        std::snprintf(g, sizeof g, " x%.1f", before > 0 ? total / before : 0.0);
        growth = g;
    }
    if (r.frame >= 0)
        std::snprintf(text, sizeof text, "%8.3f s + frame %7.4f s %7.1f MB%s", r.load, r.frame, double(r.peak_kb) / 1024,
                      growth.c_str());
    else
        std::snprintf(text, sizeof text, "%8.3f s                  %7.1f MB%s", r.load, double(r.peak_kb) / 1024,
                      growth.c_str());
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && !std::strcmp(argv[1], "--step")) {
        double load = 0, frame = -1;
        std::string why;
        bool ok = false;
        try {
            ok = run_step(argv[2], std::atoi(argv[3]), load, frame, why);
        } catch (...) {
            why = "threw";
        }
        if (ok)
            std::printf("ok %.6f %.6f\n", load, frame);
        else
            std::printf("%s\n", why.c_str());
        return ok ? 0 : 1;
    }
    std::vector<int> sizes = {1, 10, 100};
    std::vector<std::string> wanted;
    std::string before;
    int limit = 120;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("Usage: bench_scale [--sizes 1,10,100] [--limit SECONDS] [--before OTHER] [SHAPE...]\n");
            return 0;
        }
        if (!std::strcmp(argv[i], "--sizes") && i + 1 < argc) {
            sizes.clear();
            for (char* s = std::strtok(argv[++i], ","); s; s = std::strtok(nullptr, ",")) sizes.push_back(std::atoi(s));
        } else if (!std::strcmp(argv[i], "--limit") && i + 1 < argc) {
            limit = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--before") && i + 1 < argc) {
            before = argv[++i];
        } else if (scale::find_shape(argv[i])) {
            wanted.push_back(argv[i]);
        } else {
            std::fprintf(stderr, "bench_scale: unknown shape or option \"%s\"\n", argv[i]);
            return 2;
        }
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    std::printf("%-19s %5s %9s  %-50s%s\n", "shape", "size", "items", "this build",
                before.empty() ? "" : "  before");
    for (const scale::Shape& shape : scale::shapes()) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), shape.name) == wanted.end()) continue;
        Result now_prev, before_prev;
        bool now_stop = false, before_stop = false;
        for (size_t s = 0; s < sizes.size(); ++s) {
            const int count = shape.unit * sizes[s];
            Result now, then;
            if (!now_stop) now = spawn_step(self, shape.name, count, limit);
            if (!before.empty() && !before_stop) then = spawn_step(before.c_str(), shape.name, count, limit);
            std::printf("%-19s %4dx %9d  %-50s%s%s\n", shape.name, sizes[s], count,
                        cell(now, s ? &now_prev : nullptr).c_str(), before.empty() ? "" : "  ",
                        before.empty() ? "" : cell(then, s ? &before_prev : nullptr).c_str());
            std::fflush(stdout);
            now_stop = now_stop || !now.failure.empty();
            before_stop = before_stop || !then.failure.empty();
            now_prev = now;
            before_prev = then;
        }
    }
    return 0;
}
