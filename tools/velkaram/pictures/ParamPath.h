#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DemoEffectC;
class DemoSceneC;
class ParameterC;

namespace velkaram {

// A parameter named as `velkaram inspect` shows it: "LAYER/EFFECT/GROUP/PARAMETER",
// each part a name (as shown in double quotes) or an index (as shown before the
// name). A part that is a whole number and names nothing at its level is taken as an
// index; "\/" and "\\" put a slash or a backslash into a name.
struct ParamPath {
    std::string text;  // as written
    int layer = -1, effect = -1, group = -1, param = -1;
    DemoEffectC* effect_object = nullptr;
    ParameterC* parameter = nullptr;
    // The scene time of the effect's local time 0: the layer's and the effect's offsets.
    int64_t offset = 0;
};

// Splits TEXT into its four parts; false with the reason for any other number.
bool split_param_path(const std::string& text, std::vector<std::string>& parts, std::string& error);

// Finds the parameter in SCENE. False with one line in ERROR that says which part
// named nothing (or more than one thing) and lists what exists at that level.
bool resolve_param_path(DemoSceneC& scene, const std::string& text, ParamPath& path, std::string& error);

}  // namespace velkaram
