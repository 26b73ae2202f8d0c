/*
 * Turns a --param path into indexes and pointers in a loaded scene. split_param_path cuts the text
 * into parts at unescaped slashes. resolve_param_path then walks layer, effect, group and
 * parameter in that order, and each lookup narrows the scope of the next. find_part picks an index
 * among one level's names. Every failure message starts with the quoted path and names the level
 * that failed.
 */
#include "velkaram/ParamPath.h"

#include <functional>

#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/ParamGroupBaseC.h"
#include "model/ParameterC.h"
#include "model/TimeSpanC.h"
#include "velkaram/InspectText.h"

namespace velkaram {

namespace {

// Runs the text through printable_text and puts it between double quotes, matching the quoted
// names the path syntax refers to.
std::string quoted(const std::string& s) {
    std::string q(1, '"');
    q += printable_text(s, false);
    q += '"';
    return q;
}

// The index that PART names among COUNT things called NAME(i): an exact name first,
// then a whole number in range. -1 with the reason otherwise.
int find_part(const std::string& part, int count, const std::function<std::string(int)>& name, const char* what,
              const std::string& where, std::string& error) {
    // Every exact match is collected, so a duplicated name is reported instead of silently taking
    // the first one.
    std::vector<int> matches;
    for (int i = 0; i < count; ++i)
        if (name(i) == part) matches.push_back(i);
    if (matches.size() == 1) return matches[0];
    // Every index with its name, e.g. 0 "Main", 1 "Glow", for the message used when nothing
    // matches.
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? ", " : "") + std::to_string(i) + " " + quoted(name(i));
    if (matches.size() > 1) {
        std::string which;
        for (size_t i = 0; i < matches.size(); ++i) which += (i ? ", " : "") + std::to_string(matches[i]);
        error = std::to_string(matches.size()) + " " + what + "s " + where + " are named " + quoted(part) +
                "; give the index instead (" + which + ")";
        return -1;
    }
    // Only plain digit strings of at most nine digits are tried, so std::stoi can neither throw
    // nor overflow. "007" gives 7, while "-1" or "1e3" fall through to the error. A name match
    // above wins, so a layer literally named "2" is chosen over index 2.
    if (!part.empty() && part.size() < 10 && part.find_first_not_of("0123456789") == std::string::npos) {
        const int index = std::stoi(part);
        if (index < count) return index;
    }
    error = "no " + std::string(what) + " " + quoted(part) + " " + where + "; " +
            (count == 0 ? std::string("there is none") : "there are " + list);
    return -1;
}

}  // namespace

// "Main/Blur\/Glow/Color/radius" gives four parts, the second being Blur/Glow. A backslash before
// any other character is kept as written. Adjacent slashes make an empty part.
bool split_param_path(const std::string& text, std::vector<std::string>& parts, std::string& error) {
    parts.assign(1, std::string());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '\\')) {
            parts.back() += text[++i];
        } else if (c == '/') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (parts.size() != 4) {
        error = "--param " + quoted(text) + ": expected LAYER/EFFECT/GROUP/PARAMETER (names or indexes, as velkaram " +
                "inspect shows them), not " + std::to_string(parts.size()) + " part" + (parts.size() == 1 ? "" : "s");
        return false;
    }
    return true;
}

bool resolve_param_path(DemoSceneC& scene, const std::string& text, ParamPath& path, std::string& error) {
    std::vector<std::string> parts;
    if (!split_param_path(text, parts, error)) return false;
    // Starts from default fields. After an early failure, the indexes found so far stay set and
    // the pointers stay null.
    path = ParamPath();
    path.text = text;
    std::string why;
    const std::string head = "--param " + quoted(text) + ": ";
    path.layer = find_part(
        parts[0], scene.layer_count(), [&](int i) { return std::string(scene.layer_at(i)->get_name()); }, "layer",
        "in the scene", why);
    if (path.layer < 0) {
        error = head + why;
        return false;
    }
    DemoLayerC* layer = scene.layer_at(path.layer);
    const std::string in_layer = "in layer " + std::to_string(path.layer) + " " + quoted(layer->get_name());
    path.effect = find_part(
        parts[1], layer->effect_count(), [&](int i) { return std::string(layer->effect_at(i)->get_name()); },
        "effect", in_layer, why);
    if (path.effect < 0) {
        error = head + why;
        return false;
    }
    DemoEffectC* effect = layer->effect_at(path.effect);
    const std::string in_effect = "in effect " + std::to_string(path.effect) + " " + quoted(effect->get_name());
    path.group = find_part(
        parts[2], effect->group_count(), [&](int i) { return std::string(effect->group_at(i)->get_name()); },
        "group", in_effect, why);
    if (path.group < 0) {
        error = head + why;
        return false;
    }
    ParamGroupBaseC* group = effect->group_at(path.group);
    const std::string in_group = "in group " + std::to_string(path.group) + " " + quoted(group->get_name());
    path.param = find_part(
        parts[3], group->param_count(),
        [&](int i) {
            // A null slot gets the empty name, so listing and matching go on past it. If the path
            // chooses that slot, the final return gives false.
            ParameterC* p = group->param_at(i);
            return std::string(p ? p->get_name() : "");
        },
        "parameter", in_group, why);
    if (path.param < 0) {
        error = head + why;
        return false;
    }
    path.effect_object = effect;
    path.parameter = group->param_at(path.param);
    TimeSpanC* layer_span = layer->get_time_span();
    TimeSpanC* span = effect->get_time_span();
    // The offsets are summed in 64 bits and a missing span counts as 0. A layer at 1000 and an
    // effect at 250 give 1250, so scene time is local time plus 1250.
    path.offset = int64_t(layer_span ? layer_span->offset() : 0) + (span ? span->offset() : 0);
    return path.parameter != nullptr;
}

}  // namespace velkaram
