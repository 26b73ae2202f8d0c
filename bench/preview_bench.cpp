// The time from a save to the first frame of the new version in `velkaram preview`,
// on the sample demo: its assets are written into a scratch folder, the preview plays
// its description with --status, and the bench saves changes the way an editor does
// (a new file renamed over the old one), each time waiting for the "reloaded" line.
// Two kinds of change, ROUNDS of each:
//   parameter  one number of the description (the scene's background colour)
//   picture    one picture the description imports (pics/title.png, swapped with
//              another picture of the demo and back)
// on two demos:
//   sample     the sample demo as it is
//   large      the sample demo with a 4096 x 4096 JPEG as its title picture (the
//              picture change swaps it with another of that size) and a grid of
//              250,000 quads in place of one object of its LightWave scene
// Each TOOL given (default: the one built beside this bench) plays every demo in turn,
// so that two builds of the tool are compared side by side in one run (with several
// tools, each plays half of the rounds, twice in turn). The "decoded" column is how
// many pictures each reload decoded.
// For each it prints the median and worst save-to-frame time as this process sees it
// (the save until the status line has arrived) and the preview's own figures: build
// (reading, building and loading the new version in its worker), wait (the built
// version waiting for the frame in progress to end), swap (the swap between two frames
// with the new version's initialisation) and frame (drawing the first frame of the new
// version). Save to frame is about 60 ms (the quiet time that ends a save's burst of
// events) + build + wait + swap + frame.
//
// Needs a display (run it under xvfb-run) and uses SDL's dummy audio driver.
//
//   bench_preview [ROUNDS] [TOOL...]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers/LwoWriter.h"
#include "image/PictureEncoders.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void save(const fs::path& path, const std::string& bytes) {
    const fs::path temp = path.string() + ".new";
    std::ofstream(temp, std::ios::binary | std::ios::trunc) << bytes;
    fs::rename(temp, path);
}

class Preview {
public:
    Preview(const std::string& tool, const fs::path& source) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            setenv("SDL_AUDIODRIVER", "dummy", 0);
            execl(tool.c_str(), tool.c_str(), "preview", source.c_str(), "--status", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        fd_ = out[0];
    }
    ~Preview() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    // The next line of the event (or "error"), null after two minutes.
    json next(const std::string& event) {
        const auto until = Clock::now() + std::chrono::minutes(2);
        for (;;) {
            for (size_t cut; (cut = buffer_.find('\n')) != std::string::npos;) {
                json line = json::parse(buffer_.substr(0, cut), nullptr, false);
                buffer_.erase(0, cut + 1);
                if (line.is_object() && (line["event"] == event || line["event"] == "error")) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, int(left)) <= 0) return nullptr;
            char chunk[4096];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n <= 0) return nullptr;
            buffer_.append(chunk, size_t(n));
        }
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
};

struct Figures {
    std::vector<double> save_to_frame, build, swap, wait, frame, decoded;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

// Saves each of `versions` in turn, `rounds` times in all.
bool measure(Preview& preview, const fs::path& file, const std::vector<std::string>& versions, int rounds, Figures& f) {
    for (int i = 0; i < rounds; ++i) {
        const auto saved = Clock::now();
        save(file, versions[size_t(i + 1) % versions.size()]);
        const json line = preview.next("reloaded");
        const auto seen = Clock::now();
        if (line.is_null() || line["event"] != "reloaded") {
            std::fprintf(stderr, "bench_preview: no reload: %s\n", line.dump().c_str());
            return false;
        }
        f.save_to_frame.push_back(std::chrono::duration<double, std::milli>(seen - saved).count());
        f.build.push_back(line["build_ms"]);
        f.swap.push_back(line["swap_ms"]);
        f.wait.push_back(line.value("wait_ms", 0.0));
        f.frame.push_back(line.value("first_frame_ms", 0.0));
        f.decoded.push_back(line.value("decoded", -1.0));
        // Let the burst settle so that the next save is a change of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return true;
}

void print(const std::string& what, const Figures& f) {
    std::printf("%-24s %6zu  %8.1f %8.1f   %8.1f %8.1f %8.1f %8.1f %8.0f\n", what.c_str(), f.save_to_frame.size(),
                median(f.save_to_frame), worst(f.save_to_frame), median(f.build), median(f.wait), median(f.swap),
                median(f.frame), median(f.decoded));
}

// A 4096 x 4096 picture with detail everywhere, so that the JPEG is of a realistic size.
std::string bigJpeg(int seed) {
    const int side = 4096;
    pictures::Bytes rgb(size_t(side) * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t* p = &rgb[(size_t(y) * side + size_t(x)) * 3];
            p[0] = uint8_t((x ^ y) + seed);
            p[1] = uint8_t((x * 3 + y * seed) >> 4);
            p[2] = uint8_t(((x * y) >> 8) + seed * 40);
        }
    const pictures::Bytes jpeg = pictures::encodeJpeg(side, side, 3, rgb, 90);
    return std::string(jpeg.begin(), jpeg.end());
}

// An object of 500 x 500 quads.
std::string bigObject() {
    constexpr int kSide = 500;
    testing_helpers::LwoModel m;
    for (int y = 0; y <= kSide; ++y)
        for (int x = 0; x <= kSide; ++x)
            m.points.push_back({float(x) / kSide, float(y) / kSide, 0.02f * float((x * 7 + y * 3) % 5)});
    m.surfaces[0].name = "Grid";
    m.surfaces[0].smoothing_degrees = 60.0f;
    m.polygons.reserve(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const uint32_t a = uint32_t(y * (kSide + 1) + x);
            m.add_polygon({a + uint32_t(kSide) + 1, a + uint32_t(kSide) + 2, a + 1, a}, 0);
        }
    return m.bytes();
}

struct Demo {
    std::string name;
    fs::path description;
    std::vector<std::string> texts;  // the description and its changed version
    fs::path picture;
    std::vector<std::string> pictures;
};

// Plays `demo` with `tool` and measures both kinds of change into `parameter` and
// `image`; false when it failed.
bool run(const std::string& tool, const std::string& label, Demo& demo, int rounds, Figures& parameter,
         Figures& image) {
    save(demo.description, demo.texts[0]);
    save(demo.picture, demo.pictures[0]);
    Preview preview(tool, demo.description);
    if (preview.next("started").is_null()) {
        std::fprintf(stderr, "bench_preview: %s: the preview did not start\n", label.c_str());
        return false;
    }
    return measure(preview, demo.description, demo.texts, rounds, parameter) &&
           measure(preview, demo.picture, demo.pictures, rounds, image);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_preview: needs a display (run it under xvfb-run)\n");
        return 1;
    }
    char scratch_template[] = "/tmp/bench_preview_XXXXXX";
    if (!mkdtemp(scratch_template)) return 1;
    const fs::path work(scratch_template);
    const std::string assets = std::string(VK_DEMO_ASSETS) + " '" + work.string() + "' >/dev/null";
    if (std::system(assets.c_str()) != 0) {
        std::fprintf(stderr, "bench_preview: cannot write the sample demo's assets\n");
        return 1;
    }
    fs::copy_file(VK_SAMPLE_DESCRIPTION, work / "halcyrne.json");
    fs::create_directories(work / "plugins");
    fs::create_directories(work / "music");
    // Every plugin the sample demo uses: the example's "Box effect", the picture plugin's
    // "Picture", the shader plugin's "Shader".
    for (const char* plugin : {"example", "picture", "shader"})
        fs::copy_file(std::string(VK_PLUGIN_DIR) + "/" + plugin + "/" + plugin + ".so",
                      work / "plugins" / (std::string(plugin) + ".so"));
    fs::copy_file(VK_SAMPLE_MUSIC, work / "music/halcyrne.ogg");

    std::vector<std::string> tools;
    for (int i = 2; i < argc; ++i) tools.emplace_back(argv[i]);
    if (tools.empty()) tools.emplace_back(VELKARAM_TOOL);

    const fs::path description = work / "halcyrne.json";
    const std::string text = read_all(description);
    // The scene's own background: the last "background" of the description.
    const size_t at = text.rfind("\"background\": [");
    const size_t number = text.find_first_of("0123456789", at);
    const size_t number_end = text.find(',', number);
    std::vector<std::string> texts{text, text};
    texts[1].replace(number, number_end - number, "0.5");
    Demo sample{"sample", description, texts, work / "pics/title.png",
                {read_all(work / "pics/title.png"), read_all(work / "pics/mask.png")}};

    // The large demo lives beside the sample in the same folder, under its own names.
    std::vector<std::string> large_texts = texts;
    for (std::string& t : large_texts) {
        const size_t title = t.find("\"pics/title.png\"");
        t.replace(title, 16, "\"pics/big.jpg\"");
        const size_t bar = t.find("\"lightwave/sample.lws\"");
        t.replace(bar, 23, "\"lightwave/large.lws\"");
    }
    std::string scene = read_all(work / "lightwave/sample.lws");
    const size_t object = scene.find("lightwave/bar.lwo");
    scene.replace(object, 17, "lightwave/big.lwo");
    save(work / "lightwave/large.lws", scene);
    save(work / "lightwave/big.lwo", bigObject());
    Demo large{"large", work / "large.json", large_texts, work / "pics/big.jpg", {bigJpeg(1), bigJpeg(2)}};

    int result = 0;
    std::printf("save to the new version's first frame, ms (%d rounds each; medians but worst)\n", rounds);
    std::printf("%-24s %6s  %8s %8s   %8s %8s %8s %8s %8s\n", "tool demo change", "saves", "median", "worst",
                "build", "wait", "swap", "frame", "decoded");
    // The tools take turns, twice each, so that a busy spell of the machine does not
    // fall on one of them alone.
    const int passes = tools.size() > 1 ? 2 : 1;
    for (Demo* demo : {&sample, &large}) {
        std::vector<Figures> parameter(tools.size()), image(tools.size());
        for (int pass = 0; pass < passes; ++pass)
            for (size_t t = 0; t < tools.size(); ++t) {
                const int share = rounds / passes + (pass < rounds % passes ? 1 : 0);
                if (share > 0 && !run(tools[t], demo->name, *demo, share, parameter[t], image[t])) result = 1;
            }
        for (size_t t = 0; t < tools.size(); ++t) {
            const std::string label = (tools.size() > 1 ? std::to_string(t + 1) + " " : std::string()) + demo->name;
            print(label + " parameter", parameter[t]);
            print(label + " picture", image[t]);
        }
    }
    if (tools.size() > 1)
        for (size_t t = 0; t < tools.size(); ++t) std::printf("tool %zu: %s\n", t + 1, tools[t].c_str());
    fs::remove_all(work);
    return result;
}
