#include "velkaram/DescriptionDecompile.h"
#include "velkaram/FileIdentity.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "demosystem/ChunkLoop.h"
#include "demosystem/ChunkReaderC.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/ClassDescC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/DeviceIfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/ImportedItemC.h"
#include "document/DocumentLoaderC.h"
#include "document/DocumentSaverC.h"
#include "document/LoadedDocument.h"
#include "model/AnimCurveC.h"
#include "model/ColorParamC.h"
#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/FileParamC.h"
#include "model/FileRefKeyC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParamGroupBaseC.h"
#include "model/ParameterC.h"
#include "model/SceneItemC.h"
#include "model/SceneToImageC.h"
#include "model/SharedBufferC.h"
#include "model/TimeSpanC.h"
#include "model/ValueKeyC.h"
#include "model/Vector2ParamC.h"
#include "support/FileSourceC.h"
#include "support/OutputFile.h"
#include "velkaram/Description.h"
#include "velkaram/DescriptionChunks.h"
#include "velkaram/LocatedJson.h"

namespace velkaram {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Compares bit patterns rather than values, so -0.0 differs from 0.0 and a NaN equals an identical
// NaN; a default is therefore only omitted when it is stored exactly.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each element goes through float_value; the callers pass 2 for vectors and 4 for colours.
json floats_json(const float* f, int n) {
    json a = json::array();
    for (int i = 0; i < n; ++i) a.push_back(float_value(f[i]));
    return a;
}

// Each half becomes zero-padded hex, e.g. 4096 gives "0x00001000", so the description shows
// identifiers in a fixed width.
json ident_json(const ClassIdentC& id) {
    char a[16], b[16];
    std::snprintf(a, sizeof a, "0x%08x", id.first);
    std::snprintf(b, sizeof b, "0x%08x", id.second);
    return json::array({a, b});
}

// unique_ptr deleter for objects made by the class factory: they are given back with release()
// instead of delete.
struct Releaser {
    template <class T>
    void operator()(T* o) const {
        o->release();
    }
};

// One file that an item carries, as an importer would read it from disk.
struct Embedded {
    // The name as stored in the item, which is the path the file is written to and imported from.
    std::string name;
    // The file's contents exactly as saved in the item.
    std::vector<uint8_t> bytes;
};

// What the importers' items store of their files, taken from their saved chunks; the
// layouts are those the items' own save writes. An item of another class, or one
// whose chunks are not of this layout, gives nothing and is kept as chunks.
struct Extracted {
    std::vector<Embedded> files;
    // Empty unless a layout was recognised.
    std::string file;   // the name to import
    std::string alpha;  // RGB+A: the alpha map's name
    // Set only when every chunk the layout needs was seen and the whole buffer parsed.
    bool ok = false;
};

// The field is a 32-bit length followed by that many bytes. The length is checked against the
// chunk's payload before the resize, so a damaged length such as 12 in a 10-byte chunk fails with
// kChunkReadFailed instead of allocating; a length of 0 reads nothing and succeeds.
int read_bytes_field(ChunkReaderC* r, std::vector<uint8_t>& out) {
    uint32_t size = 0;
    if (int e = r->read(&size, sizeof size)) return e;
    if (size > r->chunk_payload_size()) return kChunkReadFailed;
    out.resize(size);
    return size ? r->read(out.data(), size) : 0;
}

// Reads into a fixed 2048-byte buffer; on an error `out` is left as it was.
int read_name_text(ChunkReaderC* r, std::string& out) {
    char text[2048];
    int e = r->read_text(text, sizeof text);
    if (e == 0) out = text;
    return e;
}

// Chooses the layout by class name and parses the item's saved chunks with a chunk loop. Chunks of
// a version other than 1 are skipped without error, so an item saved in another version leaves its
// flags false and gives ok == false.
Extracted extract_files(ImportedItemC* item, const std::vector<uint8_t>& chunks) {
    Extracted x;
    // A null class name becomes empty, which matches none of the branches below.
    const std::string cls = item->get_class_name() ? item->get_class_name() : "";
    std::string why;
    bool parsed = false;
    if (cls == "Image" || cls == "Gray RAM image") {
        std::string name;
        std::vector<uint8_t> bytes;
        bool has_name = false, has_bytes = false;
        // `why` receives load_chunks' reason on failure; here only the boolean result is used.
        parsed = load_chunks(
            [&](ChunkReaderC* r) {
                return load_chunk_loop(r, [&](uint32_t id, uint32_t version) -> int {
                    if (version != 1) return 0;
                    // The comma expression sets the flag before reading, so the flag records that
                    // the chunk was seen even when the read then fails.
                    if (id == 0x1000) return has_name = true, read_name_text(r, name);
                    if (id == 0x2000) return has_bytes = true, read_bytes_field(r, bytes);
                    return 0;
                });
            },
            chunks, nullptr, why);
        // The name and the bytes are both required; one without the other is not extracted.
        if (parsed && has_name && has_bytes) {
            x.file = name;
            x.files.push_back(Embedded{name, std::move(bytes)});
            x.ok = true;
        }
    } else if (cls == "RGB+A image") {
        std::string colour, alpha;
        std::vector<uint8_t> colour_bytes, alpha_bytes;
        bool has_names = false, has_bytes = false;
        parsed = load_chunks(
            [&](ChunkReaderC* r) {
                return load_chunk_loop(r, [&](uint32_t id, uint32_t version) -> int {
                    if (version != 1) return 0;
                    // Chunk 0x1000 holds both names, colour first and then alpha; chunk 0x2000
                    // holds both byte fields in the same order.
                    if (id == 0x1000) {
                        has_names = true;
                        int e = read_name_text(r, colour);
                        return e ? e : read_name_text(r, alpha);
                    }
                    if (id == 0x2000) {
                        has_bytes = true;
                        int e = read_bytes_field(r, colour_bytes);
                        return e ? e : read_bytes_field(r, alpha_bytes);
                    }
                    return 0;
                });
            },
            chunks, nullptr, why);
        if (parsed && has_names && has_bytes) {
            // The colour file is the one imported; the alpha file is passed separately as the
            // alpha map.
            x.file = colour;
            x.alpha = alpha;
            x.files.push_back(Embedded{colour, std::move(colour_bytes)});
            x.files.push_back(Embedded{alpha, std::move(alpha_bytes)});
            x.ok = true;
        }
    } else if (cls == "Image-zoom") {
        std::string name;
        // The zoom item keeps its files in a cache. That cache is loaded from chunk 0x3000, and
        // each of its entries becomes one embedded file.
        vexcode::FileSourceC cache;
        bool has_name = false, has_cache = false;
        parsed = load_chunks(
            [&](ChunkReaderC* r) {
                return load_chunk_loop(r, [&](uint32_t id, uint32_t version) -> int {
                    if (version != 1) return 0;
                    if (id == 0x1000) return has_name = true, read_name_text(r, name);
                    // load_cache's result is converted to the loop's int error code.
                    if (id == 0x3000) return has_cache = true, int(cache.load_cache(r));
                    return 0;
                });
            },
            chunks, nullptr, why);
        if (parsed && has_name && has_cache) {
            x.file = name;
            for (int32_t i = 0; i < cache.cache_count(); ++i) {
                const auto* e = cache.cache_entry(i);
                // Missing entries are skipped, not treated as failure.
                if (!e) continue;
                x.files.push_back(Embedded{e->name.text(), std::vector<uint8_t>(e->data, e->data + e->size)});
            }
            // ok is set even when the cache holds no entries; imported_json rejects an empty file
            // list.
            x.ok = true;
        }
    }
    return x;
}

// A stored name that can be written below the output folder as it stands: relative,
// "/"-separated, without "." or ".." parts. Anything else (a drive path, "\\" from
// another system, a way out of the folder) is never used as a path.
bool safe_relative(const std::string& name) {
    // Examples: "pics/a.png" passes; "/a", "a//b", "a/", "./a", "../a" and "C:/a" all fail. The
    // ":" check rejects drive letters and "\\" rejects another system's separators.
    if (name.empty() || name.size() > 1024 || name[0] == '/') return false;
    if (name.find_first_of("\\:") != std::string::npos) return false;
    // Control characters, including a NUL byte inside the string, are refused.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Each "/"-separated part must be non-empty, not "." or "..", and at most 255 bytes.
        if (part.empty() || part == "." || part == ".." || part.size() > 255) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Holds one run's state. numbers_ maps file handles to their list index. written_ records every
// file name planned with its bytes, so two items that name one file must agree. created_ lists the
// paths this run made, for undo, and notes_ collects the objects that fell back to chunks.
class Decompiler {
public:
    Decompiler(ClassFactoryC& factory, LoadedDocument& doc, fs::path out_dir, std::string files_dir,
               std::string description_name, bool force, std::string input)
        : factory_(factory),
          doc_(doc),
          out_dir_(std::move(out_dir)),
          files_dir_(std::move(files_dir)),
          description_name_(std::move(description_name)),
          force_(force),
          input_(std::move(input)) {
        // File references in parameters and keys are written as these indices.
        for (int32_t i = 0; i < doc.files().get_file_count(); ++i) numbers_[doc.files().get_file(i)] = i;
    }

    // ordered_json keeps insertion order, so the keys appear in the description in the order set
    // here.
    json describe() {
        json root;
        root["format_version"] = kDescriptionVersion;
        root["scene"] = scene_json(&doc_.scene());
        root["music"] = text_value(doc_.music());
        json devices = json::array();
        for (int32_t i = 0; i < doc_.devices().get_device_count(); ++i) devices.push_back(device_json(doc_.devices().get_device(i)));
        root["devices"] = devices;
        json files = json::array();
        for (int32_t i = 0; i < doc_.files().get_file_count(); ++i) files.push_back(file_json(i));
        root["files"] = files;
        return root;
    }

    // Folders are added before the files inside them, so removing in reverse order empties each
    // folder before removing it.
    const std::vector<fs::path>& created() const { return created_; }

    // Returns an empty vector when the file cannot be opened; it is used to compare an existing
    // file with the bytes to be written.
    static std::vector<uint8_t> read_all(const fs::path& p) {
        std::vector<uint8_t> bytes;
        if (std::FILE* in = std::fopen(p.c_str(), "rb")) {
            uint8_t buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(in);
        }
        return bytes;
    }
    const std::vector<std::string>& notes() const { return notes_; }

private:
    // A null handle, or one not in the document's list, becomes JSON null.
    json number_of(FileRefC* handle) {
        if (!handle) return nullptr;
        auto it = numbers_.find(handle);
        return it == numbers_.end() ? json(nullptr) : json(it->second);
    }

    // The class by name, and by identifier too when the name alone would find another.
    void class_of(json& j, const char* own_name, const ClassIdentC& ident) {
        // The registered name, which the object's own may differ from.
        PluginClass::ClassDescC* registered = factory_.find_descriptor(ident);
        // The registered descriptor's name wins over the object's own; the object's name is used
        // only when the identifier is not registered.
        const char* name = registered && registered->get_name() ? registered->get_name() : own_name;
        j["class_name"] = text_value(name ? name : "");
        // The builder finds a class by name. Here the first descriptor with that name is located,
        // and if its identifier differs from the object's, the identifier is written as well. For
        // example, if two classes share a name and this one is registered second, the identifier
        // is added. A name that matches no descriptor also gets the identifier, after the loop.
        for (int i = 0; i < factory_.get_classdesc_count(); ++i) {
            PluginClass::ClassDescC* d = factory_.get_classdesc(i);
            if (!d || !d->get_name() || !name || std::strcmp(d->get_name(), name) != 0) continue;
            if (d->class_ident() != ident) j["class_ident"] = ident_json(ident);
            return;
        }
        j["class_ident"] = ident_json(ident);
    }

    json segment_json(TimeSpanC* span) {
        json keys = json::array();
        for (int i = 0; i < span->key_count(); ++i) {
            AnimKeyC* k = span->key_at(i);
            // Bit 0 of the key flags is masked off. A key whose other bits are all clear is
            // written as its time alone; flags 0x03, for example, give {"time": t, "flags": 2}.
            if (k->get_flags() & 0xFE)
                keys.push_back(json{{"time", k->get_time()}, {"flags", k->get_flags() & 0xFE}});
            else
                keys.push_back(k->get_time());
        }
        return json{{"offset", span->get_offset()}, {"keys", keys}};
    }

    json scene_json(DemoSceneC* s) {
        json j;
        j["name"] = text_value(s->get_name());
        j["length"] = s->get_length();
        j["width"] = s->get_width();
        j["height"] = s->get_height();
        j["tempo"] = s->get_tempo();
        j["beat_division"] = s->get_beat_division();
        j["grid"] = json::array({s->get_grid_a(), s->get_grid_b()});
        j["view_value"] = s->get_view_value();
        const RgbaC& b = s->get_background();
        const float bg[4] = {b.r, b.g, b.b, b.a};
        j["background"] = floats_json(bg, 4);
        json markers = json::array();
        for (int i = 0; i < s->marker_count(); ++i) {
            const DemoSceneC::Marker& m = s->marker_at(i);
            markers.push_back(json{{"time", m.time}, {"value", m.value}, {"name", text_value(m.name)}});
        }
        j["markers"] = markers;
        json layers = json::array();
        for (int l = 0; l < s->layer_count(); ++l) {
            DemoLayerC* layer = s->layer_at(l);
            json lj;
            lj["name"] = text_value(layer->get_name());
            // Layer flags are written only when they differ from DemoLayerC::kDefaultFlags.
            if (layer->get_flags() != DemoLayerC::kDefaultFlags) lj["flags"] = layer->get_flags();
            lj["segment"] = segment_json(layer->get_time_span());
            json effects = json::array();
            for (int e = 0; e < layer->effect_count(); ++e) effects.push_back(effect_json(layer->effect_at(e)));
            lj["effects"] = effects;
            layers.push_back(lj);
        }
        j["layers"] = layers;
        return j;
    }

    // A new object of the same class identifier, made by the factory and released when the pointer
    // goes out of scope. It is null when the factory cannot make the class. The pointer is
    // converted through EditableObjC to reach DemoEffectC.
    std::unique_ptr<DemoEffectC, Releaser> fresh_effect(DemoEffectC* like) {
        BaseObjC* o = factory_.create(like->get_class_ident());
        return std::unique_ptr<DemoEffectC, Releaser>(o ? static_cast<DemoEffectC*>(static_cast<EditableObjC*>(o))
                                                        : nullptr);
    }

    json effect_json(DemoEffectC* e) {
        json j;
        class_of(j, e->get_class_name(), e->get_class_ident());
        j["name"] = text_value(e->get_name() ? e->get_name() : "");
        auto fresh = fresh_effect(e);
        // Flags are written when they differ from the new effect's, or always when no new effect
        // could be made.
        if (!fresh || e->get_flags() != fresh->get_flags()) j["flags"] = e->get_flags();
        j["segment"] = segment_json(e->get_time_span());
        json groups = json::array();
        for (int g = 0; g < e->group_count(); ++g) {
            ParamGroupBaseC* group = e->group_at(g);
            if (!group) continue;
            // fg is null when there is no new effect or it has fewer groups; then index and flags
            // are both written.
            ParamGroupBaseC* fg = fresh && g < fresh->group_count() ? fresh->group_at(g) : nullptr;
            json gj;
            const std::string name = group->get_name() ? group->get_name() : "";
            gj["name"] = text_value(name);
            // The index is written only when the name at this position differs from the new
            // effect's, so the builder can place a group whose name does not identify it.
            if (!fg || name != (fg->get_name() ? fg->get_name() : "")) gj["index"] = g;
            if (!fg || group->get_flags() != fg->get_flags()) gj["flags"] = group->get_flags();
            json params = json::array();
            for (int k = 0; k < group->param_count(); ++k)
                if (ParameterC* p = group->param_at(k)) params.push_back(param_json(e, g, k, p));
            gj["params"] = params;
            groups.push_back(gj);
        }
        j["groups"] = groups;
        // State of the effect's own beyond its groups (a plugin's private chunks) is
        // only reproduced by the effect's chunks.
        const std::vector<uint8_t> chunks = save_chunks([e](ChunkWriterC* w) { return e->save(w); }, &doc_.files());
        // Round trip: the description is applied to a second new effect, and it is kept only if
        // that effect saves exactly the same chunks. A DescriptionFailure from applying it is
        // treated like a mismatch.
        if (auto again = fresh_effect(e)) {
            try {
                apply_effect(again.get(), j, "effect", doc_resolver());
                if (save_chunks([&again](ChunkWriterC* w) { return again->save(w); }, &doc_.files()) == chunks) return j;
            } catch (const DescriptionFailure&) {
            }
        }
        // The fallback carries only the class and the chunks; the name, segment and groups built
        // above are dropped.
        json raw;
        class_of(raw, e->get_class_name(), e->get_class_ident());
        raw["chunks"] = base64_encode(chunks);
        notes_.push_back("effect \"" + std::string(e->get_name() ? e->get_name() : "") + "\" is kept as its chunks");
        return raw;
    }

    FileResolver doc_resolver() {
        // Resolves a file number back to its handle. Null, a non-integer or an index outside the
        // list resolves to nullptr; the second argument is not used.
        return [this](const JsonValue& v, const std::string&) -> FileRefC* {
            if (v.is_null() || !v.is_number_integer()) return nullptr;
            const int32_t n = v.get<int32_t>();
            return n >= 0 && n < doc_.files().get_file_count() ? doc_.files().get_file(n) : nullptr;
        };
    }

    // The parameter of a newly made effect of the same class at the same place: the
    // defaults a description leaves out, and the object decompile checks itself on.
    ParameterC* fresh_param(DemoEffectC* fresh, int g, int k) {
        // Null when the new effect lacks the group or the parameter at that position.
        if (!fresh || g >= fresh->group_count()) return nullptr;
        ParamGroupBaseC* group = fresh->group_at(g);
        if (!group || k >= group->param_count()) return nullptr;
        return group->param_at(k);
    }

    json static_json(ParameterC* p) {
        // The type tag selects the cast. If the object is not of the class the tag names, the
        // value is JSON null.
        switch (p->get_type()) {
            case ParameterC::kTypeInt:
                if (auto* ip = dynamic_cast<IntParamC*>(p)) return ip->static_value();
                break;
            case ParameterC::kTypeFloat:
                if (auto* fp = dynamic_cast<FloatParamC*>(p)) return float_value(fp->static_value());
                break;
            case ParameterC::kTypeVector2:
                if (auto* vp = dynamic_cast<Vector2ParamC*>(p)) {
                    const float f[2] = {vp->static_value().x, vp->static_value().y};
                    return floats_json(f, 2);
                }
                break;
            case ParameterC::kTypeColor:
                if (auto* cp = dynamic_cast<ColorParamC*>(p)) {
                    const RgbaC& c = cp->static_value();
                    const float f[4] = {c.r, c.g, c.b, c.a};
                    return floats_json(f, 4);
                }
                break;
            case ParameterC::kTypeFile:
                if (auto* fp = dynamic_cast<FileParamC*>(p)) {
                    json j{{"file", number_of(fp->static_file())}};
                    // The time offset is omitted when it is 0, and the time scale when it is
                    // bit-for-bit 1.0.
                    if (fp->static_time_offset() != 0) j["time_offset"] = fp->static_time_offset();
                    if (!same_bits(fp->static_time_scale(), 1.0f)) j["time_scale"] = float_value(fp->static_time_scale());
                    return j;
                }
                break;
        }
        return nullptr;
    }

    // Range, increment, labels and filters where they differ from the fresh ones.
    void limits_json(json& j, ParameterC* p, ParameterC* f) {
        if (!same_bits(p->get_increment(), f->get_increment())) j["increment"] = float_value(p->get_increment());
        if (p->get_step_count() != f->get_step_count()) j["step_count"] = p->get_step_count();
        if (auto* ip = dynamic_cast<IntParamC*>(p)) {
            auto* fi = dynamic_cast<IntParamC*>(f);
            // A range is written only when the new parameter is of the same class and a minimum or
            // maximum differs.
            if (fi && (ip->get_minimum() != fi->get_minimum() || ip->get_maximum() != fi->get_maximum()))
                j["range"] = json{{"minimum", ip->get_minimum()}, {"maximum", ip->get_maximum()}};
            // Labels are compared by count, then pair by pair. If the new parameter is not an
            // IntParamC, same_labels is false and the labels are written, even as an empty list.
            bool same_labels = fi && ip->label_count() == fi->label_count();
            for (int i = 0; same_labels && i < ip->label_count(); ++i)
                same_labels = ip->label_value(i) == fi->label_value(i) &&
                              std::strcmp(ip->label_text(i), fi->label_text(i)) == 0;
            if (!same_labels) {
                json labels = json::array();
                for (int i = 0; i < ip->label_count(); ++i)
                    labels.push_back(json{{"value", ip->label_value(i)}, {"text", text_value(ip->label_text(i))}});
                j["labels"] = labels;
            }
        } else if (auto* fp = dynamic_cast<FloatParamC*>(p)) {
            auto* ff = dynamic_cast<FloatParamC*>(f);
            if (ff && (!same_bits(fp->get_minimum(), ff->get_minimum()) || !same_bits(fp->get_maximum(), ff->get_maximum())))
                j["range"] = json{{"minimum", float_value(fp->get_minimum())}, {"maximum", float_value(fp->get_maximum())}};
        } else if (auto* vp = dynamic_cast<Vector2ParamC*>(p)) {
            auto* fv = dynamic_cast<Vector2ParamC*>(f);
            if (fv) {
                const Vec2C a = vp->get_minimum(), b = vp->get_maximum(), c = fv->get_minimum(), d = fv->get_maximum();
                if (!same_bits(a.x, c.x) || !same_bits(a.y, c.y) || !same_bits(b.x, d.x) || !same_bits(b.y, d.y)) {
                    const float lo[2] = {a.x, a.y}, hi[2] = {b.x, b.y};
                    j["range"] = json{{"minimum", floats_json(lo, 2)}, {"maximum", floats_json(hi, 2)}};
                }
            }
        } else if (auto* fp2 = dynamic_cast<FileParamC*>(p)) {
            auto* ff = dynamic_cast<FileParamC*>(f);
            // Both filters are written together when either differs. The family identifier is
            // repacked as a ClassIdentC only to reuse the hex format.
            if (ff && (fp2->get_family_filter() != ff->get_family_filter() ||
                       fp2->get_class_filter() != ff->get_class_filter())) {
                const FamilyIdentC fam = fp2->get_family_filter();
                j["filters"] = json{{"family", ident_json(ClassIdentC(fam.first, fam.second))},
                                    {"class", ident_json(fp2->get_class_filter())}};
            }
        }
    }

    json controller_json(ParameterC* p) {
        AnimCurveC* c = p->get_controller();
        if (!c) return nullptr;
        // A curve with no keys that holds both ends is described as no controller.
        if (c->key_count() == 0 && c->get_before_mode() == AnimCurveC::kHoldEnds &&
            c->get_after_mode() == AnimCurveC::kHoldEnds)
            return nullptr;
        json j;
        if (c->get_before_mode() != AnimCurveC::kHoldEnds) j["before_mode"] = c->get_before_mode();
        if (c->get_after_mode() != AnimCurveC::kHoldEnds) j["after_mode"] = c->get_after_mode();
        const int32_t type = c->get_type();
        // Each curve type has a default key flag: hold for int curves, file-key for file curves,
        // smooth otherwise. A key whose masked flags equal that default omits "flags".
        const uint32_t default_flags = type == AnimCurveC::kInt    ? AnimKeyC::kHold
                                       : type == AnimCurveC::kFile ? AnimKeyC::kFileKey
                                                                   : AnimKeyC::kSmooth;
        json keys = json::array();
        for (int i = 0; i < c->key_count(); ++i) {
            AnimKeyC* k = c->key_at(i);
            json kj{{"time", k->get_time()}};
            const uint32_t flags = k->get_flags() & 0xFE;
            if (flags != default_flags) kj["flags"] = flags;
            if (auto* fk = dynamic_cast<FileRefKeyC*>(k)) {
                kj["file"] = number_of(fk->file());
                if (fk->time_offset() != 0) kj["time_offset"] = fk->time_offset();
                if (!same_bits(fk->time_scale(), 1.0f)) kj["time_scale"] = float_value(fk->time_scale());
            } else if (auto* vk = dynamic_cast<ValueKeyC*>(k)) {
                // A one-channel value is a plain number; two or more channels give an array.
                kj["value"] = vk->channel_count() == 1 ? float_value(vk->values()[0])
                                                       : floats_json(vk->values(), vk->channel_count());
                const std::pair<const char*, float> extra[] = {{"ease_in", vk->ease_in()},
                                                               {"ease_out", vk->ease_out()},
                                                               {"tension", vk->tension()},
                                                               {"continuity", vk->continuity()},
                                                               {"bias", vk->bias()}};
                // Ease, tension, continuity and bias are omitted when they are bit-for-bit 0.0; a
                // -0.0 is therefore still written.
                for (const auto& [name, value] : extra)
                    if (!same_bits(value, 0.0f)) kj[name] = float_value(value);
            }
            keys.push_back(kj);
        }
        j["keys"] = keys;
        return j;
    }

    std::vector<uint8_t> chunks_of(ParameterC* p) {
        // Parameter chunks are saved against the document's file list, so two parameters referring
        // to the same file compare equal.
        return save_chunks([p](ChunkWriterC* w) { return p->save(w); }, &doc_.files());
    }

    // Whether the description, applied to a parameter of a newly made effect, saves the
    // same chunks as the parameter; `flags_out` gets the flags it ended with.
    bool reproduces(DemoEffectC* e, int g, int k, ParameterC* p, const json& desc, uint32_t* flags_out) {
        // Each call makes its own new effect, so a failed earlier attempt leaves nothing behind
        // for the next.
        auto fresh = fresh_effect(e);
        ParameterC* f = fresh_param(fresh.get(), g, k);
        if (!f) return false;
        try {
            apply_parameter(f, desc, "param", doc_resolver());
        } catch (const DescriptionFailure&) {
            return false;
        }
        // The flags are reported before the comparison, so the caller learns what the description
        // produced even when the check fails.
        if (flags_out) *flags_out = f->get_flags();
        return chunks_of(f) == chunks_of(p);
    }

    json param_json(DemoEffectC* e, int g, int k, ParameterC* p) {
        json j;
        j["name"] = text_value(p->get_name() ? p->get_name() : "");
        auto fresh = fresh_effect(e);
        ParameterC* f = fresh_param(fresh.get(), g, k);
        // A readable description is attempted only when the new effect has a parameter of the same
        // type and name at this group and position; otherwise the parameter goes straight to
        // chunks.
        if (f && f->get_type() == p->get_type() && std::strcmp(f->get_name(), p->get_name()) == 0) {
            limits_json(j, p, f);
            j["static_value"] = static_json(p);
            if (json c = controller_json(p); !c.is_null()) j["controller"] = c;
            uint32_t flags = 0;
            // The first attempt leaves flags out. If the result's flags differ from the
            // original's, flags are added and checked once more; for example, a result with flags
            // 0 against an original with 4 adds "flags": 4.
            if (reproduces(e, g, k, p, j, &flags)) return j;
            if (flags != p->get_flags()) {
                j["flags"] = p->get_flags();
                if (reproduces(e, g, k, p, j, nullptr)) return j;
            }
        }
        // What the description's keys cannot say: the parameter as its chunks.
        json raw;
        // The raw form keeps only the name; range, value and controller are dropped.
        raw["name"] = j["name"];
        raw["chunks"] = base64_encode(chunks_of(p));
        notes_.push_back("parameter \"" + std::string(p->get_name() ? p->get_name() : "") + "\" of \"" +
                         (e->get_name() ? e->get_name() : "") + "\" is kept as its chunks");
        return raw;
    }

    json device_json(DeviceIfaceC* d) {
        json j;
        class_of(j, d->get_name(), d->class_ident());
        std::vector<uint8_t> chunks = save_chunks([d](ChunkWriterC* w) { return d->save(w); }, &doc_.files());
        // Devices are always stored as their chunks; a device that saves nothing gets no "chunks"
        // key.
        if (!chunks.empty()) j["chunks"] = base64_encode(chunks);
        return j;
    }

    json file_json(int32_t index) {
        FileRefC* h = doc_.files().get_file(index);
        ImportedItemC* item = h->get_item();
        json j;
        // As the saver sees it: a folder, or a handle without an item, is a folder.
        const bool folder = (h->get_flags() & 1u) || !item;
        if (folder) {
            j["folder"] = true;
            j["name"] = text_value(h->get_name() ? h->get_name() : "");
        }
        // A parent is written only when it is not -1.
        if (h->get_parent_number() != -1) j["parent"] = h->get_parent_number();
        if (!folder) j["item"] = item_json(index, item);
        return j;
    }

    json item_json(int32_t index, ImportedItemC* item) {
        json j;
        class_of(j, item->get_class_name(), item->get_class_ident());
        const std::string name = item->get_name() ? item->get_name() : "";
        // Scene items, scene-to-image items and shared buffers are described by their fields; the
        // whole document is checked by the final rebuild.
        if (auto* si = dynamic_cast<SceneItemC*>(item)) {
            j["name"] = text_value(name);
            j["scene"] = scene_json(si->get_scene());
            return j;
        }
        if (auto* sti = dynamic_cast<SceneToImageC*>(item)) {
            j["name"] = text_value(name);
            j["scene_file"] = number_of(sti->scene_handle());
            j["buffer_file"] = number_of(sti->buffer_handle());
            return j;
        }
        if (auto* sb = dynamic_cast<SharedBufferC*>(item)) {
            j["name"] = text_value(name);
            j["width"] = sb->width();
            j["height"] = sb->height();
            return j;
        }
        const std::vector<uint8_t> chunks =
            save_chunks([item](ChunkWriterC* w) { return item->save(w); }, &doc_.files());
        // An item whose carried files can be written out is described as an import of them.
        // Otherwise it falls back to a chunk file.
        if (json imported = imported_json(j, item, chunks); !imported.is_null()) return imported;
        // The item as its chunks, in a file beside the description.
        const std::string rel = files_dir_ + "/file-" + std::to_string(index) + ".chunks";
        write_file(rel, chunks);
        j["chunks_file"] = rel;
        notes_.push_back("file " + std::to_string(index) + " (\"" + std::string(item->get_class_name()) +
                         "\") is kept as its chunks in " + rel);
        return j;
    }

    // The item as an import of the files it carries, written out beside the
    // description; null (and nothing left written) when that import would not give the
    // same item.
    json imported_json(json j, ImportedItemC* item, const std::vector<uint8_t>& chunks) {
        // An unrecognised item, an empty file list or an unusable name gives null, and nothing is
        // written.
        Extracted x = extract_files(item, chunks);
        if (!x.ok || x.files.empty() || !safe_relative(x.file)) return nullptr;
        if (!x.alpha.empty() && !safe_relative(x.alpha)) return nullptr;
        // Maps each name to its bytes; a name occurring twice within one item must carry equal
        // bytes.
        std::map<std::string, const std::vector<uint8_t>*> planned;
        for (const Embedded& e : x.files) {
            if (!safe_relative(e.name)) return nullptr;
            // The description itself and the folder of chunk files are not the items' to take.
            if (e.name == description_name_ || e.name.compare(0, files_dir_.size() + 1, files_dir_ + "/") == 0)
                return nullptr;
            auto [it, fresh] = planned.emplace(e.name, &e.bytes);
            if (!fresh && *it->second != e.bytes) return nullptr;
        }
        // Another item's file of the same name with other bytes cannot share the place.
        for (const auto& [name, bytes] : planned) {
            // A conflict with another item's file makes this item fall back to chunks. Writing
            // over the input document, or over an existing file with other content without
            // --force, instead throws and stops the whole run.
            auto w = written_.find(name);
            if (w != written_.end() && w->second != *bytes) return nullptr;
            std::error_code ec;
            const fs::path at = out_dir_ / name;
            if (same_file(at.string(), input_))
                throw DecompileRefusal{"\"" + at.string() + "\" is the document being decompiled; refused"};
            if (w == written_.end() && fs::exists(at, ec) && !force_ && read_all(at) != *bytes)
                throw DecompileRefusal{"\"" + at.string() + "\" exists with other content (--force overwrites it)"};
        }
        // `added` holds names newly entered in written_; `mine` holds the files this call actually
        // created. Only these are undone below.
        std::vector<std::string> added, mine;
        for (const auto& [name, bytes] : planned)
            if (!written_.count(name)) {
                // A file already there with these bytes (the original picture beside
                // the document) is used, not made: it is not this run's to remove.
                if (write_file(name, *bytes)) mine.push_back(name);
                // The name is recorded even when the file already existed with these bytes, so
                // later items are checked against it.
                written_[name] = *bytes;
                added.push_back(name);
            }
        j["file"] = x.file;
        if (!x.alpha.empty()) j["alpha_map"] = x.alpha;
        std::vector<uint8_t> rebuilt;
        std::string why;
        // The item is rebuilt from the description using the files just written under out_dir_.
        // The result must equal the original chunks byte for byte.
        if (build_item_chunks(factory_, j, out_dir_.string(), rebuilt, why) && rebuilt == chunks) return j;
        for (const std::string& name : added) written_.erase(name);
        // Only the files are removed here; folders made on the way stay in created_ until the
        // run's undo.
        for (const std::string& name : mine) remove_created(out_dir_ / name);
        return nullptr;
    }

    // True when the file was made by this run; false when it was there already with
    // these bytes (or, with --force, with others: then it is replaced, but it is still
    // not this run's to remove).
    bool write_file(const std::string& rel, const std::vector<uint8_t>& bytes) {
        const fs::path at = out_dir_ / rel;
        std::error_code ec;
        if (same_file(at.string(), input_))
            throw DecompileRefusal{"\"" + at.string() + "\" is the document being decompiled; refused"};
        // symlink_status counts a dangling link as existing. The second exists() follows the link,
        // and unchanged contents mean nothing is written.
        const bool existed = fs::exists(fs::symlink_status(at, ec));
        if (existed && fs::exists(at, ec) && read_all(at) == bytes) return false;
        // Folders made on the way are remembered, so that a failed run can remove them.
        std::vector<fs::path> made;
        // Walks up from the file's folder to the first existing one or out_dir_, collecting the
        // missing folders deepest first.
        for (fs::path dir = at.parent_path(); !dir.empty() && dir != out_dir_ && !fs::exists(dir, ec);
             dir = dir.parent_path())
            made.push_back(dir);
        fs::create_directories(at.parent_path(), ec);
        if (ec) throw DecompileRefusal{"cannot make the folder \"" + at.parent_path().string() + "\": " + ec.message()};
        // Appended outermost first, so an undo in reverse removes the inner folders before their
        // parents.
        for (auto it = made.rbegin(); it != made.rend(); ++it) created_.push_back(*it);
        std::string why;
        // Overwriting is allowed only when the path existed and --force was given.
        if (!vexcode::write_output_file(at.string(), bytes.data(), bytes.size(), existed && force_, why))
            throw DecompileRefusal{why};
        // A replaced file is not added to created_, so undo never deletes it.
        if (existed) return false;
        created_.push_back(at);
        return true;
    }

    void remove_created(const fs::path& p) {
        std::error_code ec;
        fs::remove(p, ec);
        // The path is also dropped from created_, so the final undo does not try it again.
        created_.erase(std::remove(created_.begin(), created_.end(), p), created_.end());
    }

    ClassFactoryC& factory_;
    LoadedDocument& doc_;
    fs::path out_dir_;
    std::string files_dir_;
    std::string description_name_;
    bool force_;
    // The document being decompiled: no file is ever written over it.
    std::string input_;
    // Handle to index in the document's file list, filled once in the constructor.
    std::map<FileRefC*, int32_t> numbers_;
    // Every file name this run has planned, with its bytes.
    std::map<std::string, std::vector<uint8_t>> written_;
    // Paths this run made, in creation order.
    std::vector<fs::path> created_;
    std::vector<std::string> notes_;
};

// Indented JSON whose short lists and records stay on one line ("keys": [0, 4096]),
// so that a description reads like one written by hand.
void pretty(const json& v, int depth, std::string& out) {
    const bool container = v.is_object() || v.is_array();
    // Scalars and empty containers are written as the library dumps them.
    if (!container || v.empty()) {
        out += v.dump();
        return;
    }
    // dump(-1) gives the compact form without newlines; it is measured to decide whether the
    // container fits on one line.
    const std::string one_line = v.dump(-1, ' ', false);
    // A container stays on one line only when no element is a non-empty object and no element
    // array holds a container. For example, [0, 4096] and [[1, 2], [3, 4]] stay flat, while [{"a":
    // 1}] does not.
    bool flat = true;
    for (const auto& item : v) {
        if (item.is_object() && !item.empty()) flat = false;
        if (item.is_array())
            for (const auto& inner : item) flat = flat && !inner.is_object() && !inner.is_array();
    }
    // The limit counts the indentation: at depth 3 the compact text may be up to 94 characters.
    if (flat && one_line.size() + size_t(depth) * 2 <= 100) {
        // dump(-1) writes no spaces; put them where a person would.
        std::string spaced;
        // Separators inside strings, including an escaped quote, are left as they are; only
        // structural commas and colons get a space.
        bool in_string = false, escaped = false;
        for (char c : one_line) {
            spaced += c;
            if (in_string) {
                if (escaped) escaped = false;
                else if (c == '\\') escaped = true;
                else if (c == '"') in_string = false;
                continue;
            }
            if (c == '"') in_string = true;
            else if (c == ',' || c == ':') spaced += ' ';
        }
        out += spaced;
        return;
    }
    const std::string inner(size_t(depth + 1) * 2, ' ');
    out += v.is_object() ? "{\n" : "[\n";
    bool first = true;
    if (v.is_object()) {
        for (const auto& [key, item] : v.items()) {
            out += first ? "" : ",\n";
            first = false;
            // The key is dumped as JSON so that it is quoted and escaped.
            out += inner + json(key).dump() + ": ";
            pretty(item, depth + 1, out);
        }
    } else {
        for (const auto& item : v) {
            out += first ? "" : ",\n";
            first = false;
            out += inner;
            pretty(item, depth + 1, out);
        }
    }
    // The closing bracket goes on its own line at the parent's indentation.
    out += "\n" + std::string(size_t(depth) * 2, ' ') + (v.is_object() ? "}" : "]");
}

}  // namespace

bool decompile_document(ClassFactoryC& factory, LoadedDocument& doc, const std::string& in_path,
                        const std::string& out_path, bool force, DecompileResult& result) {
    // For example, "/w/demo.json" gives out_dir "/w" and files_dir "demo.files".
    const fs::path out = fs::absolute(out_path);
    const fs::path out_dir = out.parent_path();
    const std::string files_dir = out.stem().string() + ".files";

    // The document as this system writes it: what the description must give back.
    ChunkWriterC writer;
    // The expected bytes are the document as saved now from its loaded state, not the input file's
    // bytes.
    writer.open_memory(kDocumentSignature, kDocumentSignatureLength);
    DocumentSaverC::Source source;
    source.file_list = &doc.files();
    source.scene = &doc.scene();
    source.devices = &doc.devices();
    source.music_name = doc.music();
    // A save error or a close error both fail before anything is written to disk.
    if (DocumentSaverC::save(writer, source) || writer.close()) {
        result.error = "the document cannot be written again";
        return false;
    }
    const std::vector<uint8_t> expected = writer.memory();

    // The output folder is made when missing, and removed again on failure.
    std::error_code made_ec;
    // Recorded so undo removes the folder only if this run made it.
    const bool made_out_dir = !fs::exists(out_dir, made_ec);
    if (made_out_dir && !fs::create_directories(out_dir, made_ec)) {
        result.error = "cannot make the folder \"" + out_dir.string() + "\": " + made_ec.message();
        return false;
    }
    // The description's file name is passed so that no imported item may take it.
    Decompiler decompiler(factory, doc, out_dir, files_dir, out.filename().string(), force, in_path);
    // Created paths are removed newest first, and the output folder last. Removing a folder that
    // still holds other files fails quietly, because the error code is ignored.
    auto undo = [&]() {
        std::error_code ec;
        const auto& made = decompiler.created();
        for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ec);
        if (made_out_dir) fs::remove(out_dir, ec);
    };
    std::string text;
    try {
        pretty(decompiler.describe(), 0, text);
        text += "\n";
    } catch (const DecompileRefusal& r) {
        undo();
        result.error = r.reason;
        return false;
    }
    // The notes are taken before the description is checked.
    result.notes = decompiler.notes();

    // The description is only kept when it builds into the same bytes.
    std::vector<uint8_t> rebuilt;
    DescriptionError error;
    // The description is built from the text in memory, with out_dir as the base for the file
    // names it refers to.
    if (!build_description(factory, text, out.string(), out_dir.string(), rebuilt, error)) {
        undo();
        result.error = "the description does not build: " + error.text();
        return false;
    }
    if (rebuilt != expected) {
        size_t at = 0;
        while (at < rebuilt.size() && at < expected.size() && rebuilt[at] == expected[at]) ++at;
        undo();
        result.error = "the description builds into another document (the first difference is at byte " +
                       std::to_string(at) + " of " + std::to_string(expected.size()) + ")";
        return false;
    }

    // An existing description is replaced on the same terms as the files beside it: an
    // edited one holds work that only --force may throw away.
    std::error_code exists_ec;
    if (!force && fs::exists(out, exists_ec)) {
        // An existing description with exactly this text is accepted without --force.
        if (Decompiler::read_all(out) != std::vector<uint8_t>(text.begin(), text.end())) {
            undo();
            result.error = "\"" + out.string() + "\" exists with other content (--force overwrites it)";
            return false;
        }
    }
    // Written beside and renamed, so that a description is never left half-written.
    std::string why;
    // Overwriting is passed as true because the check above has already decided whether an
    // existing description may be replaced.
    if (!vexcode::write_output_file(out.string(), text.data(), text.size(), true, why)) {
        undo();
        result.error = why;
        return false;
    }
    // The size of the document as saved in memory at the start, which the rebuild matched.
    result.document_size = expected.size();
    return true;
}

}  // namespace velkaram
