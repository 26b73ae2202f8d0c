// The time from a save to the first frame of the new version in `velkaram preview`,
// on the sample demo: its assets are written into a scratch folder, the preview plays
// its description with --status, and the bench saves changes the way an editor does
// (a new file renamed over the old one), each time waiting for the "reloaded" line.
// Two kinds of change, ROUNDS of each:
//   parameter  one number of the description (the scene's background colour)
//   picture    one picture the description imports (pics/title.png, swapped with
//              another picture of the demo and back)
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
//   bench_preview [ROUNDS]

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
    explicit Preview(const fs::path& source) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            setenv("SDL_AUDIODRIVER", "dummy", 0);
            execl(VELKARAM_TOOL, VELKARAM_TOOL, "preview", source.c_str(), "--status", static_cast<char*>(nullptr));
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
    std::vector<double> save_to_frame, build, swap, wait, frame;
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
        // Let the burst settle so that the next save is a change of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return true;
}

void print(const char* what, const Figures& f) {
    std::printf("%-10s %6zu  %8.1f %8.1f   %8.1f %8.1f %8.1f %8.1f\n", what, f.save_to_frame.size(),
                median(f.save_to_frame), worst(f.save_to_frame), median(f.build), median(f.wait), median(f.swap),
                median(f.frame));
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
    fs::copy_file(std::string(VK_PLUGIN_DIR) + "/example/example.so", work / "plugins/example.so");
    fs::copy_file(VK_SAMPLE_MUSIC, work / "music/halcyrne.ogg");

    const fs::path description = work / "halcyrne.json";
    const std::string text = read_all(description);
    // The scene's own background: the last "background" of the description.
    const size_t at = text.rfind("\"background\": [");
    const size_t number = text.find_first_of("0123456789", at);
    const size_t number_end = text.find(',', number);
    std::vector<std::string> texts{text, text};
    texts[1].replace(number, number_end - number, "0.5");
    const fs::path picture = work / "pics/title.png";
    const std::vector<std::string> pictures{read_all(picture), read_all(work / "pics/mask.png")};

    int result = 0;
    {
        Preview preview(description);
        if (preview.next("started").is_null()) {
            std::fprintf(stderr, "bench_preview: the preview did not start\n");
            result = 1;
        } else {
            Figures parameter, image;
            std::printf("save to the new version's first frame, ms (%d rounds each)\n", rounds);
            std::printf("%-10s %6s  %8s %8s   %8s %8s %8s %8s\n", "change", "saves", "median", "worst", "build",
                        "wait", "swap", "frame");
            if (measure(preview, description, texts, rounds, parameter)) print("parameter", parameter);
            if (measure(preview, picture, pictures, rounds, image)) print("picture", image);
            if (parameter.save_to_frame.empty() || image.save_to_frame.empty()) result = 1;
        }
    }
    fs::remove_all(work);
    return result;
}
