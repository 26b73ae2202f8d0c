/*
 * Edits a JSON description as text so that only the bytes of one parameter's entry change, then
 * writes it back over the file while the file still holds what the preview read.
 * set_parameter_members finds or creates the parameter's object through the scanner's byte
 * extents. It sets each member with set_json_member or append_json_element, rescanning after every
 * edit. It then checks the whole text with the JSON reader before handing it back.
 * replace_description compares the disk with the expected text before writing and again before the
 * rename.
 */
#include "velkaram/DescriptionTrackFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/OutputFile.h"
#include "velkaram/Builder.h"
#include "velkaram/JsonText.h"

namespace velkaram {

namespace {

using S = JsonStep;
using ordered = nlohmann::ordered_json;

// Takes `a` by value, so the caller's path stays as it was and the result is a new path with `b`
// appended.
std::vector<S> joined(std::vector<S> a, std::initializer_list<S> b) {
    a.insert(a.end(), b);
    return a;
}

// A value's text read back; discarded when it is none.
nlohmann::json value_of(const std::string& text, const JsonNode& n) {
    // Parses the text between the node's extents without exceptions; bad text gives nlohmann's
    // discarded value, which equals no real value.
    return nlohmann::json::parse(text.substr(n.begin, n.end - n.begin), nullptr, false);
}

// A value on one line as people write it: ", " between items, ": " after a key.
template <class J>
std::string one_line(const J& v) {
    // Recurses into containers and uses dump() only for scalars, so {"name":"gain","v":[1,2]}
    // becomes {"name": "gain", "v": [1, 2]}; an ordered_json keeps its insertion order.
    if (v.is_array() || v.is_object()) {
        std::string out(1, v.is_array() ? '[' : '{');
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            out += first ? "" : ", ";
            first = false;
            if (v.is_object()) out += json_quoted(it.key()) + ": ";
            out += one_line(*it);
        }
        return out + (v.is_array() ? ']' : '}');
    }
    return v.dump();
}

// A name matches only as a JSON string equal byte for byte; a numeric or missing "name" never
// does.
bool names(const JsonNode& object, const std::string& name) {
    const JsonNode* n = object.member("name");
    return n && n->kind == JsonNode::Kind::String && n->text == name;
}

}  // namespace

bool set_parameter_members(std::string& text, const ParamPlace& place, const std::vector<ParamMember>& members,
                           std::string& why) {
    try {
        JsonNode root;
        // The scan runs on the text before any edit, so the tree's extents are valid for `text`
        // itself.
        if (!scan_json(text, root, why)) {
            why = "the description is not JSON this edit can read: " + why;
            return false;
        }
        const std::vector<S> effect_path{S::member("scene"), S::member("layers"), S::at(place.layer),
                                         S::member("effects"), S::at(place.effect)};
        const JsonNode* effect = find_json(root, effect_path);
        if (!effect || effect->kind != JsonNode::Kind::Object) {
            why = "the description has no entry for its effect";
            return false;
        }
        if (effect->member("chunks")) {
            why = "its effect is given as \"chunks\", which takes no parameter entries";
            return false;
        }
        // All edits go into a copy and `text` is assigned only at the end, so every false return
        // leaves it unchanged.
        std::string edited = text;
        std::vector<S> param_path;
        // A place taken from a "track" member already points at the entry, so its path is used as
        // given.
        if (place.group_entry != ParamPlace::kNone) {
            param_path = joined(effect_path,
                                {S::member("groups"), S::at(place.group_entry), S::member("params"), S::at(place.param_entry)});
        } else {
            if (!place.param_by_name) {
                why = "its name does not find it in its group (none, or an earlier parameter's)";
                return false;
            }
            // The entries the builder applies to this group, and the last one there that
            // names the parameter: the one whose values stand.
            const JsonNode* groups = effect->member("groups");
            if (groups && groups->kind != JsonNode::Kind::Array) {
                why = "its effect's \"groups\" is not an array";
                return false;
            }
            size_t group_entry = ParamPlace::kNone, found_group = ParamPlace::kNone, found_param = ParamPlace::kNone;
            for (size_t gi = 0; groups && gi < groups->items.size(); ++gi) {
                const JsonNode& g = groups->items[gi];
                if (g.kind != JsonNode::Kind::Object) continue;
                bool ours = false;
                // An "index" member decides the match by itself, so an entry with both an index
                // and a name is matched only by its index.
                if (const JsonNode* index = g.member("index")) {
                    const nlohmann::json v = value_of(text, *index);
                    ours = v.is_number_integer() && v.get<int64_t>() == place.group;
                } else {
                    ours = place.group_by_name && names(g, place.group_name);
                }
                if (!ours) continue;
                group_entry = gi;
                const JsonNode* params = g.member("params");
                // Later matches overwrite earlier ones, so the last entry naming the parameter in
                // the last matching group wins; group_entry likewise ends on the last matching
                // group.
                for (size_t pi = 0; params && params->kind == JsonNode::Kind::Array && pi < params->items.size(); ++pi)
                    if (params->items[pi].kind == JsonNode::Kind::Object && names(params->items[pi], place.param)) {
                        found_group = gi;
                        found_param = pi;
                    }
            }
            if (found_param != ParamPlace::kNone) {
                param_path = joined(effect_path,
                                    {S::member("groups"), S::at(found_group), S::member("params"), S::at(found_param)});
            } else {
                // No object of its own: the smallest entry that names it.
                ordered entry{{"name", place.param}};
                // Members set only to replace have nothing to replace in a new entry, so they are
                // left out of it.
                for (const ParamMember& m : members)
                    if (!m.only_to_replace) entry[m.key] = m.value;
                const std::string param = one_line(entry);
                bool ok;
                if (group_entry != ParamPlace::kNone) {
                    const std::vector<S> group_path = joined(effect_path, {S::member("groups"), S::at(group_entry)});
                    // The new parameter goes into the last matching group: it is appended to that
                    // group's "params", or the group is given a one-element "params" when it has
                    // none.
                    const JsonNode* params = groups->items[group_entry].member("params");
                    if (params && params->kind != JsonNode::Kind::Array) {
                        why = "its group's \"params\" is not an array";
                        return false;
                    }
                    ok = params ? append_json_element(edited, joined(group_path, {S::member("params")}), param, why)
                                : set_json_member(edited, group_path, "params", "[" + param + "]", why);
                } else {
                    ordered g = place.group_by_name ? ordered{{"name", place.group_name}} : ordered{{"index", place.group}};
                    std::string group = one_line(g);
                    // Splices "params" in before the closing brace of the one-line group, so
                    // {"index": 2} becomes {"index": 2, "params": [{"name": "gain"}]}.
                    group.insert(group.size() - 1, ", \"params\": [" + param + "]");
                    ok = groups ? append_json_element(edited, joined(effect_path, {S::member("groups")}), group, why)
                                : set_json_member(edited, effect_path, "groups", "[" + group + "]", why);
                }
                if (!ok) return false;
            }
        }
        // Each member is set on a fresh scan of `edited`, since every earlier edit moves the byte
        // offsets the previous tree held.
        for (const ParamMember& m : members) {
            if (param_path.empty()) break;  // a new entry holds them already
            JsonNode now;
            if (!scan_json(edited, now, why)) return false;
            const JsonNode* object = find_json(now, param_path);
            if (!object || object->kind != JsonNode::Kind::Object) {
                why = "its entry in the description is not an object";
                return false;
            }
            if (const JsonNode* there = object->member(m.key)) {
                // Values are compared parsed, so 1.0 written as 1.00 is left alone; a value that
                // does not parse never compares equal and is replaced.
                if (value_of(edited, *there) == m.value) continue;
            } else if (m.only_to_replace) {
                continue;
            }
            if (!set_json_member(edited, param_path, m.key, one_line(m.value), why)) return false;
        }
        // nlohmann's full reader catches what the scanner only measured, such as a malformed
        // number, before the edit is handed back.
        if (!nlohmann::json::accept(edited)) {
            why = "the description would not read as JSON after the edit";
            return false;
        }
        text = std::move(edited);
        return true;
    } catch (const nlohmann::json::exception& e) {
        // A name that is not UTF-8 has no JSON string.
        why = std::string("a name JSON cannot hold: ") + e.what();
        return false;
    }
}

bool replace_description(const std::string& path, const std::string& expected, const std::string& text,
                         std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A link stays a link: its file is the one written.
    const fs::path real = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : fs::path(path);
    if (ec) {
        why = "cannot follow the link \"" + path + "\": " + ec.message();
        return false;
    }
    std::string disk, read_why;
    if (!read_file(real.string(), disk, read_why)) {
        why = "cannot read it again: " + read_why;
        return false;
    }
    // Any difference from the text last read refuses the write, whitespace included, so a save
    // from an editor is never lost.
    if (disk != expected) {
        why = kChangedOnDisk;
        return false;
    }
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) {
        why = std::string("cannot stat it: ") + std::strerror(errno);
        return false;
    }
    vexcode::OutputFile out;
    if (!out.open(real.string(), why)) return false;
    // Permission bits, setuid, setgid and sticky included, are copied onto the new file before its
    // content is written.
    if (::fchmod(out.fd(), st.st_mode & 07777) != 0) {
        why = std::string("cannot give the new file the old one's mode: ") + std::strerror(errno);
        return false;
    }
    // Another owner's file stays theirs where the system lets us say so.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)!::fchown(out.fd(), st.st_uid, st.st_gid);
    if (!out.write(text.data(), text.size(), why)) {
        why = "cannot write \"" + real.string() + "\": " + why;
        return false;
    }
    // Once more just before the rename: an editor that saved meanwhile wins.
    if (!read_file(real.string(), disk, read_why) || disk != expected) {
        why = "it changed on disk while the preview wrote it; left as it is";
        return false;
    }
    // The rename that puts the new text in place happens here; every return before it leaves the
    // file as it was.
    return out.commit(true, why);
}

}  // namespace velkaram
