#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkaram {

// Where a description holds a parameter, or would: the scene's layer and effect by
// position (the description's "layers" and "effects" are the scene's, in order), and
// how a new entry names its group and the parameter, as the builder finds them.
struct ParamPlace {
    static constexpr size_t kNone = size_t(-1);
    size_t layer = 0, effect = 0;
    // The entries of "groups" and of that group's "params" that hold the parameter's
    // object, when the preview took it from there (a "track" member); kNone otherwise.
    size_t group_entry = kNone, param_entry = kNone;
    int group = 0;                  // the group's index in the effect
    std::string group_name;         // its name; empty when it has none
    bool group_by_name = false;     // whether its name finds it (the first of that name)
    std::string param;              // the parameter's name
    bool param_by_name = false;     // whether that name finds it in its group
};

// A member to set in a parameter's object; with `only_to_replace` it is set only where
// the object already has it.
struct ParamMember {
    std::string key;
    nlohmann::json value;
    bool only_to_replace = false;
};

// Sets `members` in the parameter's object in the description `text` by a textual edit
// that keeps every other byte: the value of a member there is replaced (left as it
// is when it already reads as that value), a missing one is added. A parameter without
// an object of its own gets the smallest entry the description takes: {"name": P, ...}
// in its group's "params", the group's entry ({"name": G} or {"index": N} with
// "params") when there is none, "groups" in the effect when it has none. False with
// the reason and `text` unchanged when the place cannot hold it (an effect given as
// "chunks", a parameter its name does not find, a file that is not such a description).
bool set_parameter_members(std::string& text, const ParamPlace& place, const std::vector<ParamMember>& members,
                           std::string& why);

// Why a description is left alone when it is not what the preview last read.
inline constexpr const char* kChangedOnDisk =
    "it changed on disk since the preview last read it (edits not yet built are never overwritten)";

// Writes `text` as the description `path` through the one output helper (a temporary
// beside it, then renamed over it; a link is followed to its file), keeping the file's
// mode, only while the file still holds `expected`, the text the preview last read:
// edits made since are never overwritten. False with the reason; the file is then as
// it was.
bool replace_description(const std::string& path, const std::string& expected, const std::string& text,
                         std::string& why);

}  // namespace velkaram
