// Velkaram measured against the best at equal work, on this machine, in one run: every
// pair is timed alternately (A, B, A, B, ...) so that the load of a shared machine falls
// on both alike, and printed as medians with the spread of the per-round ratios (25th to
// 75th percentile). Times are CPU time: of this thread for the single-threaded work, of
// the process (the software rasteriser's threads included) for frames, and of the child
// processes for the start-up. Where a path of ours changed, its earlier form is kept
// here ("before") and timed in the same rounds.
//
//   bench_compare [--quick] [--only NAME]... [--before PROGRAM] [--before-tool VELKARAM]
//                 DEMO_FOLDER VELKARAM
//   bench_compare --import-once POLYGONS
//   bench_compare --rebuild-once DEMO_FOLDER
//
// DEMO_FOLDER holds the sample demo built (demo.dmo, plugins/); VELKARAM is the tool.
// PROGRAM is this program built from an earlier tree: its import of LightWave objects
// is run as a child (--import-once) in the same rounds as ours and Assimp's, ours then
// run as a child too, which is how a change to an engine path too large to keep here
// is measured against its earlier form. Its preview rebuild of the sample description
// (--rebuild-once) is run the same way. --before-tool names the tool built from that
// tree: its description builds and its start-up are timed beside ours.
// The anchors are bench_gl_anchor (beside this program): a minimal SDL2 GL program that
// shows one textured quad and reads it back (the floor of a start-up on this driver),
// and its plain full-window 25-tap fragment pass (the measure of the glow's composite).
// Needs a display (xvfb-run) for the frames and the start-up. Peers: Assimp (LightWave
// objects), libjpeg-turbo (JPEG), zlib (archive entries and the earlier PNG writer).

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <png.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <assimp/Importer.hpp>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "ZoomSlices.h"
#include "archive/ArchiveC.h"
#include "archive/ArchiveWriter.h"
#include "effects/GlowEffectC.h"
#include "effects/ImageDecompressor.h"
#include "engine/MeshStdLW.h"
#include "engine/Scene.h"
#include "helpers/LwoWriter.h"
#include "image/Bitmap.h"
#include "image/BitmapCodec.h"
#include "image/JpegMemoryDecoder.h"
#include "image/PictureDecode.h"
#include "image/PictureEncoders.h"
#include "lightwave/LWObject.h"
#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/ParamGroupBaseC.h"
#include "model/SceneClasses.h"
#include "model/Vector2ParamC.h"
#include "platform/Video.h"
#include "player/BuiltinClasses.h"
#include "player/DemoPlayerC.h"
#include "player/FrameRecorder.h"
#include "player/PngWriter.h"
#include "scalegen/ScaleShapes.h"
#include "support/Alloc.h"
#include "support/FileSourceC.h"
#include "support/MemoryInputStream.h"
#include "velkaram/BuildCache.h"
#include "velkaram/Builder.h"
#include "velkaram/BuiltVersion.h"

namespace fs = std::filesystem;

namespace {

bool g_quick = false;
std::vector<std::string> g_only;
std::string g_before;  // a bench_compare built from an earlier tree, or empty
std::string g_before_tool;  // the tool built from that tree, or empty

bool wanted(const char* name) {
    return g_only.empty() || std::find(g_only.begin(), g_only.end(), name) != g_only.end();
}

double clock_ms(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
double thread_ms() { return clock_ms(CLOCK_THREAD_CPUTIME_ID); }
double process_ms() { return clock_ms(CLOCK_PROCESS_CPUTIME_ID); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const double at = p * double(v.size() - 1);
    const size_t i = size_t(at);
    const double f = at - double(i);
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}
double median(const std::vector<double>& v) { return percentile(v, 0.5); }

// A and B alternately, `rounds` times; each call returns its own cost in ms.
struct Pair {
    std::vector<double> a, b;
};
Pair alternate(int rounds, const std::function<double()>& a, const std::function<double()>& b) {
    Pair p;
    a();  // warm both up: first touches, lazily made tables
    b();
    for (int r = 0; r < rounds; ++r) {
        p.a.push_back(a());
        p.b.push_back(b());
    }
    return p;
}

void heading(const char* text) { std::printf("\n== %s\n", text); }

// One line: what, our median, the other's median, the ratio of the medians and the
// 25th to 75th percentile of the per-round ratios; a goal when there is one.
void line(const std::string& what, const std::vector<double>& ours, const std::vector<double>& theirs,
          double goal = 0.0, const char* goal_text = nullptr) {
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
        if (theirs[i] > 0) ratios.push_back(ours[i] / theirs[i]);
    const double mo = median(ours), mt = median(theirs);
    const double ratio = mt > 0 ? mo / mt : 0.0;
    std::printf("  %-46s %9.2f ms %9.2f ms  %6.2f  [%5.2f-%5.2f]", what.c_str(), mo, mt, ratio,
                percentile(ratios, 0.25), percentile(ratios, 0.75));
    if (goal > 0) std::printf("  goal %s %.2f: %s", goal_text ? goal_text : "<=", goal, ratio <= goal ? "met" : "NOT met");
    std::printf("\n");
}

void columns(const char* ours, const char* theirs) {
    std::printf("  %-46s %12s %12s  %6s  %s\n", "", ours, theirs, "ratio", "spread");
}

// ---------------------------------------------------------------- Children

// A program beside this one (bench_gl_anchor).
std::string beside_me(const char* name) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / name).string();
}

// One child's cost: CPU of the process (its threads included) and its peak resident
// memory, from wait4; what it printed on stdout when `out` is given.
struct ChildCost {
    double cpu_ms = 0;
    double peak_mb = 0;
};
ChildCost run_measured(const std::string& folder, const std::vector<std::string>& args, std::string* out = nullptr) {
    int pipe_fds[2] = {-1, -1};
    if (out && ::pipe(pipe_fds) != 0) {
        std::perror("bench_compare: pipe");
        std::exit(1);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(out ? pipe_fds[1] : null, 1);
            dup2(null, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (out) {
        ::close(pipe_fds[1]);
        out->clear();
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) out->append(buffer, size_t(n));
        ::close(pipe_fds[0]);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_compare: \"%s %s\" failed\n", args[0].c_str(), args.size() > 1 ? args[1].c_str() : "");
        std::exit(1);
    }
    ChildCost c;
    c.cpu_ms = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    c.peak_mb = double(usage.ru_maxrss) / 1024.0;
    return c;
}

// A figure against its goal: "goal <= G: met" or "NOT met".
void goal_line(const std::string& what, double value, const char* unit, double goal) {
    std::printf("  %-46s %9.2f %-3s goal <= %.2f: %s\n", what.c_str(), value, unit, goal,
                value <= goal ? "met" : "NOT met");
}

// ---------------------------------------------------------------- LightWave objects

struct MemorySource {
    vexcode::FileSourceC source;
    explicit MemorySource(const std::string& object) {
        source.set_mode(vexcode::FileSourceC::kCacheOnly);
        source.add_to_cache("grid.lwo", object.data(), int32_t(object.size()));
        const std::string scene =
            "LWSC\n3\n\nFirstFrame 0\nLastFrame 60\nFramesPerSecond 30\n\nLoadObjectLayer 1 grid.lwo\n"
            "ShowObject 6 7\n\nAddLight\nLightName Sun\nLightType 0\n\nAddCamera\nCameraName Camera\n";
        source.add_to_cache("grid.lws", scene.data(), int32_t(scene.size()));
    }
};

double assimp_read(const std::string& bytes, unsigned flags, int64_t* faces = nullptr) {
    const double t0 = thread_ms();
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), flags, "lwo");
    if (!scene) {
        std::fprintf(stderr, "bench_compare: Assimp cannot read the object: %s\n", importer.GetErrorString());
        std::exit(1);
    }
    if (faces) {
        *faces = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) *faces += scene->mMeshes[m]->mNumFaces;
    }
    importer.FreeScene();
    return thread_ms() - t0;
}

// What the import made, as one number: the meshes' points, triangles, normals, edge
// bits, groups, UV maps and boxes, byte for byte. Equal digests from the earlier tree
// and this one show that a faster import still makes the same scene.
struct Digest {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    void add(const void* data, size_t n) {
        const auto* b = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T>
    void add(const vexcode::BufferT<T>& buffer) {
        const int32_t n = buffer.count();
        add(&n, sizeof n);
        if (n > 0) add(buffer.data(), size_t(n) * sizeof(T));
    }
};

uint64_t scene_digest(vexcode::Scene& scene) {
    Digest d;
    for (int32_t m = 0; m < scene.meshCount(); ++m) {
        vexcode::MeshStdLW& mesh = *scene.mesh(m);
        d.add(mesh.points);
        d.add(mesh.triangles);
        d.add(mesh.normals);
        d.add(mesh.edge_bits);
        d.add(mesh.bounds_min, sizeof mesh.bounds_min);
        d.add(mesh.bounds_max, sizeof mesh.bounds_max);
        for (const vexcode::MeshStdLW::Group& g : mesh.groups) {
            d.add(&g.material, sizeof g.material);
            d.add(g.triangles);
        }
        for (const vexcode::MeshStdLW::UVMap* uv : mesh.uv_maps) {
            d.add(uv->name.text(), std::strlen(uv->name.text()));
            d.add(uv->corners);
            d.add(uv->uv);
        }
    }
    return d.h;
}

// One import, timed alone; the digest of what it made when asked for.
double our_import(vexcode::FileSourceC& source, int64_t* triangles, uint64_t* digest = nullptr) {
    const double t0 = thread_ms();
    vexcode::Scene scene(nullptr);
    scene.import("grid.lws", source, nullptr);
    const double t = thread_ms() - t0;
    if (triangles) {
        *triangles = 0;
        for (int32_t m = 0; m < scene.meshCount(); ++m) *triangles += scene.mesh(m)->triangles.count();
    }
    if (digest) *digest = scene_digest(scene);
    return t;
}

// --import-once: one import of the grid after a warm-up one, as in the rounds of
// lightwave(); prints its CPU time in ms, the triangles made and the digest of the scene.
int import_once(const char* polygons_text) {
    char* end = nullptr;
    const unsigned long polygons = std::strtoul(polygons_text, &end, 10);
    if (end == polygons_text || *end || polygons == 0 || polygons > 16000000) {
        std::fprintf(stderr, "bench_compare: --import-once needs a polygon count (1 to 16000000)\n"
                             "Try 'bench_compare --help'.\n");
        return 2;
    }
    const std::string object = testing_helpers::make_grid_object(uint32_t(polygons));
    MemorySource source(object);
    int64_t triangles = 0;
    uint64_t digest = 0;
    our_import(source.source, nullptr);
    const double ms = our_import(source.source, &triangles, &digest);
    std::printf("%.4f %lld %016llx\n", ms, (long long)triangles, (unsigned long long)digest);
    return 0;
}

// A program's import (this one's or the earlier one's) in a child: its own measure of
// the import alone. With --before both sides are measured this way, in the same
// rounds: an import in this process, after Assimp's and the other rounds' work, runs
// on a heap in another state and took several times as long as the same code in a
// fresh child. The child is spawned, not forked, so that no page of ours is made
// copy-on-write.
double child_import(const std::string& program, uint32_t polygons, int64_t* triangles, uint64_t* digest) {
    int out[2];
    if (::pipe(out) != 0) {
        std::perror("bench_compare: pipe");
        std::exit(1);
    }
    const std::string count = std::to_string(polygons);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    char* const args[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--import-once"),
                          const_cast<char*>(count.c_str()), nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "bench_compare: cannot run \"%s\": %s\n", program.c_str(), std::strerror(spawned));
        std::exit(1);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_compare: the program (%s) failed its import\n", program.c_str());
        std::exit(1);
    }
    double ms = 0.0;
    long long made = 0;
    unsigned long long hash = 0;
    if (std::sscanf(text.c_str(), "%lf %lld %llx", &ms, &made, &hash) != 3) {
        std::fprintf(stderr, "bench_compare: the program (%s) printed no time: \"%s\"\n", program.c_str(),
                     text.c_str());
        std::exit(1);
    }
    if (triangles) *triangles = made;
    if (digest) *digest = hash;
    return ms;
}

void lightwave() {
    heading("LightWave objects: ours / Assimp (from memory, same bytes)");
    columns("Velkaram", "Assimp");
    for (uint32_t polygons : {100000u, 1000000u}) {
        const std::string object = testing_helpers::make_grid_object(polygons);
        const int rounds = g_quick ? 3 : (polygons > 500000 ? 7 : 11);
        const std::string n = polygons >= 1000000 ? "1M" : "100k";
        Pair parse = alternate(
            rounds,
            [&] {
                const double t0 = thread_ms();
                importlw::LWObject o("grid.lwo", reinterpret_cast<const uint8_t*>(object.data()),
                                     int32_t(object.size()));
                return thread_ms() - t0;
            },
            [&] { return assimp_read(object, 0); });
        line("LWO2 parse, " + n + " polygons", parse.a, parse.b);

        MemorySource source(object);
        int64_t ours_triangles = 0, their_faces = 0, before_triangles = 0;
        uint64_t before_digest = 0;
        std::vector<double> before;
        Pair import = alternate(
            rounds,
            [&] {
                // The earlier form runs in the same rounds, just ahead of ours, and
                // then ours runs in a child as it does.
                if (!g_before.empty()) {
                    before.push_back(child_import(g_before, polygons, &before_triangles, &before_digest));
                    return child_import("/proc/self/exe", polygons, &ours_triangles, nullptr);
                }
                return our_import(source.source, &ours_triangles);
            },
            [&] { return assimp_read(object, aiProcess_Triangulate, &their_faces); });
        const double goal = polygons >= 1000000 ? 0.7 : 0.9;
        if (!g_before.empty()) {
            before.erase(before.begin());  // the warm-up round's
            line("import into the engine, " + n + ", before", before, import.b);
            line("import into the engine, " + n + ", now", import.a, import.b, goal);
            line("import " + n + ": now / before", import.a, before);
            uint64_t ours_digest = 0;
            our_import(source.source, nullptr, &ours_digest);
            std::printf("  scene now and before: %s (digest %016llx, %016llx)\n",
                        ours_digest == before_digest ? "identical" : "DIFFERENT", (unsigned long long)ours_digest,
                        (unsigned long long)before_digest);
        } else {
            line("import into the engine, " + n + " (triangulated)", import.a, import.b, goal);
        }
        if (ours_triangles != their_faces)
            std::printf("  (unequal work: %lld triangles ours, %lld Assimp's)\n", (long long)ours_triangles,
                        (long long)their_faces);
    }
}

// ---------------------------------------------------------------- Pictures

std::vector<uint8_t> photo(int width, int height, int seed) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    uint32_t noise = uint32_t(seed) * 7919u + 1u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 28);
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            p[0] = uint8_t((x / 8 + seed * 40 + n) & 0xFF);
            p[1] = uint8_t((y / 8 + n) & 0xFF);
            p[2] = uint8_t(((x + y) / 16 + n) & 0xFF);
        }
    return rgb;
}

// The peer: libjpeg-turbo decoding straight into a fresh RGBA block, bottom row first,
// the layout the texture takes.
double libjpeg_rgba(const std::vector<uint8_t>& jpeg) {
    const double t0 = thread_ms();
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * 4;
    auto* block = static_cast<uint8_t*>(std::malloc(stride * cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = block + stride * (cinfo.output_height - 1 - cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::free(block);
    return thread_ms() - t0;
}

// The plain libjpeg-turbo loop the codec's own decode (RGB, top row first) matches.
double libjpeg_rgb(const std::vector<uint8_t>& jpeg) {
    const double t0 = thread_ms();
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * size_t(cinfo.output_components);
    auto* block = static_cast<uint8_t*>(std::malloc(stride * cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = block + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::free(block);
    return thread_ms() - t0;
}

// The importer's path before: the codec's picture as stored, converted to RGBA in a
// second block, then flipped.
double picture_before(const std::vector<uint8_t>& jpeg) {
    const double t0 = thread_ms();
    vexcode::MemoryInputStream in(jpeg.data(), int32_t(jpeg.size()));
    auto* bitmap = new vexcode::Bitmap();
    if (!vexcode::readBitmapWithCodec(*bitmap, in, vexcode::kCodecJpg)) std::exit(1);
    bitmap->convert(vexcode::RGBA32, 1);
    bitmap->flipVertical();
    delete bitmap;
    return thread_ms() - t0;
}

double picture_now(const std::vector<uint8_t>& jpeg) {
    const double t0 = thread_ms();
    vexcode::MemoryInputStream in(jpeg.data(), int32_t(jpeg.size()));
    vexcode::Bitmap* bitmap = vexcode::decodePicture(in, "p.jpg");
    if (!bitmap) std::exit(1);
    delete bitmap;
    return thread_ms() - t0;
}

double codec_rgb(const std::vector<uint8_t>& jpeg) {
    const double t0 = thread_ms();
    vexcode::MemoryInputStream in(jpeg.data(), int32_t(jpeg.size()));
    vexcode::Bitmap bitmap;
    if (!vexcode::readBitmapWithCodec(bitmap, in, vexcode::kCodecJpg)) std::exit(1);
    return thread_ms() - t0;
}

void picture_path() {
    heading("Pictures: the importer's decode to the texture's layout / libjpeg-turbo decoding to it");
    columns("Velkaram", "libjpeg");
    struct Size {
        int w, h, repeat;
    } sizes[] = {{256, 256, 40}, {1024, 768, 3}, {4096, 4096, 1}};
    for (const Size& s : sizes) {
        const std::vector<uint8_t> jpeg = pictures::encodeJpeg(s.w, s.h, 3, photo(s.w, s.h, 1), 90);
        const std::string n = std::to_string(s.w) + "x" + std::to_string(s.h);
        const int rounds = g_quick ? 3 : (s.w >= 4096 ? 7 : 15);
        auto repeat = [&](double (*f)(const std::vector<uint8_t>&)) {
            return [&, f] {
                double t = 0;
                for (int i = 0; i < s.repeat; ++i) t += f(jpeg);
                return t / s.repeat;
            };
        };
        Pair now = alternate(rounds, repeat(picture_now), repeat(libjpeg_rgba));
        Pair before = alternate(rounds, repeat(picture_before), repeat(libjpeg_rgba));
        line("importer path " + n + ", before", before.a, before.b);
        line("importer path " + n + ", now", now.a, now.b, 1.1);
        Pair codec = alternate(rounds, repeat(codec_rgb), repeat(libjpeg_rgb));
        line("codec as stored (RGB) " + n, codec.a, codec.b);
    }
}

// ---------------------------------------------------------------- Archive entries

void archive() {
    heading("Archive: an entry read through the archive / zlib's uncompress of the same stream");
    columns("Velkaram", "zlib");
    std::vector<uint8_t> payload(4 << 20);
    uint32_t noise = 7;
    for (size_t i = 0; i < payload.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        payload[i] = uint8_t((i / 64) % 7 == 0 ? noise >> 24 : (i * 31) >> 5);
    }
    std::vector<vexcode::ArchiveInput> inputs(1);
    inputs[0].name = "entry.bin";
    inputs[0].bytes.assign(payload.begin(), payload.end());
    vexcode::ArchiveOptions options;
    options.version = 1;  // the inflate alone: zlib checks no CRC-24 either
    std::vector<uint8_t> bytes;
    std::string error;
    if (!vexcode::build_archive(inputs, options, bytes, error)) std::exit(1);
    const fs::path file = fs::temp_directory_path() / ("vk_compare_" + std::to_string(::getpid()) + ".316");
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    vexcode::ArchiveC reader;
    if (!reader.open(file.c_str(), true, error)) std::exit(1);
    // zlib gets the same compressed stream from memory.
    std::vector<uint8_t> stream;
    {
        std::vector<uint8_t> packed(compressBound(uLong(payload.size())));
        uLongf n = uLongf(packed.size());
        compress2(packed.data(), &n, payload.data(), uLong(payload.size()), 9);
        stream.assign(packed.begin(), packed.begin() + long(n));
    }
    std::vector<uint8_t> out(payload.size());
    Pair p = alternate(
        g_quick ? 3 : 15,
        [&] {
            const double t0 = thread_ms();
            int32_t size = 0;
            uint8_t* block = reader.load("entry.bin", &size);
            vexcode::free_bytes(block);
            return thread_ms() - t0;
        },
        [&] {
            const double t0 = thread_ms();
            uLongf n = uLongf(out.size());
            uncompress(out.data(), &n, stream.data(), uLong(stream.size()));
            return thread_ms() - t0;
        });
    line("4 MiB entry (file read included on our side)", p.a, p.b);
    fs::remove(file);

    heading("archive pack: level 6 / level 9 (the default), same entries");
    columns("level 6", "level 9");
    std::vector<uint8_t> a6, a9;
    Pair levels = alternate(
        g_quick ? 3 : 7,
        [&] {
            vexcode::ArchiveOptions o;
            o.level = 6;
            const double t0 = thread_ms();
            vexcode::build_archive(inputs, o, a6, error);
            return thread_ms() - t0;
        },
        [&] {
            vexcode::ArchiveOptions o;
            o.level = 9;
            const double t0 = thread_ms();
            vexcode::build_archive(inputs, o, a9, error);
            return thread_ms() - t0;
        });
    line("pack time", levels.a, levels.b);
    std::printf("  %-46s %9zu B  %9zu B   %6.3f\n", "archive size", a6.size(), a9.size(),
                double(a6.size()) / double(a9.size()));
}

// ---------------------------------------------------------------- Zoom

// The zoom's decoder before: rows through a scan-line buffer into RGBA, the whole
// picture flipped after its last slice.
class ZoomBefore {
public:
    bool prepare(int32_t largest, int32_t width, int32_t height) {
        compressed_.resize(size_t(largest));
        width_ = width;
        height_ = height;
        row_.resize(size_t(width) * 3);
        output_.create(width, height, vexcode::RGBA32, 1);
        return true;
    }
    void reset() {
        jpeg_.close();
        state_ = 0;
        index_ = -1;
    }
    bool request(const char* name, int32_t index, vexcode::FileSourceC* source, int32_t steps, bool finish) {
        if (state_ == 2 && index_ == index) return true;
        const bool to_the_end = steps > 1 ? finish : true;
        if (state_ == 0 || index_ != index) {
            if (!start(name, index, source, std::max(steps - 1, 1))) return false;
            if (!to_the_end) return false;
        }
        if (!to_the_end) return step();
        while (state_ == 1) step();
        return state_ == 2;
    }

private:
    bool start(const char* name, int32_t index, vexcode::FileSourceC* source, int32_t steps) {
        jpeg_.close();
        const int32_t size = source->file_size(name);
        source->read_into(compressed_.data(), int32_t(compressed_.size()), name);
        if (setjmp(jpeg_.jump)) return false;
        jpeg_.open(compressed_.data(), size_t(size));
        jpeg_read_header(&jpeg_.cinfo, TRUE);
        jpeg_start_decompress(&jpeg_.cinfo);
        rows_ = ImageDecompressor::rows_for(height_, steps);
        state_ = 1;
        index_ = index;
        return true;
    }
    bool step() {
        if (state_ == 2) return true;
        if (setjmp(jpeg_.jump)) return false;
        const bool gray = jpeg_.cinfo.output_components == 1;
        for (int32_t n = 0; n < rows_ && jpeg_.cinfo.output_scanline < jpeg_.cinfo.output_height; ++n) {
            const int32_t y = int32_t(jpeg_.cinfo.output_scanline);
            JSAMPROW row = row_.data();
            jpeg_read_scanlines(&jpeg_.cinfo, &row, 1);
            uint8_t* out = output_.row(y);
            for (int32_t x = 0; x < width_; ++x, out += 4) {
                if (gray) {
                    out[0] = out[1] = out[2] = row_[size_t(x)];
                } else {
                    out[0] = row_[size_t(x) * 3];
                    out[1] = row_[size_t(x) * 3 + 1];
                    out[2] = row_[size_t(x) * 3 + 2];
                }
            }
        }
        if (jpeg_.cinfo.output_scanline < jpeg_.cinfo.output_height) return false;
        jpeg_.close();
        output_.flipVertical();
        state_ = 2;
        return true;
    }

    vexcode::JpegMemoryDecoder jpeg_;
    std::vector<uint8_t> compressed_, row_;
    vexcode::Bitmap output_;
    int32_t width_ = 0, height_ = 0, rows_ = 1, index_ = -1;
    int state_ = 0;
};

void zoom() {
    heading("Zoom: decoding per frame while zooming smoothly, 1024x768 pictures (budget = whole decode / (G - 1))");
    std::printf("  %-46s %12s %12s %12s  %s\n", "", "budget", "mean/budget", "worst/budget", "");
    vexcode::FileSourceC source;
    source.set_mode(vexcode::FileSourceC::kCacheOnly);
    std::vector<std::string> names;
    int32_t largest = 0;
    for (int i = 0; i < 4; ++i) {
        const std::vector<uint8_t> jpeg = pictures::encodeJpeg(1024, 768, 3, photo(1024, 768, i), 90);
        names.push_back("pic" + std::to_string(i) + ".jpg");
        source.add_to_cache(names.back().c_str(), jpeg.data(), int32_t(jpeg.size()));
        largest = std::max(largest, int32_t(jpeg.size()));
    }
    for (int segments : {4, 12, 25}) {
        const int cycles = g_quick ? 3 : 25;
        ImageDecompressor now;
        now.prepare(largest, 1024, 768, nullptr);
        ZoomBefore before;
        before.prepare(largest, 1024, 768);
        // Alternated per measurement: before, now, before, now, ...
        std::vector<zoom_slices::Costs> b, n;
        for (int r = 0; r < (g_quick ? 1 : 5); ++r) {
            b.push_back(zoom_slices::measure(before, source, names, segments, cycles));
            n.push_back(zoom_slices::measure(now, source, names, segments, cycles));
        }
        auto report = [&](const char* what, const std::vector<zoom_slices::Costs>& c, bool goal) {
            std::vector<double> budget, mean, worst;
            for (const auto& x : c) {
                budget.push_back(x.budget_ms);
                mean.push_back(x.mean_ms / x.budget_ms);
                worst.push_back(x.worst_ms / x.budget_ms);
            }
            const double w = median(worst);
            std::printf("  %-46s %9.2f ms %12.2f %12.2f  [%4.2f-%4.2f]", (std::string("Segments ") +
                        std::to_string(segments) + ", " + what).c_str(), median(budget), median(mean), w,
                        percentile(worst, 0.0), percentile(worst, 1.0));
            if (goal) std::printf("  goal worst <= 1.10: %s", w <= 1.1 ? "met" : "NOT met");
            std::printf("\n");
        };
        report("before", b, false);
        report("now", n, true);
    }
}

// ---------------------------------------------------------------- Frames of the demo

// The PNG writer before: the frame as read (rows the other way round) copied into file
// order, then libpng at zlib's default level with the Paeth filter on every row.
bool png_before(const char* path, int width, int height, const uint8_t* bottom_up, std::vector<uint8_t>& flipped) {
    const size_t stride = size_t(width) * 3;
    flipped.resize(stride * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(&flipped[size_t(height - 1 - y) * stride], bottom_up + size_t(y) * stride, stride);
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_PAETH);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, &flipped[size_t(y) * stride]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

struct Frame {
    int32_t time = 0;
    double cpu_ms = 0;  // drawing it and reading it back
    std::vector<uint8_t> rows;  // as the frame sink has them, top row first
};

// The glow effects of the scene, for making them draw nothing (a box of no size).
std::vector<GlowEffectC*> glows(DemoSceneC* scene) {
    std::vector<GlowEffectC*> found;
    for (int l = 0; scene && l < scene->layer_count(); ++l) {
        DemoLayerC* layer = scene->layer_at(l);
        for (int e = 0; layer && e < layer->effect_count(); ++e)
            if (auto* g = dynamic_cast<GlowEffectC*>(layer->effect_at(e))) found.push_back(g);
    }
    return found;
}

class DemoFrames {
public:
    DemoFrames(const std::string& folder) : folder_(folder) {}

    bool open() {
        std::string error;
        if (!platform::open_video(&error)) return false;
        fs::current_path(folder_);
        player::register_builtin_classes(demo_.factory());
        demo_.load_plugins("plugins");
        return true;
    }

    // Renders `count` frames `step` ticks apart from `from`; glow as `mode`: 0 none,
    // 1 per tap over the whole rectangle (before), 2 one pass over the lit parts (now).
    // A run releases its document at the end: each render loads it anew.
    std::vector<Frame> render(int32_t from, int32_t fps, int32_t count, int mode) {
        demo_.init(nullptr, false);
        if (demo_.load_document_file("demo.dmo") != 0) {
            std::fprintf(stderr, "bench_compare: cannot load demo.dmo\n");
            std::exit(1);
        }
        for (GlowEffectC* e : glows(demo_.scene()))
            if (mode == 0) static_cast<Vector2ParamC*>(e->group_at(0)->param_at(2))->set_value(0, Vec2C{0, 0});
        GlowEffectC::set_composite(mode == 1 ? GlowEffectC::Composite::kPerTapWholeRectangle
                                             : GlowEffectC::Composite::kOnePass);
        player::RenderOptions options;
        options.fps = fps;
        options.from = from;
        options.frames = count;
        std::vector<Frame> frames;
        player::FrameRecorder recorder(demo_, options);
        double last = 0;
        recorder.set_frame_sink([&](const uint8_t* rgb, int32_t width, int32_t height, std::string&) {
            const double now = process_ms();
            Frame f;
            f.cpu_ms = now - last;
            f.rows.assign(rgb, rgb + size_t(width) * size_t(height) * 3);
            width_ = width;
            height_ = height;
            frames.push_back(std::move(f));
            last = process_ms();  // the copy above is ours, not the render's
            return true;
        });
        last = process_ms();
        if (recorder.record() < 0) {
            std::fprintf(stderr, "bench_compare: the render failed: %s\n", recorder.error().c_str());
            std::exit(1);
        }
        GlowEffectC::set_composite(GlowEffectC::Composite::kOnePass);
        return frames;
    }

    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::string folder_;
    DemoPlayerC demo_;
    int width_ = 0, height_ = 0;
};

// The glow's share of each frame of the sample demo: the frame with it less the same
// frame without it, over `count` frames a second apart, after a warm-up.
std::vector<double> glow_shares(DemoFrames& demo, int32_t count) {
    demo.render(0, 1, 2, 2);  // warm-up: textures made, programs compiled
    std::vector<Frame> without = demo.render(0, 1, count, 0);
    std::vector<Frame> with = demo.render(0, 1, count, 2);
    std::vector<double> shares;
    for (size_t i = 1; i < without.size() && i < with.size(); ++i) shares.push_back(with[i].cpu_ms - without[i].cpu_ms);
    return shares;
}

// --glow-once: the median glow share of a frame in ms, for the comparison to run in
// this tree and an earlier one.
int glow_once(const char* folder) {
    DemoFrames demo(folder);
    if (!demo.open() || !fs::exists("demo.dmo")) return 1;
    std::vector<double> shares;
    for (int r = 0; r < 2; ++r)
        for (double s : glow_shares(demo, 20)) shares.push_back(s);
    std::printf("%.3f\n", median(shares));
    return 0;
}

void glow_against_anchor(const std::string& folder) {
    if (g_before.empty()) std::printf("  (no --before: \"before\" is ours again)\n");
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string other = g_before.empty() ? self : g_before;
    std::vector<double> now, before, pass;
    const int rounds = g_quick ? 1 : 3;
    std::string out;
    for (int r = 0; r < rounds; ++r) {
        run_measured(folder, {self, "--glow-once", folder}, &out);
        now.push_back(std::atof(out.c_str()));
        run_measured(folder, {beside_me("bench_gl_anchor"), "--tap-pass", "30"}, &out);
        pass.push_back(std::atof(out.c_str()));
        run_measured(folder, {other, "--glow-once", folder}, &out);
        before.push_back(std::atof(out.c_str()));
    }
    columns("glow", "25-tap pass");
    line("the glow's share of a frame, now", now, pass, 0.5);
    line("the glow's share of a frame, before", before, pass);
    columns("now", "before");
    line("the glow's share of a frame", now, before);
}

void frames(const std::string& folder) {
    DemoFrames demo(folder);
    if (!demo.open() || !fs::exists("demo.dmo")) {
        std::fprintf(stderr, "bench_compare: cannot load the sample demo in \"%s\" (build it: make demo)\n",
                     folder.c_str());
        std::exit(1);
    }
    // A frame a second over the first 40 seconds: the zoom, the rings, the bar and the
    // LightWave scene, all under the glow.
    const int32_t count = g_quick ? 10 : 40;
    const int32_t fps = 1;
    if (wanted("glow")) {
        heading("Glow: CPU per frame of the sample demo with the glow / the same frame without it");
        columns("with glow", "without");
        std::vector<double> none, per_tap, one_pass;
        const int rounds = g_quick ? 1 : 3;
        demo.render(0, fps, 2, 2);  // warm-up: textures made, programs compiled
        std::vector<double> first_none, first_tap, first_one;
        for (int r = 0; r < rounds; ++r) {
            for (int mode : {0, 1, 2}) {
                std::vector<Frame> f = demo.render(0, fps, count, mode);
                // The first frame carries the run's set-up; it is reported on its own.
                for (size_t i = 1; i < f.size(); ++i)
                    (mode == 0 ? none : mode == 1 ? per_tap : one_pass).push_back(f[i].cpu_ms);
            }
        }
        line("per tap, whole rectangle (before)", per_tap, none);
        line("one pass, lit parts (now)", one_pass, none, 1.5);
        line("now / before", one_pass, per_tap);

        // The glow's own share of a frame (with it less the same frame without it), ours
        // and the earlier tree's, against one plain full-window 25-tap pass of the anchor
        // program; each a process of its own, alternately.
        glow_against_anchor(folder);
    }
    if (wanted("png")) {
        heading("Rendering to PNG: the writer's share of a render's CPU (frames as above)");
        std::vector<Frame> f = demo.render(0, fps, count, 2);
        const fs::path dir = fs::temp_directory_path() / ("vk_compare_png_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string path = (dir / "frame.png").string();
        std::vector<uint8_t> scratch;
        auto share = [&](size_t from, size_t to, const char* what) {
            std::vector<double> before, now;
            double frames_ms = 0, before_ms = 0, now_ms = 0;
            uintmax_t before_bytes = 0, now_bytes = 0;
            for (size_t i = from; i < to; ++i) frames_ms += f[i].cpu_ms;
            const int rounds = g_quick ? 1 : 3;
            for (int r = 0; r < rounds; ++r)
                for (size_t i = from; i < to; ++i) {
                    double t0 = process_ms();
                    png_before(path.c_str(), demo.width(), demo.height(), f[i].rows.data(), scratch);
                    before_ms += process_ms() - t0;
                    before_bytes += fs::file_size(path);
                    const size_t stride = size_t(demo.width()) * 3;
                    std::string error;
                    t0 = process_ms();
                    player::write_png_rgb(path.c_str(), demo.width(), demo.height(),
                                          f[i].rows.data() + stride * size_t(demo.height() - 1),
                                          -ptrdiff_t(stride), error);
                    now_ms += process_ms() - t0;
                    now_bytes += fs::file_size(path);
                }
            before_ms /= rounds;
            now_ms /= rounds;
            std::printf("  %-30s frames %7.1f ms; PNG before %7.1f ms (%4.1f %%), now %7.1f ms (%4.1f %%)%s; "
                        "bytes now / before %.3f\n",
                        what, frames_ms, before_ms, 100 * before_ms / (frames_ms + before_ms), now_ms,
                        100 * now_ms / (frames_ms + now_ms),
                        std::string(what).find("whole") != std::string::npos
                            ? (now_ms / (frames_ms + now_ms) <= 0.10 ? "  goal <= 10 %: met" : "  goal <= 10 %: NOT met")
                            : "",
                        double(now_bytes) / double(before_bytes));
        };
        size_t zoom_end = 0;
        while (zoom_end < f.size() && zoom_end < 8) ++zoom_end;  // 0 to 8 s: the zoom
        share(1, f.size(), "whole render (frames 2 on)");
        share(1, zoom_end, "zoom section (0-8 s)");
        fs::remove_all(dir);
    }
}

// ---------------------------------------------------------------- Descriptions

bool same_bytes(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec)) return false;
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    std::vector<char> x(1 << 16), y(1 << 16);
    while (same) {
        const size_t na = std::fread(x.data(), 1, x.size(), fa), nb = std::fread(y.data(), 1, y.size(), fb);
        if (na != nb || std::memcmp(x.data(), y.data(), na) != 0) same = false;
        if (na == 0) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

// `velkaram build` of the big-document shape at 100,000 items (46.5 MB of JSON), ours
// and the earlier tool's alternately, each a process of its own.
void description(const std::string& tool) {
    const int count = g_quick ? 20000 : 100000;
    heading(("Description: velkaram build of " + std::to_string(count) +
             " items: CPU and peak memory of the process, now / before").c_str());
    const fs::path dir = fs::temp_directory_path() / ("vk_compare_description_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const auto& [name, bytes] : scale::make("big-document", count)) {
        FILE* f = std::fopen((dir / name).c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            std::fprintf(stderr, "bench_compare: cannot write the description\n");
            std::exit(1);
        }
        std::fclose(f);
        std::printf("  %s: %.1f MB\n", name.c_str(), double(bytes.size()) / 1e6);
    }
    const std::string before_tool = g_before_tool.empty() ? tool : g_before_tool;
    if (g_before_tool.empty()) std::printf("  (no --before-tool: \"before\" is ours again)\n");
    std::vector<double> now_cpu, before_cpu, now_peak, before_peak;
    const int rounds = g_quick ? 1 : 3;
    for (int r = 0; r < rounds; ++r) {
        ChildCost n = run_measured(dir.string(), {tool, "build", "big.json", "-o", "now.dmo"});
        ChildCost b = run_measured(dir.string(), {before_tool, "build", "big.json", "-o", "before.dmo"});
        now_cpu.push_back(n.cpu_ms);
        before_cpu.push_back(b.cpu_ms);
        now_peak.push_back(n.peak_mb);
        before_peak.push_back(b.peak_mb);
    }
    columns("now", "before");
    line("build: CPU", now_cpu, before_cpu);
    line("build: peak memory (MB, not ms)", now_peak, before_peak);
    if (count == 100000) {
        goal_line("build: CPU now", median(now_cpu), "ms", 2000);
        goal_line("build: peak memory now", median(now_peak), "MB", 400);
    }
    std::printf("  documents now and before byte for byte equal: %s\n",
                same_bytes(dir / "now.dmo", dir / "before.dmo") ? "yes" : "NO");
    fs::remove_all(dir);
}

// The preview's rebuild of the sample description, as on every save: read, what it
// names, the build and the load of the built document. After two warm-ups (pictures
// decoded, the decode cache filled), the median CPU of the process (any helper threads
// included; nothing else runs) over 15 rebuilds,
// printed in ms. Run as a child of the comparison, ours and the earlier tree's.
int rebuild_once(const char* folder) {
    fs::current_path(folder);
    DemoPlayerC demo;
    player::register_builtin_classes(demo.factory());
    demo.load_plugins("plugins");
    register_scene_classes(demo.factory());  // as the player's start does
    velkaram::BuildCache cache;
    velkaram::Builder builder(demo.factory(), "halcyrne.json");
    std::vector<double> costs;
    for (int i = -2; i < 15; ++i) {
        velkaram::BuiltVersion version;
        const double t0 = process_ms();
        builder.build(version);
        const double spent = process_ms() - t0;
        if (!version.ok) {
            std::fprintf(stderr, "bench_compare: the sample description does not build: %s\n",
                         version.error_line().c_str());
            return 1;
        }
        if (i >= 0) costs.push_back(spent);
    }
    std::printf("%.3f\n", median(costs));
    return 0;
}

void rebuild(const std::string& folder) {
    heading("Preview: a rebuild of the sample description on a save (CPU), now / before");
    if (g_before.empty()) std::printf("  (no --before: \"before\" is ours again)\n");
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string other = g_before.empty() ? self : g_before;
    std::vector<double> now, before;
    const int rounds = g_quick ? 1 : 3;
    std::string out;
    for (int r = 0; r < rounds; ++r) {
        run_measured(folder, {self, "--rebuild-once", folder}, &out);
        now.push_back(std::atof(out.c_str()));
        run_measured(folder, {other, "--rebuild-once", folder}, &out);
        before.push_back(std::atof(out.c_str()));
    }
    columns("now", "before");
    line("rebuild of halcyrne.json", now, before);
    goal_line("rebuild now", median(now), "ms", 25);
}

// ---------------------------------------------------------------- Start-up

double run_child(const std::string& folder, const std::vector<std::string>& args) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    getrusage(RUSAGE_CHILDREN, &after);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_compare: \"%s %s\" failed\n", args[0].c_str(), args[1].c_str());
        std::exit(1);
    }
    auto ms = [](const rusage& r) {
        return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
               double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
    };
    return ms(after) - ms(before);
}

void startup(const std::string& folder, const std::string& tool) {
    heading("Start-up: velkaram render DOC --frames 1 / velkaram inspect DOC (CPU of the processes)");
    columns("render", "inspect");
    const std::string out = (fs::temp_directory_path() / ("vk_compare_frames_" + std::to_string(::getpid()))).string();
    const int rounds = g_quick ? 3 : 9;
    const std::vector<std::string> inspect = {tool, "inspect", "demo.dmo"};
    const std::vector<std::string> render = {tool, "render", "demo.dmo", "--out", out, "--fps", "30", "--frames", "1",
                                             "--replace"};
    std::vector<std::string> probed = render;
    probed.insert(probed.end(), {"--size", "640x480"});
    Pair now = alternate(rounds, [&] { return run_child(folder, render); }, [&] { return run_child(folder, inspect); });
    line("render --frames 1 (now)", now.a, now.b, 4.0);
    // An explicit --size is checked before the document loads, with a window of its own:
    // what every render did before.
    Pair probe =
        alternate(rounds, [&] { return run_child(folder, probed); }, [&] { return run_child(folder, inspect); });
    line("render --frames 1 --size (a probe window)", probe.a, probe.b);

    // Against the floor: a minimal GL program showing one textured quad, read back.
    const std::string anchor = beside_me("bench_gl_anchor");
    const std::vector<std::string> before_render = {g_before_tool.empty() ? tool : g_before_tool, "render",
                                                    "demo.dmo", "--out", out, "--fps", "30", "--frames", "1",
                                                    "--replace"};
    if (g_before_tool.empty()) std::printf("  (no --before-tool: \"before\" is ours again)\n");
    std::vector<double> now_ms, before_ms, anchor_ms;
    for (int r = 0; r < rounds; ++r) {
        now_ms.push_back(run_measured(folder, render).cpu_ms);
        anchor_ms.push_back(run_measured(folder, {anchor}).cpu_ms);
        before_ms.push_back(run_measured(folder, before_render).cpu_ms);
    }
    columns("render", "minimal GL");
    line("render --frames 1, now", now_ms, anchor_ms, 1.25);
    line("render --frames 1, before", before_ms, anchor_ms);
    columns("now", "before");
    line("render --frames 1", now_ms, before_ms);
    fs::remove_all(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf(
                "Usage: bench_compare [--quick] [--only NAME]... [--before PROGRAM] [--before-tool VELKARAM]\n"
                "                     DEMO_FOLDER VELKARAM\n"
                "       bench_compare --import-once POLYGONS\n"
                "       bench_compare --rebuild-once DEMO_FOLDER | --glow-once DEMO_FOLDER\n\n"
                "Times Velkaram against Assimp, libjpeg-turbo and zlib, and its changed paths against\n"
                "their earlier forms, alternately in one run; prints medians and the spread of the\n"
                "per-round ratios. NAME: lightwave, pictures, archive, zoom, description, rebuild, glow,\n"
                "png, startup.\n"
                "DEMO_FOLDER holds the built sample demo (demo.dmo, plugins/); VELKARAM is the tool.\n"
                "Needs a display for glow, png and startup.\n"
                "--before PROGRAM: this program built from an earlier tree; its LightWave import\n"
                "runs in the same rounds (as a child, and ours then as a child too) and is printed\n"
                "as \"before\" beside ours; so are its preview rebuild of the sample description\n"
                "(--rebuild-once) and its glow's share of a frame (--glow-once), each printing a\n"
                "median in ms.\n"
                "--before-tool VELKARAM: the tool built from the earlier tree; its build of a\n"
                "100,000-item description and its start-up are timed beside ours.\n"
                "--import-once POLYGONS: imports a grid of that many polygons once after a warm-up\n"
                "and prints the CPU time in ms, the triangles made and a digest of the scene (what\n"
                "--before runs; the two digests must be equal).\n");
            return 0;
        }
        if (a == "--quick") {
            g_quick = true;
        } else if (a == "--only" && i + 1 < argc) {
            g_only.push_back(argv[++i]);
        } else if (a == "--before" && i + 1 < argc) {
            g_before = fs::absolute(argv[++i]).string();
            if (::access(g_before.c_str(), X_OK) != 0) {
                std::fprintf(stderr, "bench_compare: --before: \"%s\" is not a program\nTry 'bench_compare --help'.\n",
                             g_before.c_str());
                return 2;
            }
        } else if (a == "--before-tool" && i + 1 < argc) {
            g_before_tool = fs::absolute(argv[++i]).string();
            if (::access(g_before_tool.c_str(), X_OK) != 0) {
                std::fprintf(stderr,
                             "bench_compare: --before-tool: \"%s\" is not a program\nTry 'bench_compare --help'.\n",
                             g_before_tool.c_str());
                return 2;
            }
        } else if (a == "--import-once" && i + 1 < argc) {
            return import_once(argv[i + 1]);
        } else if (a == "--rebuild-once" && i + 1 < argc) {
            return rebuild_once(argv[i + 1]);
        } else if (a == "--glow-once" && i + 1 < argc) {
            return glow_once(argv[i + 1]);
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "bench_compare: unknown option \"%s\"\nTry 'bench_compare --help'.\n", a.c_str());
            return 2;
        } else {
            args.push_back(a);
        }
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "bench_compare: needs DEMO_FOLDER and VELKARAM\nTry 'bench_compare --help'.\n");
        return 2;
    }
    const std::string folder = fs::absolute(args[0]).string(), tool = fs::absolute(args[1]).string();
    std::printf("Velkaram against its peers and its earlier paths: medians of CPU time, ratio of the medians,\n"
                "[25th-75th percentile of the per-round ratios]\n");
    if (wanted("lightwave")) lightwave();
    if (wanted("pictures")) picture_path();
    if (wanted("archive")) archive();
    if (wanted("zoom")) zoom();
    if (wanted("description")) description(tool);
    if (wanted("rebuild")) rebuild(folder);
    if (wanted("startup")) startup(folder, tool);
    if (wanted("glow") || wanted("png")) frames(folder);
    return 0;
}
