#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkaram/JsonTree.h"

class ClassFactoryC;
class DemoEffectC;
class DemoSceneC;
class FileRefC;
class ParameterC;

namespace velkaram {

// The description format's version; build refuses descriptions of a later one.
inline constexpr int kDescriptionVersion = 1;

// Where and why a description was refused: "FILE:LINE: PATH: REASON".
struct DescriptionError {
    std::string file;
    int line = 0;
    std::string path;
    std::string reason;
    std::string text() const;
};

// Builds the document that a description (JSON text) describes, through the class
// factory and the objects' own operations, and returns the document's bytes. Files the
// description names are taken relative to `folder`. Nothing outside memory is written.
bool build_description(ClassFactoryC& factory, const std::string& text, const std::string& file_label,
                       const std::string& folder, std::vector<uint8_t>& document, DescriptionError& error);

// Makes one imported item from its description (in a file list of its own) and
// answers its saved chunks: how decompile checks that importing a file reproduces an
// item exactly. (Descriptions are read as JsonValue; the nlohmann forms are for the
// descriptions decompile makes.)
bool build_item_chunks(ClassFactoryC& factory, const JsonValue& item, const std::string& folder,
                       std::vector<uint8_t>& chunks, std::string& why);
bool build_item_chunks(ClassFactoryC& factory, const nlohmann::ordered_json& item, const std::string& folder,
                       std::vector<uint8_t>& chunks, std::string& why);

// Gives a parameter the state a parameter description asks for (the part of the build
// that decompile uses to check that its description reproduces the parameter). File
// numbers go through `resolve`. Throws DescriptionFailure.
struct DescriptionFailure {
    std::string path;
    std::string reason;
    // A mistake inside a file the description names (a shader's line): reported at
    // that file (relative to the description's folder) and line instead.
    std::string file = {};
    int line = 0;
};
using FileResolver = std::function<FileRefC*(const JsonValue& value, const std::string& path)>;

// Where the times of keys and segments may be written as the command line writes them
// ("4s", "1:02.5", "16b", a marker name): the scene whose tempo, beat division and
// markers give them their ticks, and the offset of the clock they are on (the offsets
// of the segments around them, in scene ticks). A marker name is the moment the scene
// reaches that marker, so its time less that offset. Without a scene only ticks are read.
struct TimeFrame {
    const DemoSceneC* scene = nullptr;
    int64_t offset = 0;
};

void apply_parameter(ParameterC* param, const JsonValue& desc, const std::string& path,
                     const FileResolver& resolve, const TimeFrame& frame = {});
void apply_parameter(ParameterC* param, const nlohmann::ordered_json& desc, const std::string& path,
                     const FileResolver& resolve, const TimeFrame& frame = {});

// The same for an effect of the described class (name, flags, segment, groups); FRAME
// is its layer's clock.
void apply_effect(DemoEffectC* effect, const JsonValue& desc, const std::string& path,
                  const FileResolver& resolve, const TimeFrame& frame = {});
void apply_effect(DemoEffectC* effect, const nlohmann::ordered_json& desc, const std::string& path,
                  const FileResolver& resolve, const TimeFrame& frame = {});

// Floats and texts as descriptions write them: a finite float as the shortest number
// that reads back to the same float, anything else as its bits ("0x7fc00000"); a text
// that is UTF-8 as a string, anything else as {"hex": "..."}.
nlohmann::ordered_json float_value(float f);
nlohmann::ordered_json text_value(const std::string& text);

}  // namespace velkaram
