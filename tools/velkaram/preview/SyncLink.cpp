#include "velkaram/SyncLink.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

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
#include "velkaram/BuiltVersion.h"
#include "velkaram/StatusLines.h"
#include "velkaram/TrackBake.h"
#include "velkaram/TrackBaking.h"
#include "velkaram/TrackCurve.h"
#include "velkaram/TrackFile.h"

namespace velkaram {

namespace fs = std::filesystem;

namespace {

using json = StatusLines::json;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string name_or_index(const char* name, int index) {
    return name && *name ? std::string(name) : std::to_string(index);
}

// A part of a LAYER/EFFECT/GROUP/PARAMETER path, with its slashes escaped.
std::string path_part(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '/' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

int64_t offset_of(DemoLayerC* layer, DemoEffectC* effect) {
    TimeSpanC* a = layer->get_time_span();
    TimeSpanC* b = effect->get_time_span();
    return int64_t(a ? a->offset() : 0) + (b ? b->offset() : 0);
}

}  // namespace

struct SyncLink::Binding {
    ParameterC* param = nullptr;
    std::string path;  // LAYER/EFFECT/GROUP/PARAMETER
    std::string name;  // the track name it was given
    std::vector<size_t> tracks;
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
    std::string name = clean(parts.at(0)) + ":";
    for (size_t i = 1; i < parts.size(); ++i) name += (i > 1 ? "." : "") + clean(parts[i]);
    return name;
}

double SyncLink::ticks_per_row() const {
    const DemoSceneC* scene = demo_.scene();
    const int32_t division = scene && scene->get_beat_division() > 0 ? scene->get_beat_division() : 4;
    return 256.0 * double(division) / double(options_.rows_per_beat);
}

size_t SyncLink::track_index(const std::string& name) {
    const std::vector<std::string>& names = client_.tracks();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    tracks_.push_back(std::make_shared<SyncTrack>());
    const size_t index = client_.add_track(name);
    if (client_.connected()) status_.write({{"event", "sync_track"}, {"index", index}, {"name", name}});
    return index;
}

void SyncLink::bind_parameter(ParameterC* p, int64_t offset, const std::string& name, const std::string& path) {
    for (const auto& b : bindings_)
        if (b->param == p) return;  // the description's name wins over a pattern's
    AnimCurveC* own = p->get_controller();
    const std::vector<std::string> names = track_channel_names(p, name);
    if (names.empty() || !own || own->get_channel_count() != int(names.size())) {
        std::fprintf(stderr, "velkaram preview: %s: this kind of parameter has no keys a track could give\n", path.c_str());
        return;
    }
    for (const std::string& n : names) {
        std::string why;
        if (!check_track_name(n, why)) {
            std::fprintf(stderr, "velkaram preview: %s: not a track: %s\n", path.c_str(), why.c_str());
            return;
        }
    }
    auto b = std::make_unique<Binding>();
    b->param = p;
    b->path = path;
    b->name = name;
    std::array<std::shared_ptr<const SyncTrack>, 4> tracks{};
    for (size_t c = 0; c < names.size(); ++c) {
        b->tracks.push_back(track_index(names[c]));
        tracks[c] = tracks_[b->tracks.back()];
    }
    RowClock clock;
    clock.ticks_per_row = ticks_per_row();
    clock.offset = offset;
    install_track_curve(p, tracks, clock);
    bindings_.push_back(std::move(b));
}

void SyncLink::bind() {
    bindings_.clear();
    DemoSceneC* scene = demo_.scene();
    if (!scene) return;

    // The description's own names: its layers, effects and groups are the scene's, in
    // the same order.
    const json root = json::parse(read_text(options_.source), nullptr, false, true);
    const json* layers = nullptr;
    if (root.is_object() && root.contains("scene") && root["scene"].is_object() && root["scene"].contains("layers"))
        layers = &root["scene"]["layers"];
    for (size_t i = 0; layers && layers->is_array() && i < layers->size() && int(i) < scene->layer_count(); ++i) {
        const json& lj = (*layers)[i];
        DemoLayerC* layer = scene->layer_at(int(i));
        if (!lj.is_object() || !lj.contains("effects") || !lj["effects"].is_array()) continue;
        for (size_t j = 0; j < lj["effects"].size() && int(j) < layer->effect_count(); ++j) {
            const json& ej = lj["effects"][j];
            DemoEffectC* effect = layer->effect_at(int(j));
            if (!ej.is_object() || !ej.contains("groups") || !ej["groups"].is_array()) continue;
            for (const json& gj : ej["groups"]) {
                if (!gj.is_object() || !gj.contains("params") || !gj["params"].is_array()) continue;
                ParamGroupBaseC* group = nullptr;
                if (gj.contains("index") && gj["index"].is_number_integer()) {
                    group = effect->group_at(gj["index"].get<int>());
                } else if (gj.contains("name") && gj["name"].is_string()) {
                    for (int g = 0; g < effect->group_count() && !group; ++g)
                        if (ParamGroupBaseC* candidate = effect->group_at(g);
                            candidate && candidate->get_name() && gj["name"].get<std::string>() == candidate->get_name())
                            group = candidate;
                }
                if (!group) continue;
                for (const json& pj : gj["params"]) {
                    if (!pj.is_object() || !pj.contains("track") || !pj["track"].is_string() || !pj.contains("name") ||
                        !pj["name"].is_string())
                        continue;
                    for (int k = 0; k < group->param_count(); ++k) {
                        ParameterC* p = group->param_at(k);
                        if (!p || !p->get_name() || pj["name"].get<std::string>() != p->get_name()) continue;
                        const std::string path = path_part(name_or_index(layer->get_name(), int(i))) + "/" +
                                                 path_part(name_or_index(effect->get_name(), int(j))) + "/" +
                                                 path_part(group->get_name() ? group->get_name() : "") + "/" +
                                                 path_part(p->get_name());
                        bind_parameter(p, offset_of(layer, effect), pj["track"].get<std::string>(), path);
                        break;
                    }
                }
            }
        }
    }

    // Every keyable parameter whose path a --tracks pattern matches.
    if (options_.patterns.empty()) return;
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
                    const std::vector<std::string> parts{name_or_index(layer->get_name(), i),
                                                         name_or_index(effect->get_name(), j),
                                                         group->get_name() ? group->get_name() : std::to_string(g),
                                                         name_or_index(p->get_name(), k)};
                    std::string path;
                    for (const std::string& part : parts) path += (path.empty() ? "" : "/") + path_part(part);
                    bool matched = false;
                    for (const std::string& pattern : options_.patterns)
                        matched = matched || fnmatch(pattern.c_str(), path.c_str(), 0) == 0;
                    if (matched) bind_parameter(p, offset_of(layer, effect), track_name_of_path(parts), path);
                }
            }
        }
    }
}

void SyncLink::frame(uint64_t version) {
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
        const int64_t row = int64_t(std::floor(ticks / ticks_per_row()));
        if (row != last_row_ && row >= INT32_MIN && row <= INT32_MAX) {
            last_row_ = row;
            client_.send_row(int32_t(row));
        }
    }
}

void SyncLink::apply(const SyncEvent& e) {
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
        const bool had = tracks_[m.track]->delete_key(m.key.row);
        status_.write({{"event", "sync_delete"},
                       {"track", names[m.track]},
                       {"index", m.track},
                       {"row", m.key.row},
                       {"found", had}});
        break;
    }
    case SyncMessage::Kind::SetRow: {
        const double ticks = std::llround(double(m.row) * ticks_per_row());
        const int32_t target = int32_t(std::clamp(ticks, 0.0, double(INT32_MAX)));
        demo_.transport().seek(target);
        status_.write(status_.time_fields({{"event", "sync_row"}, {"row", m.row}, {"ticks", target}}));
        break;
    }
    case SyncMessage::Kind::Pause:
        demo_.transport().set_paused(m.pause);
        status_.write(status_.time_fields({{"event", "sync_pause"}, {"paused", m.pause}}));
        break;
    case SyncMessage::Kind::SaveTracks: save("editor"); break;
    }
}

void SyncLink::save(const char* by) {
    const fs::path source(options_.source);
    const fs::path folder = source.parent_path();
    const std::string base = source.stem().string();
    const std::vector<std::string>& names = client_.tracks();
    json files = json::array();
    std::string failed;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = track_file_name(base, names[i]);
        std::string why;
        if (write_track_file((folder / name).string(), tracks_[i]->keys(), why))
            files.push_back(name);
        else
            failed += (failed.empty() ? "" : "; ") + name + ": " + why;
    }
    // What a description writes to play them without the editor.
    json params = json::array();
    for (const auto& b : bindings_) {
        json file = json::array();
        for (size_t t : b->tracks) file.push_back(track_file_name(base, names[t]));
        params.push_back({{"param", b->path}, {"track", b->name}, {"track_file", file.size() == 1 ? file[0] : file}});
    }
    std::fprintf(stderr, "velkaram preview: saved %zu track%s beside %s\n", files.size(), files.size() == 1 ? "" : "s",
                 options_.source.c_str());
    if (!failed.empty()) std::fprintf(stderr, "velkaram preview: tracks not saved: %s\n", failed.c_str());
    json line{{"event", "sync_save"}, {"by", by}, {"folder", folder.empty() ? "." : folder.string()}, {"files", files}, {"params", params}};
    if (!failed.empty()) line["error"] = failed;
    status_.write(line);
}

void SyncLink::on_message(const platform::WindowMessage& m) {
    if (m.kind == platform::WindowMessageKind::kKeyDown && (m.mods & platform::kModCtrl) && (m.code == 's' || m.code == 'S'))
        save("Ctrl+S");
}

}  // namespace velkaram
