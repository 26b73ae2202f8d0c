/*
 * Implements the "new-plugin" command, which writes a small plugin project from templates. It
 * reads NAME and an optional -o folder from the arguments and checks the name. It then makes sure
 * the target folder is empty or can be made, and writes six templates into it. Each template is a
 * raw string whose @NAME@, @IDENT0@, @IDENT1@, @KIT_VERSION@ and @API_VERSION@ markers are
 * replaced by fill just before writing. The class identifier is drawn once per run, and the kit
 * version comes from the VELKARAM_VERSION macro, which the build must define.
 */
#include "velkaram/NewPluginCommand.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "demosystem/PluginEntry.h"
#include "support/OutputFile.h"
#include "velkaram/ToolCommand.h"

#ifndef VELKARAM_VERSION
#error "VELKARAM_VERSION names the kit version the project asks for"
#endif

namespace velkaram {

namespace {

namespace fs = std::filesystem;

// Printed to stdout for --help or -h. The name rule it states is the one valid_name checks, which
// also caps the length at 64 bytes. Exit code 0 is returned only after every file is written, and
// 1 for a folder that is not usable or a write that fails.
const char kUsage[] =
    "Usage: velkaram new-plugin NAME [-o DIR]\n"
    "\n"
    "Writes a small plugin project into DIR (default: a new folder NAME): a\n"
    "CMakeLists.txt that finds the installed plugin kit, one effect NAME with two\n"
    "parameters (\"Colour\" and \"Radius\") that draws a disc in the middle of the\n"
    "layout, a description NAME.json that shows it, and a README. Build it with\n"
    "  cmake -B build && cmake --build build\n"
    "and list its class with 'velkaram classes NAME --plugins build'. NAME is the\n"
    "class name and the library's name: a letter, then letters, digits or '_'.\n"
    "Each project gets a class identifier of its own, drawn at random. Nothing is\n"
    "written into a folder that is not empty.\n"
    "\n"
    "Options:\n"
    "  -o DIR, --output DIR   the project folder (made if missing; must be empty)\n"
    "  --help                 show this text\n"
    "\n"
    "Exit codes: 0 written, 1 the folder is not empty or cannot be written, 2 usage.\n";

// Passes "new-plugin" so the shared usage message names this command; what it returns is used
// directly as the command's exit code.
int usage_error(const std::string& problem) { return velkaram::usage_error("new-plugin", problem); }

// Accepts 1 to 64 ASCII bytes: a letter first, then letters, digits or '_'. For example "Disc_2"
// passes, while "2Disc", "my-disc" and "" fail. The name is pasted into C++ class names, a CMake
// target and file names, so this keeps it usable in all three.
bool valid_name(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The first character is checked on its own because the loop below also lets digits and '_'
    // through.
    if (!letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !digit(c) && c != '_') return false;
    return true;
}

// The project's files. @NAME@, @IDENT0@, @IDENT1@, @KIT_VERSION@ and @API_VERSION@ are
// filled in; everything else is written as it stands.
const char kCMakeLists[] = R"(# The @NAME@ plugin library, built against the installed plugin kit:
#   cmake -B build && cmake --build build
# makes build/@NAME@.so; 'velkaram classes --plugins build' lists its class.
cmake_minimum_required(VERSION 3.16)
project(@NAME@ LANGUAGES CXX)

# The kit of velkaram @KIT_VERSION@ (or a later one with the same plugin interface), with
# plugin API version @API_VERSION@, the one this code was written for: a kit of another
# version stops here, at configure time, rather than making a library the
# player refuses.
find_package(Velkaram @KIT_VERSION@ CONFIG REQUIRED)
velkaram_require_plugin_api(@API_VERSION@)

# A loadable library named @NAME@.so in the build folder, exporting only the four
# entry points (Velkaram::plugin sets the C++ standard, the include folders and the
# link options).
velkaram_add_plugin(@NAME@ @NAME@Effect.cpp @NAME@Plugin.cpp)
)";

// The README template; its build and try-it commands repeat the ones kUsage and kCMakeLists give.
const char kReadme[] = R"(# @NAME@: a velkaram plugin

One effect, "@NAME@", with two animatable parameters in its "Attributes" group:
"Colour" and "Radius" (in layout units). It draws a filled disc in the middle of
the layout.

## Build

Needs the plugin kit (the `velkaram-dev` package, or a velkaram installed with
`cmake --install`; give its prefix as `-DCMAKE_PREFIX_PATH=...` when it is not
under /usr or /usr/local), CMake and a C++20 compiler.

    cmake -B build && cmake --build build

makes `build/@NAME@.so`.

## Try it

    velkaram classes @NAME@ --plugins build
    velkaram build @NAME@.json -o @NAME@.dmo --plugins build
    velkaram render @NAME@.dmo --out frames --fps 10 --frames 1 --plugins build

The player (`halcyrne`) loads every library in the folder `plugins` beside the
document it plays: copy `build/@NAME@.so` there.

## Files

- `@NAME@Effect.h`, `@NAME@Effect.cpp`: the effect: its parameters, how they are
  saved and loaded, and how it draws.
- `@NAME@Plugin.cpp`: the four entry points the player looks for in a plugin
  library.
- `@NAME@.json`: a description of a small demo that shows the effect.

The class identifier in `@NAME@Effect.h` was drawn at random when the project was
made: keep it, since documents name the class by it, and give every new class a new
one.
)";

// The effect header template. @IDENT0@ and @IDENT1@ become the two hex words from random_ident,
// and get_class_ident returns them. The generated code therefore keeps the identifier in kIdent
// alone.
const char kEffectHeader[] = R"(#pragma once

#include <cstdint>

#include "demosystem/StaticClassDescC.h"
#include "model/DemoEffectC.h"

class ColorParamC;
class FloatParamC;
class ParamGroupC;

// "@NAME@": a filled disc in the middle of the layout, of the colour "Colour" and
// the radius "Radius" (layout units), both animatable.
class @NAME@Effect : public DemoEffectC {
public:
    // Documents name the class by this identifier: keep it.
    static constexpr uint32_t kIdent[2] = {@IDENT0@, @IDENT1@};
    static PluginClass::ClassDescC& descriptor();

    @NAME@Effect();
    explicit @NAME@Effect(EditableObjC* master);
    ~@NAME@Effect() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    int group_count() override { return 1; }
    ParamGroupBaseC* group_at(int index) override;
    ClassIdentC get_class_ident() override { return ClassIdentC(kIdent[0], kIdent[1]); }
    const char* get_class_name() override;
    void set_default_file(int32_t, FileRefC*) override {}
    ParameterC* get_default_param(int32_t) override { return nullptr; }
    int32_t hit_test(const Vec2C& point) override { return box_.contains(point) ? 1 : 0; }
    void draw(int32_t local_time) override;
    void get_bounding_box(Box2C& box) override { box = box_; }
    Affine2C get_transform() override { return Affine2C(); }

private:
    ParamGroupC* attributes_ = nullptr;
    ColorParamC* colour_ = nullptr;
    FloatParamC* radius_ = nullptr;
    Box2C box_;  // the disc's bounds at the last draw, in layout units
};
)";

// The effect source template. Its ClassInfo takes the identifier from kIdent and the name from
// @NAME@, the same text the description's class_name uses, so the generated description names this
// class. The constructor's group and parameter names must match those in kDescription.
const char kEffectSource[] = R"(#include "@NAME@Effect.h"

#include <algorithm>
#include <cmath>

#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/GraphicsGuiDrawC.h"
#include "demosystem/GraphicsViewportC.h"
#include "model/ColorParamC.h"
#include "model/FloatParamC.h"
#include "model/ParamGroupC.h"
#include "platform/GLHeaders.h"

namespace {

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<@NAME@Effect>,
    .kind = PluginClass::kKindEffect,
    .ident = {@NAME@Effect::kIdent[0], @NAME@Effect::kIdent[1]},
    .family = {0, 0x1000000},  // effects
    .name = "@NAME@",
    .description = "A filled disc in the middle of the layout",
    .author = "",
    .copyright_line = "",
    .web_address = "",
    .help_page = "",
    .extensions = nullptr,
    .needed_drivers = nullptr,
    .needed_driver_count = 0,
};

// The version of the chunks the effect saves; raise it when the groups change, and
// read the older ones in load().
constexpr uint32_t kVersion = 1;

}  // namespace

PluginClass::ClassDescC& @NAME@Effect::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

@NAME@Effect::@NAME@Effect() {
    attributes_ = new ParamGroupC(this, "Attributes", 0);
    colour_ = attributes_->add(new ColorParamC(attributes_, "Colour", RgbaC{1.0f, 0.6f, 0.1f, 1.0f}, 0, 16, true));
    radius_ = attributes_->add(new FloatParamC(attributes_, "Radius", 60.0f, 1, 1, true, 0.0f, 4096.0f, 1.0f));
}

// A restore copy (for undo) shares its master's groups and parameters.
@NAME@Effect::@NAME@Effect(EditableObjC* master) : DemoEffectC(master) {}

@NAME@Effect::~@NAME@Effect() {
    if (is_restore_copy()) return;
    attributes_->release();
}

BaseObjC* @NAME@Effect::create() { return new @NAME@Effect(); }
EditableObjC* @NAME@Effect::create_restore_copy(EditableObjC* master) { return new @NAME@Effect(master); }

void @NAME@Effect::restore(EditableObjC* source) {
    auto* s = static_cast<@NAME@Effect*>(source);
    if (s && s != this) {
        attributes_ = s->attributes_;
        colour_ = s->colour_;
        radius_ = s->radius_;
    }
    DemoEffectC::restore(source);
}

int @NAME@Effect::save(ChunkWriterC* writer) { return save_with_groups(writer, kVersion); }
int @NAME@Effect::load(ChunkReaderC* reader) { return load_with_groups(reader, kVersion); }

ParamGroupBaseC* @NAME@Effect::group_at(int index) { return index == 0 ? attributes_ : nullptr; }

const char* @NAME@Effect::get_class_name() { return kInfo.name; }

void @NAME@Effect::draw(int32_t t) {
    const RgbaC colour = colour_->value_at(t);
    const float radius = std::max(0.0f, radius_->value_at(t));
    // Without a graphics device (a tool that only evaluates) there is nothing to draw on.
    DemoInterfaceC* demo = demo_interface();
    DeviceSetC* devices = demo ? demo->get_device_set() : nullptr;
    DeviceIfaceC* device = devices ? devices->find_by_family(family::kGraphicsDevice) : nullptr;
    auto* gui = static_cast<GraphicsGuiDrawC*>(device ? device->query_interface(family::kGuiDraw) : nullptr);
    auto* viewport = static_cast<GraphicsViewportC*>(device ? device->query_interface(family::kViewport) : nullptr);
    if (!gui || !viewport) return;

    const Box2C layout = viewport->get_layout_rect();
    const Vec2C centre = layout.center();
    box_.minimum = Vec2C{centre.x - radius, centre.y - radius};
    box_.maximum = Vec2C{centre.x + radius, centre.y + radius};

    // The device's 2D drawing state (layout units, no depth test, no texture), then
    // the disc in plain OpenGL.
    gui->begin_gui();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gui->set_color(colour);
    constexpr int kSteps = 64;
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(centre.x, centre.y);
    for (int i = 0; i <= kSteps; ++i) {
        const float a = 6.28318531f * float(i) / float(kSteps);
        glVertex2f(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
    }
    glEnd();
    glDisable(GL_BLEND);
    gui->end_gui();
}
)";

// The entry-point template. kClasses holds the one descriptor, and get_classdesc returns null for
// any index outside it, negative ones included.
const char kPluginSource[] = R"(// The entry points of the @NAME@ plugin library: the player asks for the API version,
// then for each class's descriptor.
#include <iterator>

#include "@NAME@Effect.h"
#include "demosystem/PluginEntry.h"

namespace {

PluginClass::ClassDescC* const kClasses[] = {
    &@NAME@Effect::descriptor(),
};

char dll_name[] = "@NAME@";

}  // namespace

int get_classdesc_count() { return int(std::size(kClasses)); }

int get_api_version() { return kPluginApiVersion; }

char* get_dll_name() { return dll_name; }

PluginClass::ClassDescC* get_classdesc(int index) {
    return index >= 0 && index < int(std::size(kClasses)) ? kClasses[index] : nullptr;
}
)";

// The description template. Its effect's class_name is @NAME@, and its parameters "Colour" and
// "Radius" in group "Attributes" are the ones the kEffectSource constructor makes, so renaming
// either side means renaming the other.
const char kDescription[] = R"({
  "format_version": 1,
  "scene": {
    "name": "@NAME@",
    "length": 4096,
    "width": 320,
    "height": 240,
    "background": [0.0, 0.0, 0.0, 1.0],
    "layers": [
      {
        "name": "disc",
        "segment": {"keys": [0, 4097]},
        "effects": [
          {
            "class_name": "@NAME@",
            "name": "disc",
            "segment": {"keys": [0, 4097]},
            "groups": [
              {
                "name": "Attributes",
                "params": [
                  {"name": "Colour", "static_value": [0.2, 0.8, 1.0, 1.0]},
                  {"name": "Radius", "static_value": 80}
                ]
              }
            ]
          }
        ]
      }
    ]
  }
}
)";

// Replaces every occurrence of each key, one key after another in the order given. Each search
// resumes just past the inserted value, so a value that contains its own key is not expanded
// again. For example, with "@NAME@" -> "Disc", "@NAME@Effect" becomes "DiscEffect", and the search
// goes on after "Disc". A later key found inside an earlier value would still be replaced.
std::string fill(const char* text, const std::vector<std::pair<std::string, std::string>>& values) {
    std::string out = text;
    for (const auto& [key, value] : values)
        for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
            out.replace(at, key.size(), value);
    return out;
}

// Always "0x" plus eight upper-case hex digits, e.g. 5 -> "0x00000005". The 11 characters and the
// terminator fit in the 16-byte buffer.
std::string hex_word(uint32_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(word));
    return text;
}

// A class identifier of the project's own; the built-in classes and ours use small
// and fixed ones, so a zero first word is avoided.
std::pair<uint32_t, uint32_t> random_ident() {
    // Each word is drawn from random_device over the full 0..UINT32_MAX range, the distribution's
    // default. Only the first word is redrawn until it is nonzero; the second may be zero.
    std::random_device device;
    std::uniform_int_distribution<uint32_t> word;
    uint32_t first = 0;
    while (first == 0) first = word(device);
    return {first, word(device)};
}

}  // namespace

// Parses the arguments, checks the folder and writes the files. The return value is the process
// exit code.
int run_new_plugin_command(int argc, char** argv) {
    ArgReader args(argc, argv);
    std::string name, folder;
    bool folder_given = false;
    // --help returns at once wherever it stands, without looking at the rest of the arguments.
    while (args.next()) {
        if (args.flag("--help") || args.flag("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (args.option("-o") || args.option("--output")) {
            const char* value = args.value();
            // Covers both a missing value and an empty string after -o or --output.
            if (!value || !*value) return usage_error(args.name() + " needs a folder");
            // A second -o is an error rather than overriding the first.
            if (folder_given) return usage_error("-o given more than once");
            folder = value;
            folder_given = true;
        } else if (args.is_option()) {
            return usage_error(std::string("unknown option \"") + args.word() + "\"");
        } else if (!name.empty()) {
            return usage_error("more than one NAME given");
        } else {
            name = args.word();
        }
    }
    // An empty NAME is reported here rather than by valid_name, with the usage line as a hint.
    if (name.empty()) return usage_error("which NAME? (velkaram new-plugin NAME [-o DIR])");
    if (!valid_name(name))
        return usage_error("\"" + name + "\" is not a NAME: a letter, then up to 63 letters, digits or '_'");
    // Without -o, the folder is NAME, relative to the current directory.
    if (!folder_given) folder = name;

    std::error_code ec;
    // The error_code form keeps a missing path from throwing. The status then reports that nothing
    // exists, and the else branch makes the folder.
    const fs::file_status status = fs::status(folder, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            std::fprintf(stderr, "velkaram new-plugin: %s: not a folder\n", folder.c_str());
            return 1;
        }
        // An error while reading the folder counts as "not empty", so nothing is written into a
        // folder whose contents cannot be checked.
        if (!fs::is_empty(folder, ec) || ec) {
            std::fprintf(stderr, "velkaram new-plugin: %s: the folder is not empty; nothing written\n",
                         folder.c_str());
            return 1;
        }
    } else if (!fs::create_directories(folder, ec) && ec) {
        std::fprintf(stderr, "velkaram new-plugin: %s: cannot make the folder: %s\n", folder.c_str(),
                     ec.message().c_str());
        return 1;
    }

    // Drawn once per run, so the header's kIdent, and through it the source's ClassInfo, get the
    // same pair.
    const auto [ident0, ident1] = random_ident();
    // Applied in this order by fill. NAME holds only letters, digits and '_', so it cannot bring
    // an '@' marker into the text.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"@NAME@", name},
        {"@IDENT0@", hex_word(ident0)},
        {"@IDENT1@", hex_word(ident1)},
        {"@KIT_VERSION@", VELKARAM_VERSION},
        {"@API_VERSION@", std::to_string(kPluginApiVersion)},
    };
    // Six files. The names beginning with NAME match the sources that kCMakeLists passes to
    // velkaram_add_plugin and the headers the templates include.
    const std::pair<std::string, const char*> files[] = {
        {"CMakeLists.txt", kCMakeLists},
        {"README.md", kReadme},
        {name + "Effect.h", kEffectHeader},
        {name + "Effect.cpp", kEffectSource},
        {name + "Plugin.cpp", kPluginSource},
        {name + ".json", kDescription},
    };
    // Files are written one at a time. On the first failure the command returns 1, and files
    // written before it stay in the folder.
    for (const auto& [file, text] : files) {
        const std::string target = (fs::path(folder) / file).string();
        // Each template is filled fresh from the same value list, so every file sees the same NAME
        // and identifier.
        const std::string bytes = fill(text, values);
        std::string why;
        // Never replaces: the folder was empty, so a file there now is someone else's.
        if (!vexcode::write_output_file(target, bytes.data(), bytes.size(), false, why)) {
            std::fprintf(stderr, "velkaram new-plugin: %s: %s\n", target.c_str(), why.c_str());
            return 1;
        }
    }
    // Printed to stdout only after all six files are written. The folder is echoed as given,
    // relative or absolute.
    std::printf("wrote the plugin project %s into %s\n"
                "build it with: cd %s && cmake -B build && cmake --build build\n",
                name.c_str(), folder.c_str(), folder.c_str());
    return 0;
}

}  // namespace velkaram
