/*
 * Links the preview to a sync editor: parameters are bound to the editor's tracks and then take
 * their values from those tracks' keys, and the tracks can be saved as files that the description
 * names. Each new built version seen by frame() triggers a rebind: first the parameters that the
 * description gives a "track", then those a --tracks pattern matches, all through bind_parameter.
 * That method gets tracks by name from track_index and installs a curve that reads them. frame()
 * then polls the client and hands each event to apply(), which fills the shared SyncTrack objects,
 * moves the transport and writes status lines; save() writes the tracks beside the source and
 * edits the kept description text.
 */
#include "velkaram/SyncLink.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "model/AnimCurveC.h"
#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/ParamGroupBaseC.h"
#include "model/ParameterC.h"
#include "model/TimeSpanC.h"
#include "platform/GLWindow.h"
#include "player/DemoPlayerC.h"
#include "velkaram/Builder.h"
#include "velkaram/BuiltVersion.h"
#include "velkaram/DescriptionTrackFiles.h"
#include "velkaram/StatusLines.h"
#include "velkaram/TrackBake.h"
#include "velkaram/TrackBaking.h"
#include "velkaram/TrackCurve.h"
#include "velkaram/TrackFile.h"

namespace velkaram {

namespace fs = std::filesystem;

namespace {

using json = StatusLines::json;

// The reason an entry gets when the description as a whole was not written. save() leaves such
// entries out of its per-parameter stderr lines, because the overall "not updated" line already
// gives the cause.
constexpr const char* kLeftAlone = "the description was left alone";

std::string name_or_index(const char* name, int index) {
    // A null or empty name falls back to the position; for example, an unnamed third layer is "2".
    return name && *name ? std::string(name) : std::to_string(index);
}

// A part of a LAYER/EFFECT/GROUP/PARAMETER path, with its slashes escaped.
std::string path_part(const std::string& s) {
    std::string out;
    for (char c : s) {
        // Backslashes are escaped as well, so "a/b" becomes "a\/b" and "a\b" becomes "a\\b", and a
        // part's own slash is never read as a separator.
        if (c == '/' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

int64_t offset_of(DemoLayerC* layer, DemoEffectC* effect) {
    TimeSpanC* a = layer->get_time_span();
    TimeSpanC* b = effect->get_time_span();
    // A missing span counts as 0; widening the first term makes the sum be taken in int64_t.
    return int64_t(a ? a->offset() : 0) + (b ? b->offset() : 0);
}

}  // namespace

// One bound parameter. tracks holds one index per curve channel, in channel order, valid for both
// client_.tracks() and tracks_. place is what save() passes to set_parameter_members.
struct SyncLink::Binding {
    ParameterC* param = nullptr;
    std::string path;  // LAYER/EFFECT/GROUP/PARAMETER
    std::string name;  // the track name it was given
    std::vector<size_t> tracks;
    ParamPlace place;  // where the description holds it, or would
};

SyncLink::SyncLink(DemoPlayerC& demo, StatusLines& status, Options options)
    : demo_(demo), status_(status), options_(std::move(options)), client_(options_.host, options_.port) {}

SyncLink::~SyncLink() = default;

std::string SyncLink::track_name_of_path(const std::vector<std::string>& parts) {
    // The layer is the editor's tab; a ':' elsewhere would make another one.
    auto clean = [](std::string s) {
        for (char& c : s)
            if (c == ':') c = '_';
        return s;
    };
    // For example, parts {"intro", "fx:1", "Grp", "speed"} give "intro:fx_1.Grp.speed": the layer
    // comes before the single ':', and the rest is joined by dots.
    std::string name = clean(parts.at(0)) + ":";
    for (size_t i = 1; i < parts.size(); ++i) name += (i > 1 ? "." : "") + clean(parts[i]);
    return name;
}

double SyncLink::ticks_per_row() const {
    const DemoSceneC* scene = demo_.scene();
    // A missing scene, or one without a positive beat division, counts as 4. For example, a
    // division of 4 with rows_per_beat 8 gives 256 × 4 / 8 = 128 ticks per row.
    const int32_t division = scene && scene->get_beat_division() > 0 ? scene->get_beat_division() : 4;
    return 256.0 * double(division) / double(options_.rows_per_beat);
}

size_t SyncLink::track_index(const std::string& name) {
    // Existing names are reused by linear search, so two bindings with the same track name share
    // one track and one SyncTrack.
    const std::vector<std::string>& names = client_.tracks();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    // A new SyncTrack is pushed as the name is added. tracks_ is read at the index that add_track
    // returns, here and in apply() and save(), so the two lists must grow together.
    tracks_.push_back(std::make_shared<SyncTrack>());
    const size_t index = client_.add_track(name);
    // While not connected, nothing is written here; the connection event later lists every track.
    if (client_.connected()) status_.write({{"event", "sync_track"}, {"index", index}, {"name", name}});
    return index;
}

void SyncLink::bind_parameter(ParameterC* p, int64_t offset, const std::string& name, const std::string& path,
                              const ParamPlace& place) {
    // bind() binds the description's entries before the pattern matches, so a parameter named by
    // both keeps the description's track name and place.
    for (const auto& b : bindings_)
        if (b->param == p) return;  // the description's name wins over a pattern's
    AnimCurveC* own = p->get_controller();
    const std::vector<std::string> names = track_channel_names(p, name);
    // There must be one track name per curve channel. A parameter without a controller, or whose
    // channel count differs from the number of names, is skipped with a message.
    if (names.empty() || !own || own->get_channel_count() != int(names.size())) {
        std::fprintf(stderr, "velkaram preview: %s: this kind of parameter has no keys a track could give\n", path.c_str());
        return;
    }
    for (const std::string& n : names) {
        std::string why;
        // Every name is checked before any track is created, so one bad name leaves neither a
        // half-bound parameter nor a stray track.
        if (!check_track_name(n, why)) {
            std::fprintf(stderr, "velkaram preview: %s: not a track: %s\n", path.c_str(), why.c_str());
            return;
        }
    }
    auto b = std::make_unique<Binding>();
    b->param = p;
    b->path = path;
    b->name = name;
    b->place = place;
    // Slots past the channel count stay null.
    std::array<std::shared_ptr<const SyncTrack>, 4> tracks{};
    for (size_t c = 0; c < names.size(); ++c) {
        b->tracks.push_back(track_index(names[c]));
        tracks[c] = tracks_[b->tracks.back()];
    }
    // The clock carries the same ticks_per_row that frame() and SET_ROW use, plus the layer's and
    // effect's combined offset from offset_of.
    RowClock clock;
    clock.ticks_per_row = ticks_per_row();
    clock.offset = offset;
    install_track_curve(p, tracks, clock);
    bindings_.push_back(std::move(b));
}

void SyncLink::bind() {
    // Only the bindings are dropped; tracks_ and the client's track list are kept, so keys already
    // received are still there after a rebind.
    bindings_.clear();
    DemoSceneC* scene = demo_.scene();
    if (!scene) return;

    // The description's own names: its layers, effects and groups are the scene's, in
    // the same order. The text is kept: a save edits it, and only while the file still
    // holds it.
    std::string why;
    described_ok_ = read_file(options_.source, described_, why);
    // Parsed with comments allowed and without exceptions. When the file cannot be read, an empty
    // string is parsed instead, which is discarded, so described_ok_ ends false and no description
    // entry binds.
    const json root = json::parse(described_ok_ ? described_ : std::string(), nullptr, false, true);
    described_ok_ = described_ok_ && root.is_object();
    const json* layers = nullptr;
    if (root.is_object() && root.contains("scene") && root["scene"].is_object() && root["scene"].contains("layers"))
        layers = &root["scene"]["layers"];
    // Description layers and scene layers pair up by position, stopping at the shorter list;
    // effects pair up the same way below.
    for (size_t i = 0; layers && layers->is_array() && i < layers->size() && int(i) < scene->layer_count(); ++i) {
        const json& lj = (*layers)[i];
        DemoLayerC* layer = scene->layer_at(int(i));
        if (!lj.is_object() || !lj.contains("effects") || !lj["effects"].is_array()) continue;
        for (size_t j = 0; j < lj["effects"].size() && int(j) < layer->effect_count(); ++j) {
            const json& ej = lj["effects"][j];
            DemoEffectC* effect = layer->effect_at(int(j));
            if (!ej.is_object() || !ej.contains("groups") || !ej["groups"].is_array()) continue;
            for (size_t gi = 0; gi < ej["groups"].size(); ++gi) {
                const json& gj = ej["groups"][gi];
                if (!gj.is_object() || !gj.contains("params") || !gj["params"].is_array()) continue;
                ParamGroupBaseC* group = nullptr;
                int group_index = 0;
                // A group entry finds its group by "index" when it has one, otherwise by "name",
                // taking the first group of that name; when neither yields a group, the entry is
                // skipped.
                if (gj.contains("index") && gj["index"].is_number_integer()) {
                    group_index = gj["index"].get<int>();
                    group = effect->group_at(group_index);
                } else if (gj.contains("name") && gj["name"].is_string()) {
                    for (int g = 0; g < effect->group_count() && !group; ++g)
                        if (ParamGroupBaseC* candidate = effect->group_at(g);
                            candidate && candidate->get_name() && gj["name"].get<std::string>() == candidate->get_name()) {
                            group = candidate;
                            group_index = g;
                        }
                }
                if (!group) continue;
                for (size_t pi = 0; pi < gj["params"].size(); ++pi) {
                    const json& pj = gj["params"][pi];
                    // An entry binds only with both a "track" string and a "name" string.
                    if (!pj.is_object() || !pj.contains("track") || !pj["track"].is_string() || !pj.contains("name") ||
                        !pj["name"].is_string())
                        continue;
                    // Only the first parameter with the entry's name is bound; the break ends the
                    // search.
                    for (int k = 0; k < group->param_count(); ++k) {
                        ParameterC* p = group->param_at(k);
                        if (!p || !p->get_name() || pj["name"].get<std::string>() != p->get_name()) continue;
                        // An unnamed group contributes an empty part here, whereas the pattern
                        // pass below uses the group's index.
                        const std::string path = path_part(name_or_index(layer->get_name(), int(i))) + "/" +
                                                 path_part(name_or_index(effect->get_name(), int(j))) + "/" +
                                                 path_part(group->get_name() ? group->get_name() : "") + "/" +
                                                 path_part(p->get_name());
                        // place records the entry positions gi and pi as they sit in the JSON, so
                        // that save() edits that same entry.
                        ParamPlace place;
                        place.layer = i;
                        place.effect = j;
                        place.group_entry = gi;
                        place.param_entry = pi;
                        place.group = group_index;
                        place.param = p->get_name();
                        bind_parameter(p, offset_of(layer, effect), pj["track"].get<std::string>(), path, place);
                        break;
                    }
                }
            }
        }
    }

    // Every keyable parameter whose path a --tracks pattern matches.
    if (options_.patterns.empty()) return;
    // Every layer, effect, group and parameter of the scene, in order; parameters with no
    // controller, no channels, or a curve of type AnimCurveC::kFile are not offered.
    for (int i = 0; i < scene->layer_count(); ++i) {
        DemoLayerC* layer = scene->layer_at(i);
        for (int j = 0; j < layer->effect_count(); ++j) {
            DemoEffectC* effect = layer->effect_at(j);
            for (int g = 0; g < effect->group_count(); ++g) {
                ParamGroupBaseC* group = effect->group_at(g);
                if (!group) continue;
                for (int k = 0; k < group->param_count(); ++k) {
                    ParameterC* p = group->param_at(k);
                    if (!p || !p->get_controller() || p->get_controller()->get_channel_count() < 1 ||
                        p->get_controller()->get_type() == AnimCurveC::kFile)
                        continue;
                    // The same parts make both the path and the track name; for example,
                    // "intro/fx/Grp/speed" and "intro:fx.Grp.speed".
                    const std::vector<std::string> parts{name_or_index(layer->get_name(), i),
                                                         name_or_index(effect->get_name(), j),
                                                         group->get_name() ? group->get_name() : std::to_string(g),
                                                         name_or_index(p->get_name(), k)};
                    std::string path;
                    for (const std::string& part : parts) path += (path.empty() ? "" : "/") + path_part(part);
                    bool matched = false;
                    for (const std::string& pattern : options_.patterns)
                        matched = matched || fnmatch(pattern.c_str(), path.c_str(), 0) == 0;
                    if (!matched) continue;
                    // How an entry of the description would find it, as the builder does:
                    // by a name only when no earlier one of the same name comes first.
                    ParamPlace place;
                    place.layer = size_t(i);
                    place.effect = size_t(j);
                    place.group = g;
                    place.group_name = group->get_name() ? group->get_name() : "";
                    place.group_by_name = !place.group_name.empty();
                    // For example, with groups "A", "B", "A", the third has group_by_name false
                    // and is found by its index 2; the same check runs for parameters below.
                    for (int e = 0; e < g && place.group_by_name; ++e)
                        if (ParamGroupBaseC* other = effect->group_at(e);
                            other && other->get_name() && place.group_name == other->get_name())
                            place.group_by_name = false;
                    place.param = p->get_name() ? p->get_name() : "";
                    place.param_by_name = !place.param.empty();
                    for (int e = 0; e < k && place.param_by_name; ++e)
                        if (ParameterC* other = group->param_at(e); other && other->get_name() && place.param == other->get_name())
                            place.param_by_name = false;
                    bind_parameter(p, offset_of(layer, effect), track_name_of_path(parts), path, place);
                }
            }
        }
    }
}

void SyncLink::frame(uint64_t version) {
    // Rebinding happens only when the built version changes, not on every frame.
    if (version != bound_version_) {
        bound_version_ = version;
        bind();
    }
    std::vector<SyncEvent> events;
    client_.poll(now_ms(), events);
    for (const SyncEvent& e : events) apply(e);

    // While it plays, the editor's cursor follows the demo, one SET_ROW per new row.
    player::Transport& transport = demo_.transport();
    if (client_.connected() && !transport.paused()) {
        const double ticks = double(transport.ticks_of_ms(demo_.music().time_ms()));
        // floor rather than truncation: at 128 ticks per row, ticks 1300 give row 10 and negative
        // ticks give negative rows.
        const int64_t row = int64_t(std::floor(ticks / ticks_per_row()));
        // A row is sent only when it changes and fits in an int32. last_row_ is kept through a
        // pause, so resuming on the same row sends nothing.
        if (row != last_row_ && row >= INT32_MIN && row <= INT32_MAX) {
            last_row_ = row;
            client_.send_row(int32_t(row));
        }
    }
}

void SyncLink::apply(const SyncEvent& e) {
    // m.track below indexes both names and tracks_.
    const std::vector<std::string>& names = client_.tracks();
    switch (e.kind) {
    case SyncEvent::Kind::Waiting:
        std::fprintf(stderr, "velkaram preview: no sync editor answers at %s (%s); trying again every second\n",
                     client_.address().c_str(), e.why.c_str());
        status_.write({{"event", "sync_waiting"}, {"address", client_.address()}, {"reason", e.why}});
        return;
    case SyncEvent::Kind::Connected:
        // As the library does: every key goes, the editor sends them all again.
        for (auto& t : tracks_) t->clear();
        std::fprintf(stderr, "velkaram preview: connected to the sync editor at %s\n", client_.address().c_str());
        status_.write({{"event", "sync_connected"}, {"address", client_.address()}, {"tracks", names.size()}});
        for (size_t i = 0; i < names.size(); ++i)
            status_.write({{"event", "sync_track"}, {"index", i}, {"name", names[i]}});
        return;
    case SyncEvent::Kind::Disconnected:
        std::fprintf(stderr, "velkaram preview: sync editor at %s: %s; the last values stay\n", client_.address().c_str(),
                     e.why.c_str());
        status_.write({{"event", "sync_disconnected"}, {"address", client_.address()}, {"reason", e.why}});
        return;
    case SyncEvent::Kind::Message: break;
    }
    const SyncMessage& m = e.message;
    switch (m.kind) {
    case SyncMessage::Kind::SetKey:
        tracks_[m.track]->set_key(m.key);
        status_.write({{"event", "sync_key"},
                       {"track", names[m.track]},
                       {"index", m.track},
                       {"row", m.key.row},
                       {"value", m.key.value},
                       {"type", sync_key_type_name(m.key.type)}});
        break;
    case SyncMessage::Kind::DeleteKey: {
        // had is false when no key sat at that row; it is reported as "found".
        const bool had = tracks_[m.track]->delete_key(m.key.row);
        status_.write({{"event", "sync_delete"},
                       {"track", names[m.track]},
                       {"index", m.track},
                       {"row", m.key.row},
                       {"found", had}});
        break;
    }
    case SyncMessage::Kind::SetRow: {
        // For example, row 10 at 128 ticks per row seeks to 1280; negative rows clamp to 0, and
        // rows past the int32 range clamp to INT32_MAX.
        const double ticks = std::llround(double(m.row) * ticks_per_row());
        const int32_t target = int32_t(std::clamp(ticks, 0.0, double(INT32_MAX)));
        demo_.transport().seek(target);
        status_.write(status_.time_fields({{"event", "sync_row"}, {"row", m.row}, {"ticks", target}}));
        break;
    }
    case SyncMessage::Kind::Pause:
        // While paused, frame() also stops sending rows back.
        demo_.transport().set_paused(m.pause);
        status_.write(status_.time_fields({{"event", "sync_pause"}, {"paused", m.pause}}));
        break;
    // The editor's save request takes the same path as Ctrl+S; only the "by" field differs.
    case SyncMessage::Kind::SaveTracks: save("editor"); break;
    }
}

void SyncLink::save(const char* by) {
    // Track files go into the source's folder and are named from its stem by track_file_name, one
    // for every client track, not only the bound ones.
    const fs::path source(options_.source);
    const fs::path folder = source.parent_path();
    const std::string base = source.stem().string();
    const std::vector<std::string>& names = client_.tracks();
    json files = json::array();
    std::string failed;
    // written is indexed like names and tracks_; a binding is named in the description only when
    // every one of its files was written.
    std::vector<bool> written(names.size(), false);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = track_file_name(base, names[i]);
        std::string why;
        written[i] = write_track_file((folder / name).string(), tracks_[i]->keys(), why);
        if (written[i])
            files.push_back(name);
        else
            failed += (failed.empty() ? "" : "; ") + name + ": " + why;
    }

    // The description names the files, so that a build plays them: each parameter's
    // object takes "track_file" (and "rows_per_beat" where the preview counts rows
    // otherwise), edited in place so that the rest of the file stays byte for byte.
    json params = json::array();
    std::string text = described_;
    std::string left_alone;  // why the description was not written, when it was not
    // Three cases block editing: the description was not valid JSON when bound, it can no longer
    // be read, or its text on disk differs from described_.
    if (!described_ok_) {
        left_alone = options_.source + " is not a description (JSON) the preview read";
    } else {
        // Saved by someone else since the preview read it (and not built yet): their
        // text is the one that counts, and this save does not know it.
        std::string disk, why;
        if (!read_file(options_.source, disk, why))
            left_alone = "cannot read it again: " + why;
        else if (disk != described_)
            left_alone = kChangedOnDisk;
    }
    for (const auto& b : bindings_) {
        nlohmann::json file = nlohmann::json::array();
        bool all_written = true;
        for (size_t t : b->tracks) {
            file.push_back(track_file_name(base, names[t]));
            all_written = all_written && written[t];
        }
        // One channel gives a plain string; more channels give an array of names in channel order.
        if (file.size() == 1) file = nlohmann::json(file[0]);
        json entry{{"param", b->path}, {"track", b->name}, {"track_file", file}};
        std::string why;
        if (!left_alone.empty()) {
            why = kLeftAlone;
        } else if (!all_written) {
            why = "not all of its .track files were written";
        } else {
            std::vector<ParamMember> members{{"track_file", file, false}};
            // A file read at another count of rows gives other times.
            members.push_back({"rows_per_beat", options_.rows_per_beat,
                               options_.rows_per_beat == kDefaultRowsPerBeat});
            // The status entry carries rows_per_beat only when it differs from
            // kDefaultRowsPerBeat.
            if (options_.rows_per_beat != kDefaultRowsPerBeat) entry["rows_per_beat"] = options_.rows_per_beat;
            // Each binding edits the same text in turn; a failure leaves a reason in why and that
            // entry unnamed.
            set_parameter_members(text, b->place, members, why);
        }
        // "named" is true exactly when why stayed empty.
        entry["named"] = why.empty();
        if (!why.empty()) entry["reason"] = why;
        params.push_back(entry);
    }
    // The outcome stays "unchanged" only when no edit was needed and every entry was named.
    std::string outcome = "unchanged";
    bool all_named = true;
    for (const auto& entry : params) all_named = all_named && entry["named"].get<bool>();
    if (!left_alone.empty()) {
        outcome = "left alone";
    } else if (text == described_ && !all_named) {
        // Nothing to write, and not every file named: say so rather than "unchanged".
        outcome = "left alone";
        left_alone = "nothing to write: the parameters with \"named\": false cannot be named in it (see their reasons)";
    } else if (text != described_) {
        std::string why;
        // replace_description is given the text read earlier together with the new text.
        if (replace_description(options_.source, described_, text, why)) {
            outcome = "updated";
            // What the rebuild this write brings will read; a second save before it
            // comes edits on from here.
            described_ = text;
        } else {
            outcome = "left alone";
            left_alone = why;
            // A failed write unnames every entry that had been edited, since none of those edits
            // reached the file.
            for (auto& entry : params) {
                if (!entry["named"].get<bool>()) continue;
                entry["named"] = false;
                entry["reason"] = kLeftAlone;
            }
        }
    }

    // The count covers only the files written; failures are listed separately below.
    std::fprintf(stderr, "velkaram preview: saved %zu track%s beside %s\n", files.size(), files.size() == 1 ? "" : "s",
                 options_.source.c_str());
    if (!failed.empty()) std::fprintf(stderr, "velkaram preview: tracks not saved: %s\n", failed.c_str());
    if (outcome == "updated")
        std::fprintf(stderr, "velkaram preview: %s names the tracks' files (\"track_file\")\n", options_.source.c_str());
    if (!left_alone.empty())
        std::fprintf(stderr, "velkaram preview: %s not updated: %s\n", options_.source.c_str(), left_alone.c_str());
    for (const auto& entry : params)
        if (!entry["named"].get<bool>() && entry["reason"] != kLeftAlone)
            std::fprintf(stderr, "velkaram preview: %s: its files are not named in %s: %s\n",
                         entry["param"].get<std::string>().c_str(), options_.source.c_str(),
                         entry["reason"].get<std::string>().c_str());
    // A source given without a directory has an empty folder, which is reported as ".".
    json line{{"event", "sync_save"}, {"by", by}, {"folder", folder.empty() ? "." : folder.string()}, {"files", files}, {"params", params}};
    line["description"] = outcome;
    if (!left_alone.empty()) line["description_reason"] = left_alone;
    if (!failed.empty()) line["error"] = failed;
    status_.write(line);
}

void SyncLink::on_message(const platform::WindowMessage& m) {
    // Any modifier set that includes Ctrl counts, with the letter in either case.
    if (m.kind == platform::WindowMessageKind::kKeyDown && (m.mods & platform::kModCtrl) && (m.code == 's' || m.code == 'S'))
        save("Ctrl+S");
}

}  // namespace velkaram
