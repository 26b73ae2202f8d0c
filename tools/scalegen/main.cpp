// vk_scalegen: writes the scale shapes to disk, to try the player and the tool on them
// by hand (the scale test and benchmark make them in memory).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "scalegen/ScaleShapes.h"
#include "support/OutputFile.h"

namespace {

const char kUsage[] =
    "Usage: vk_scalegen SHAPE SIZE -o FOLDER [--count N]\n"
    "       vk_scalegen --list\n"
    "\n"
    "Writes a valid but big input of SHAPE into FOLDER (made when missing): the shape's\n"
    "unit count of items times SIZE (1, 10, 100, ...), or exactly N items with --count.\n"
    "Existing files of the same names are replaced.\n"
    "\n"
    "Options:\n"
    "  -o FOLDER    where to write the files\n"
    "  --count N    the number of items, instead of SIZE times the unit\n"
    "  --list       the shapes, their units and what they hold\n"
    "  -h, --help   this text\n"
    "\n"
    "Exit codes: 0 written, 1 a file cannot be written, 2 usage.\n";

int usage_error(const std::string& problem) {
    std::fprintf(stderr, "vk_scalegen: %s (see vk_scalegen --help)\n", problem.c_str());
    return 2;
}

bool positive(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == 0 && value > 0 && value <= 100000000;
}

}  // namespace

int main(int argc, char** argv) {
    std::string shape, folder;
    long size = 0, count = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(a, "--list")) {
            for (const scale::Shape& s : scale::shapes()) std::printf("%-20s %6d  %s\n", s.name, s.unit, s.what);
            return 0;
        }
        if (!std::strcmp(a, "-o")) {
            if (i + 1 >= argc) return usage_error("-o takes a folder");
            folder = argv[++i];
        } else if (!std::strcmp(a, "--count")) {
            if (i + 1 >= argc || !positive(argv[i + 1], count)) return usage_error("--count takes a positive number");
            ++i;
        } else if (a[0] == '-' && a[1]) {
            return usage_error(std::string("unknown option \"") + a + "\"");
        } else if (shape.empty()) {
            shape = a;
        } else if (size == 0) {
            if (!positive(a, size)) return usage_error(std::string("SIZE must be a positive number, not \"") + a + "\"");
        } else {
            return usage_error(std::string("unexpected \"") + a + "\"");
        }
    }
    if (shape.empty()) return usage_error("which shape? (vk_scalegen --list names them)");
    const scale::Shape* found = scale::find_shape(shape);
    if (!found) return usage_error("unknown shape \"" + shape + "\" (vk_scalegen --list names them)");
    if (size == 0 && count == 0) return usage_error("SIZE or --count is missing");
    if (folder.empty()) return usage_error("-o FOLDER is missing");
    const long items = count ? count : size * found->unit;
    if (items > 100000000) return usage_error("too many items");

    const scale::Files files = scale::make(shape, int(items));
    if (files.empty()) {
        std::fprintf(stderr, "vk_scalegen: %s cannot be made with %ld items\n", shape.c_str(), items);
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "vk_scalegen: cannot make \"%s\": %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    for (const auto& [name, bytes] : files) {
        const std::string path = folder + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        std::string why;
        // Made again on every run: an earlier file of the name is replaced.
        if (!vexcode::write_output_file(path, bytes.data(), bytes.size(), true, why)) {
            std::fprintf(stderr, "vk_scalegen: %s\n", why.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    }
    return 0;
}
