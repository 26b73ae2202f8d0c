#include "lightwave/ImportLWO2.h"

#include <cstdint>
#include <cstring>

#include "lightwave/LWObject.h"
#include "lightwave/OwnedList.h"
#include "lightwave/TraceText.h"
#include "support/RuntimeException.h"

namespace importlw {

using vexcode::Envelope;
using vexcode::EnvelopeKey;
using vexcode::MString;

namespace {

constexpr uint32_t id4(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

constexpr uint32_t kFORM = id4("FORM"), kLWO2 = id4("LWO2");
constexpr uint32_t kLAYR = id4("LAYR"), kPNTS = id4("PNTS"), kBBOX = id4("BBOX"), kPOLS = id4("POLS"),
                   kPTAG = id4("PTAG"), kVMAP = id4("VMAP"), kVMAD = id4("VMAD"), kTAGS = id4("TAGS"),
                   kENVL = id4("ENVL"), kCLIP = id4("CLIP"), kSURF = id4("SURF"), kDESC = id4("DESC"),
                   kTEXT = id4("TEXT");
constexpr uint32_t kFACE = id4("FACE"), kBONE = id4("BONE"), kSMGP = id4("SMGP"), kTXUV = id4("TXUV"),
                   kWGHT = id4("WGHT");
constexpr uint32_t kKEY = id4("KEY "), kSPAN = id4("SPAN"), kPRE = id4("PRE "), kPOST = id4("POST"),
                   kNAME = id4("NAME");
constexpr uint32_t kTCB = id4("TCB "), kHERM = id4("HERM"), kBEZI = id4("BEZI"), kLINE = id4("LINE"),
                   kSTEP = id4("STEP"), kBEZ2 = id4("BEZ2");
constexpr uint32_t kSTIL = id4("STIL"), kISEQ = id4("ISEQ"), kANIM = id4("ANIM"), kXREF = id4("XREF"),
                   kSTCC = id4("STCC"), kTIME = id4("TIME"), kCONT = id4("CONT"), kBRIT = id4("BRIT"),
                   kSATR = id4("SATR");
constexpr uint32_t kCOLR = id4("COLR"), kDIFF = id4("DIFF"), kLUMI = id4("LUMI"), kSPEC = id4("SPEC"),
                   kREFL = id4("REFL"), kTRAN = id4("TRAN"), kTRNL = id4("TRNL"), kGLOS = id4("GLOS"),
                   kSHRP = id4("SHRP"), kBUMP = id4("BUMP"), kSIDE = id4("SIDE"), kSMAN = id4("SMAN"),
                   kRFOP = id4("RFOP"), kRIMG = id4("RIMG"), kRSAN = id4("RSAN"), kRIND = id4("RIND"),
                   kTROP = id4("TROP"), kTIMG = id4("TIMG"), kCLRH = id4("CLRH"), kCLRF = id4("CLRF"),
                   kADTR = id4("ADTR"), kCMNT = id4("CMNT"), kBLOK = id4("BLOK");
constexpr uint32_t kIMAP = id4("IMAP"), kPROC = id4("PROC"), kGRAD = id4("GRAD"), kSHDR = id4("SHDR"),
                   kTMAP = id4("TMAP"), kPROJ = id4("PROJ"), kAXIS = id4("AXIS"), kIMAG = id4("IMAG"),
                   kWRAP = id4("WRAP"), kWRPW = id4("WRPW"), kWRPH = id4("WRPH"), kCHAN = id4("CHAN"),
                   kENAB = id4("ENAB"), kOPAC = id4("OPAC"), kCNTR = id4("CNTR"), kSIZE = id4("SIZE"),
                   kROTA = id4("ROTA"), kOREF = id4("OREF"), kCSYS = id4("CSYS");

const char* const kBehaviorNames[] = {"Reset", "Constant", "Repeat", "Oscillate", "Offset Repeat", "Linear"};
const char* const kOptionNames[] = {"Backdrop only", "Raytracing + Backdrop", "Spherical Map",
                                    "Raytracing + Spherical Map", "(unknown)"};
// CHAN ids in channel order, with the names the trace gives them.
const uint32_t kChannelIds[] = {kCOLR, kDIFF, kLUMI, kSPEC, kGLOS, kREFL, kTRAN, kRIND, kTRNL, kBUMP};
const char* const kChannelNames[] = {"Color",        "Diffuse",          "Luminosity",   "Specular", "Glossiness",
                                     "Reflection",   "Transparency",     "Refraction Index", "Translucency", "Bump"};
const char* const kOpacityNames[] = {"Normal", "Subtractive", "Difference",           "Multiply",
                                     "Divide", "Alpha",       "Texture Displacement", "Additive"};
const char* const kProjectionNames[] = {"Planar", "Cylindrical", "Spherical", "Cubic", "Front", "UV"};
const char* const kWrapNames[] = {"Reset", "Repeat", "Mirror", "Edge"};
const char kAxisLetters[] = {'X', 'Y', 'Z'};

uint16_t clampTo(uint16_t v, uint16_t highest) { return v > highest ? highest : v; }

bool printable(uint8_t c) { return c >= 0x20 && c < 0x7F; }

// The four characters of an id, non-printable ones as "."; false when any was.
bool idText(uint32_t id, char out[5]) {
    bool clean = true;
    for (int i = 0; i < 4; ++i) {
        uint8_t c = uint8_t(id >> (24 - 8 * i));
        if (!printable(c)) clean = false;
        out[i] = printable(c) ? char(c) : '.';
    }
    out[4] = 0;
    return clean;
}

}  // namespace

MString normaliseFileName(const MString& name) {
    const char* s = name.text();
    int32_t n = name.length();
    if (n >= 2 && s[1] == ':' && (n == 2 || (s[2] != '/' && s[2] != '\\'))) {
        MString fixed = name.left(2);
        fixed.append('/');
        fixed.append(s + 2);
        return fixed;
    }
    return name;
}

ImportLWO2::ImportLWO2(LWObject& object, const uint8_t* data, int32_t size, TraceText* trace, int trace_level)
    : object_(object), data_(data), size_(size < 0 ? 0 : size), trace_level_(trace_level), trace_(trace) {}

ImportLWO2::~ImportLWO2() {
    for (LWEnvelopeDef* e : envelopes_) delete e;
}

// ---- primitives ----------------------------------------------------------------

namespace {
// Apart from the readers so that they stay small enough to be inlined into the loops
// over millions of points and corners.
[[noreturn, gnu::noinline, gnu::cold]] void readOutOfBounds() { VX_THROW("Read out of bounds. File is corrupt!"); }
}  // namespace

inline void ImportLWO2::need(int64_t n) {
    if (n < 0 || n > size_ - pos_) [[unlikely]]
        readOutOfBounds();
}

inline uint8_t ImportLWO2::readU1() {
    need(1);
    return data_[pos_++];
}

inline uint16_t ImportLWO2::readU2() {
    need(2);
    uint16_t v = uint16_t((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return v;
}

inline uint32_t ImportLWO2::readU4() {
    need(4);
    const uint8_t* p = data_ + pos_;
    pos_ += 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline float ImportLWO2::readF4() {
    uint32_t bits = readU4();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void ImportLWO2::readVec12(float out[3]) {
    out[0] = readF4();
    out[1] = readF4();
    out[2] = readF4();
}

inline uint32_t ImportLWO2::readVX() {
    uint16_t first = readU2();
    if (first < 0xFF00) return first;
    return ((uint32_t(first) << 16) | readU2()) & 0x00FFFFFFu;
}

MString ImportLWO2::readS0() {
    int64_t start = pos_;
    int64_t end = start;
    while (true) {
        if (end >= size_) VX_THROW("Read out of bounds. File is corrupt!");
        if (data_[end] == 0) break;
        ++end;
    }
    int64_t used = end - start + 1;
    if (used & 1) ++used;
    need(used);
    MString text(reinterpret_cast<const char*>(data_ + start));
    pos_ = start + used;
    return text;
}

void ImportLWO2::readPad(uint32_t length) {
    if (length & 1) {
        need(1);
        ++pos_;
    }
}

void ImportLWO2::skip(int64_t n) {
    if (n <= 0) return;
    if (n > size_ - pos_) VX_THROW("Read out of bounds! File is corrupt.");
    if (tracing() && trace_level_ >= 2) dump(data_ + pos_, n);
    pos_ += n;
}

// ---- trace ---------------------------------------------------------------------

void ImportLWO2::traceHeader(uint32_t id, int64_t length) {
    if (!tracing()) return;
    char text[5];
    if (idText(id, text))
        trace_->line(depth_, "%s length=%ld", text, long(length));
    else
        trace_->line(depth_, "%s (0x%08x) length=%ld", text, id, long(length));
}

void ImportLWO2::traceIdCode(uint32_t id) {
    if (!tracing()) return;
    char text[5];
    if (idText(id, text))
        trace_->line(depth_, "Id code: %s", text);
    else
        trace_->line(depth_, "Id code: %s (0x%08x)", text, id);
}

void ImportLWO2::dump(const uint8_t* bytes, int64_t n) {
    for (int64_t at = 0; at < n; at += 20) {
        char line[20 * 3 + 1 + 2 + 20 + 1];
        int len = 0;
        int64_t count = n - at < 20 ? n - at : 20;
        for (int i = 0; i < 20; ++i) {
            if (i < count) {
                static const char hex[] = "0123456789abcdef";
                line[len++] = hex[bytes[at + i] >> 4];
                line[len++] = hex[bytes[at + i] & 15];
                line[len++] = ' ';
            } else {
                line[len++] = ' ';
                line[len++] = ' ';
                line[len++] = ' ';
            }
        }
        line[len++] = ' ';
        line[len++] = '"';
        for (int i = 0; i < count; ++i) line[len++] = printable(bytes[at + i]) ? char(bytes[at + i]) : '.';
        line[len++] = '"';
        line[len] = 0;
        trace_->line(depth_, "%s", line);
    }
}

// ---- structure -----------------------------------------------------------------

void ImportLWO2::parse() {
    if (readID4() != kFORM) VX_THROW("Bad signature! This is not an IFF85/LWO2 file.");
    uint32_t form_length = readU4();
    if (tracing()) trace_->line(depth_, "FORM length=%ld", long(form_length));
    if (readID4() != kLWO2) VX_THROW("This is not a LWO2 file.");
    int64_t form_end = 8 + int64_t(form_length);
    ++depth_;
    while (pos_ < form_end) {
        uint32_t id = readID4();
        uint32_t length = readU4();
        traceHeader(id, length);
        // A length past the end of the data can never be read or skipped; saying so
        // here also keeps a huge length from sizing any list.
        need(length);
        int64_t end = pos_ + length;
        ++depth_;
        readChunk(id, length, end);
        if (pos_ < end) skip(end - pos_);
        readPad(length);
        --depth_;
    }
    --depth_;
    resolveTags();
}

template <typename Handler>
void ImportLWO2::readSubChunks(int64_t end, Handler&& handler) {
    while (pos_ < end) {
        uint32_t id = readID4();
        uint16_t length = readU2();
        traceHeader(id, length);
        need(length);
        int64_t sub_end = pos_ + length;
        ++depth_;
        handler(id, sub_end);
        if (pos_ < sub_end) skip(sub_end - pos_);
        readPad(length);
        --depth_;
    }
}

void ImportLWO2::readChunk(uint32_t id, uint32_t length, int64_t end) {
    switch (id) {
    case kLAYR: readLayer(end); break;
    case kPNTS: readPoints(length); break;
    case kBBOX: readBoundingBox(); break;
    case kPOLS: readPolygons(end); break;
    case kPTAG: readPolygonTags(end); break;
    case kVMAP: readVertexMap(end); break;
    case kVMAD: readVertexMapDiscontinuous(end); break;
    case kTAGS: readTags(end); break;
    case kENVL: readEnvelope(end); break;
    case kCLIP: readClip(end); break;
    case kSURF: readSurface(end); break;
    case kDESC:
        object_.description = readS0();
        if (tracing()) trace_->line(depth_, "Description line: \"%s\"", object_.description.text());
        break;
    case kTEXT:
        object_.commentary = readS0();
        if (tracing()) trace_->line(depth_, "Commentary text: \"%s\"", object_.commentary.text());
        break;
    default: break;  // skipped whole by the caller
    }
}

LWLayer& ImportLWO2::lastLayer() {
    if (object_.layers.count() == 0) VX_THROW("Request for non-existing mesh. File is corrupt.");
    return *object_.layers[object_.layers.count() - 1];
}

// ---- layers --------------------------------------------------------------------

void ImportLWO2::readLayer(int64_t end) {
    LWLayer* layer = appendOwned(object_.layers, new LWLayer);
    layer->number = readU2();
    layer->flags = readU2();
    readVec12(layer->pivot);
    layer->name = readS0();
    layer->parent = pos_ < end ? readU2() : 0xFFFF;
    if (!tracing()) return;
    trace_->line(depth_, "Layer name:  \"%s\"", layer->name.text());
    trace_->line(depth_, "Mesh id:     %d", layer->number);
    trace_->line(depth_, "Parent id:   %d", layer->parent);
    trace_->line(depth_, "Flags:       0x%04x %s", layer->flags, (layer->flags & 1) ? "(HIDDEN)" : "");
    trace_->line(depth_, "Pivot X Y Z: %.4f %9.4f %9.4f", layer->pivot[0], layer->pivot[1], layer->pivot[2]);
}

void ImportLWO2::readPoints(uint32_t length) {
    LWLayer& layer = lastLayer();
    int32_t count = int32_t(length / 12);
    int32_t first = layer.points.count();
    // Sized once: a point list can hold millions. The length has been checked
    // against the data, so the count cannot ask for more than the file holds.
    layer.points.reserve(first + count);
    for (int32_t i = 0; i < count; ++i) {
        LWPoint p;
        p.x = readF4();
        p.y = readF4();
        p.z = readF4();
        layer.points.append(p);
    }
    if (!tracing()) return;
    trace_->line(depth_, "Vertices: %d", count);
    for (int32_t i = 0; i < count; ++i) {
        const LWPoint& p = layer.points[first + i];
        trace_->line(depth_, "%4d  X Y Z: %9.4f %9.4f %9.4f", i, p.x, p.y, p.z);
    }
}

void ImportLWO2::readBoundingBox() {
    LWLayer& layer = lastLayer();
    readVec12(layer.bbox_min);
    readVec12(layer.bbox_max);
    if (!tracing()) return;
    trace_->line(depth_, "Min X Y Z: %9.4f %9.4f %9.4f", layer.bbox_min[0], layer.bbox_min[1], layer.bbox_min[2]);
    trace_->line(depth_, "Max X Y Z: %9.4f %9.4f %9.4f", layer.bbox_max[0], layer.bbox_max[1], layer.bbox_max[2]);
}

void ImportLWO2::readPolygons(int64_t end) {
    LWLayer& layer = lastLayer();
    uint32_t type = readID4();
    traceIdCode(type);
    last_pols_type_ = type;
    const uint32_t point_count = uint32_t(layer.points.count());
    if (type == kFACE) {
        face_base_ = layer.faces.count();
        // Sizing the lists once from a first pass saves copying them as they grow,
        // which is most of the time for objects of a million polygons. The pass only
        // counts; a damaged chunk is reported by the reading pass below.
        int64_t faces = 0, corners = 0;
        for (int64_t at = pos_; at + 2 <= end && at + 2 <= size_;) {
            int n = ((data_[at] << 8) | data_[at + 1]) & 0x03FF;
            at += 2;
            for (int i = 0; i < n && at < end && at < size_; ++i) at += data_[at] == 0xFF ? 4 : 2;
            ++faces;
            corners += n;
        }
        if (faces + layer.faces.count() < INT32_MAX && corners + layer.corners.count() < INT32_MAX) {
            layer.faces.reserve(layer.faces.count() + int32_t(faces));
            layer.corners.reserve(layer.corners.count() + int32_t(corners));
        }
        while (pos_ < end) {
            LWPolygon face;
            face.corner_count = readU2() & 0x03FF;  // the upper six bits are flags
            face.first = layer.corners.count();
            for (int i = 0; i < face.corner_count; ++i) {
                uint32_t point = readVX();
                // Corners index the point list everywhere downstream.
                if (point >= point_count) VX_THROW("Read out of bounds. File is corrupt!");
                layer.corners.append(point);
            }
            layer.faces.append(face);
        }
        for (LWUVMap* map : layer.uv_maps) map->corner_uv = layer.corners;
        if (!tracing()) return;
        uint32_t count = uint32_t(layer.faces.count() - face_base_);
        trace_->line(depth_, "Faces: %u", count);
        char text[8 * 8 + 1];
        for (uint32_t i = 0; i < count; ++i) {
            const LWPolygon& f = layer.faces[face_base_ + int32_t(i)];
            if (f.corner_count <= 8) {
                int len = 0;
                text[0] = 0;
                for (int c = 0; c < f.corner_count; ++c)
                    len += std::snprintf(text + len, sizeof text - size_t(len), "%6u ", layer.corners[f.first + c]);
                trace_->line(depth_, "%4u [%u]: %s", i, unsigned(f.corner_count), text);
            } else {
                trace_->line(depth_, "%4u [%u]:", i, unsigned(f.corner_count));
                for (int c = 0; c < f.corner_count; ++c) trace_->line(depth_, "       %6u", layer.corners[f.first + c]);
            }
        }
    } else if (type == kBONE) {
        bone_base_ = layer.bones.count();
        while (pos_ < end) {
            int count = readU2() & 0x03FF;
            if (count != 2) VX_THROW("Bad POLS-BONE chunk! (numvert=%d)", count);
            LWBone bone;
            uint32_t a = readVX(), b = readVX();
            if (a >= point_count || b >= point_count) VX_THROW("Read out of bounds. File is corrupt!");
            bone.first = int32_t(a);
            bone.second = int32_t(b);
            layer.bones.append(bone);
        }
        if (!tracing()) return;
        uint32_t count = uint32_t(layer.bones.count() - bone_base_);
        trace_->line(depth_, "Bones: %u", count);
        for (uint32_t i = 0; i < count; ++i) {
            const LWBone& b = layer.bones[bone_base_ + int32_t(i)];
            trace_->line(depth_, "%4u [2]: %6u %6u", i, unsigned(b.first), unsigned(b.second));
        }
    }
}

void ImportLWO2::readPolygonTags(int64_t end) {
    LWLayer& layer = lastLayer();
    uint32_t type = readID4();
    traceIdCode(type);
    bool bone_tags = type == kSURF && last_pols_type_ == kBONE;
    if (bone_tags ? layer.bones.count() == 0 : layer.faces.count() == 0)
        VX_THROW("Mesh has no or unsupported polygons.");
    if (type != kSURF && type != kSMGP) return;
    bool face_tags = type == kSMGP || last_pols_type_ == kFACE;
    while (pos_ < end) {
        uint32_t polygon = readVX();
        uint16_t value = readU2();
        // Tags for polygons the lists do not hold are ignored.
        if (bone_tags) {
            int64_t at = int64_t(bone_base_) + polygon;
            if (at < layer.bones.count()) layer.bones[int32_t(at)].tag = value;
            if (tracing())
                trace_->line(depth_, "  bone %4d: %3d  \"%s\"", int(polygon), int(value),
                             value < tags_.count() ? tags_[value].text() : "");
        } else if (face_tags) {
            int64_t at = int64_t(face_base_) + polygon;
            bool known = at < layer.faces.count();
            if (type == kSURF) {
                if (known) layer.faces[int32_t(at)].surface = value;
                if (tracing())
                    trace_->line(depth_, "  face %4d: %3d  \"%s\"", int(polygon), int(value),
                                 value < tags_.count() ? tags_[value].text() : "");
            } else {
                if (known) {
                    layer.faces[int32_t(at)].smoothing_group = value;
                    layer.smoothing_groups |= value;
                }
                if (tracing()) trace_->line(depth_, "  face %4d:  smooth group 0x%04x", int(polygon), value);
            }
        }
    }
}

void ImportLWO2::readVertexMap(int64_t end) {
    LWLayer& layer = lastLayer();
    uint32_t type = readID4();
    traceIdCode(type);
    if (type != kTXUV && type != kWGHT) return;
    uint16_t dimension = readU2();
    if (tracing()) trace_->line(depth_, "Dimension: %d", dimension);
    if (type == kTXUV && dimension != 2) VX_THROW("Illegal dimension in VMAP-TXUV chunk. lwo-file is corrupt!");
    if (type == kWGHT && dimension != 1) VX_THROW("Illegal dimension in VMAP-WGHT chunk. lwo-file is corrupt!");
    MString name = readS0();
    if (tracing()) trace_->line(depth_, "Name: \"%s\"", name.text());
    const int32_t point_count = layer.points.count();
    if (type == kTXUV) {
        LWUVMap* map = appendOwned(layer.uv_maps, new LWUVMap);
        map->name = name;
        map->uvs.append(point_count, LWUV{});
        map->corner_uv = layer.corners;
        while (pos_ < end) {
            uint32_t point = readVX();
            LWUV uv;
            uv.u = readF4();
            uv.v = readF4();
            if (point < uint32_t(point_count)) map->uvs[int32_t(point)] = uv;  // others ignored
        }
        if (tracing())
            for (int32_t p = 0; p < point_count; ++p)
                trace_->line(depth_, "  vertex %4u  U V: %9.4f %9.4f", unsigned(p), map->uvs[p].u, map->uvs[p].v);
    } else {
        LWWeightMap* map = appendOwned(layer.weight_maps, new LWWeightMap);
        map->name = name;
        map->weights.append(point_count, 0.0f);
        while (pos_ < end) {
            uint32_t point = readVX();
            float weight = readF4();
            if (point < uint32_t(point_count)) map->weights[int32_t(point)] = weight;
        }
        if (tracing())
            for (int32_t p = 0; p < point_count; ++p)
                trace_->line(depth_, "  vertex %4u  Weight: %9.4f", unsigned(p), map->weights[p]);
    }
}

void ImportLWO2::readVertexMapDiscontinuous(int64_t end) {
    LWLayer& layer = lastLayer();
    uint32_t type = readID4();
    traceIdCode(type);
    if (type != kTXUV) return;
    uint16_t dimension = readU2();
    if (tracing()) trace_->line(depth_, "Dimension: %d", dimension);
    if (dimension != 2) VX_THROW("Illegal dimension in VMAD-TXUV chunk. lwo-file is corrupt!");
    MString name = readS0();
    if (tracing()) trace_->line(depth_, "Name: \"%s\"", name.text());
    LWUVMap* map = nullptr;
    for (LWUVMap* m : layer.uv_maps)
        if (m->name == name) {
            map = m;
            break;
        }
    if (!map) VX_THROW("VMAD without VMAP chunk! File is corrupt!");
    while (pos_ < end) {
        uint32_t point = readVX();
        uint32_t polygon = readVX();
        LWUV uv;
        uv.u = readF4();
        uv.v = readF4();
        if (tracing())
            trace_->line(depth_, "  face %-4d  vertex %-4u  U V: %9.4f %9.4f", int(polygon), point, uv.u, uv.v);
        // An entry for a polygon or a corner the layer does not hold is ignored.
        int64_t at = int64_t(face_base_) + polygon;
        if (at >= layer.faces.count()) continue;
        const LWPolygon& face = layer.faces[int32_t(at)];
        for (int c = 0; c < face.corner_count; ++c) {
            int64_t corner = int64_t(face.first) + c;
            if (corner >= layer.corners.count() || corner >= map->corner_uv.count()) break;
            if (layer.corners[int32_t(corner)] == point) {
                map->corner_uv[int32_t(corner)] = uint32_t(map->uvs.count());
                map->uvs.append(uv);
                break;
            }
        }
    }
}

void ImportLWO2::readTags(int64_t end) {
    while (pos_ < end) {
        tags_.append(readS0());
        if (tracing()) trace_->line(depth_, "%4u: \"%s\"", unsigned(tags_.count() - 1), tags_[tags_.count() - 1].text());
    }
}

// ---- envelopes -----------------------------------------------------------------

void ImportLWO2::readEnvelope(int64_t end) {
    LWEnvelopeDef* def = appendOwned(envelopes_, new LWEnvelopeDef);
    def->index = readVX();
    if (tracing()) trace_->line(depth_, "Index: %d", int(def->index));
    float key_time = 0.0f, key_value = 0.0f;
    readSubChunks(end, [&](uint32_t id, int64_t) {
        if (id == kKEY) {
            key_time = readF4();
            key_value = readF4();
            if (tracing()) {
                trace_->line(depth_, "Time:  %9.4f", key_time);
                trace_->line(depth_, "Value: %9.4f", key_value);
            }
        } else if (id == kSPAN) {
            uint32_t shape = readID4();
            EnvelopeKey key;
            key.time = key_time;
            key.value = key_value;
            if (shape == kTCB) {
                key.shape = EnvelopeKey::kTCB;
                key.p0 = readF4();
                key.p1 = readF4();
                key.p2 = readF4();
                if (tracing()) trace_->line(depth_, "TCB:  %7.4f %7.4f %7.4f", key.p0, key.p1, key.p2);
            } else if (shape == kHERM || shape == kBEZI) {
                key.shape = shape == kHERM ? EnvelopeKey::kHermite : EnvelopeKey::kBezier;
                key.p0 = readF4();
                key.p1 = readF4();
                if (tracing()) trace_->line(depth_, "%s: %7.4f %7.4f", shape == kHERM ? "HERM" : "BEZI", key.p0, key.p1);
            } else if (shape == kLINE) {
                key.shape = EnvelopeKey::kLinear;
                if (tracing()) trace_->line(depth_, "LINE");
            } else if (shape == kSTEP) {
                key.shape = EnvelopeKey::kStepped;
                if (tracing()) trace_->line(depth_, "STEP");
            } else if (shape == kBEZ2) {
                key.shape = EnvelopeKey::kBezier2D;
                key.p0 = readF4();
                key.p1 = readF4();
                key.p2 = readF4();
                key.p3 = readF4();
                if (tracing()) trace_->line(depth_, "BEZ2: %7.4f %7.4f %7.4f %7.4f", key.p0, key.p1, key.p2, key.p3);
            } else {
                VX_THROW("Unknown envelope shape (0x%08X).", shape);
            }
            def->envelope.appendKey(key);
        } else if (id == kPRE || id == kPOST) {
            uint16_t behavior = readU2();
            if (behavior >= 6) VX_THROW("Unknown PRE/POST behavious (%d) in envelope!", int(behavior));
            (id == kPRE ? def->envelope.pre : def->envelope.post) = int16_t(behavior);
            if (tracing()) trace_->line(depth_, "Behavior: %s", kBehaviorNames[behavior]);
        } else if (id == kNAME) {
            def->name = readS0();
            if (tracing()) trace_->line(depth_, "Name: \"%s\"", def->name.text());
        }
    });
}

const Envelope& ImportLWO2::findEnvelope(uint32_t index) {
    int32_t n = envelopes_.count();
    if (index >= 1 && int64_t(index) <= n && envelopes_[int32_t(index) - 1]->index == index)
        return envelopes_[int32_t(index) - 1]->envelope;
    for (const LWEnvelopeDef* e : envelopes_)
        if (e->index == index) return e->envelope;
    VX_THROW("Request for nonexisting envelope index %d.", int(index));
}

uint32_t ImportLWO2::readAnimatable(Envelope* const* channels, int n, float* values) {
    for (int i = 0; i < n; ++i) values[i] = readF4();
    uint32_t index = readVX();
    if (index > 0) {
        for (int i = 0; i < n; ++i) {
            const Envelope& source = findEnvelope(index + uint32_t(i));
            channels[i]->keys = source.keys;
            channels[i]->value = source.value;
            channels[i]->pre = source.pre;
            channels[i]->post = source.post;
        }
    }
    for (int i = 0; i < n; ++i) channels[i]->value = values[i];
    return index;
}

// ---- clips ---------------------------------------------------------------------

void ImportLWO2::readClip(int64_t end) {
    LWClip* clip = appendOwned(object_.clips, new LWClip);
    clip->index = readU4();
    if (tracing()) trace_->line(depth_, "Index: %u", clip->index);
    readSubChunks(end, [&](uint32_t id, int64_t) {
        bool t = tracing();
        if (id == kSTIL) {
            clip->still_name = normaliseFileName(readS0());
            clip->type = LWClip::kStill;
            if (t) {
                trace_->line(depth_, "Clip type: Still image");
                trace_->line(depth_, "File name: \"%s\"", clip->still_name.text());
            }
        } else if (id == kISEQ) {
            clip->digits = readU1();
            clip->flags = readU1();
            clip->offset = readU2();
            clip->start = readU2();
            clip->end = readU2();
            clip->prefix = readS0();
            clip->suffix = readS0();
            clip->type = LWClip::kSequence;
            if (t) {
                trace_->line(depth_, "Clip type: Image sequence");
                trace_->line(depth_, "Digits: %u", unsigned(clip->digits));
                trace_->line(depth_, "Flags:  0x%02x", unsigned(clip->flags));
                trace_->line(depth_, "Offset: %u", unsigned(clip->offset));
                trace_->line(depth_, "Start:  %u", unsigned(clip->start));
                trace_->line(depth_, "End:    %u", unsigned(clip->end));
                trace_->line(depth_, "Prefix: \"%s\"", clip->prefix.text());
                trace_->line(depth_, "Suffix: \"%s\"", clip->suffix.text());
            }
        } else if (id == kANIM) {
            clip->type = LWClip::kAnimation;
            if (t) {
                trace_->line(depth_, "Clip type: Plug-in animation");
                trace_->line(depth_, "TODO...");
            }
        } else if (id == kXREF) {
            clip->ref_index = readU4();
            clip->ref_text = readS0();
            if (t) {
                trace_->line(depth_, "Clip type: Reference (Clone)");
                trace_->line(depth_, "Index:  %u", clip->ref_index);
                trace_->line(depth_, "String: \"%s\"", clip->ref_text.text());
            }
        } else if (id == kSTCC) {
            clip->cycle_low = readU2();
            clip->cycle_high = readU2();
            clip->cycle_name = normaliseFileName(readS0());
            if (t) {
                trace_->line(depth_, "Clip type: Color-cycling still");
                trace_->line(depth_, "Lo: %u", unsigned(clip->cycle_low));
                trace_->line(depth_, "Hi: %u", unsigned(clip->cycle_high));
                trace_->line(depth_, "File name: \"%s\"", clip->cycle_name.text());
            }
        } else if (id == kTIME) {
            clip->start_time = readF4();
            clip->duration = readF4();
            clip->frame_rate = readF4();
            if (t) {
                trace_->line(depth_, "Start time: %9.4f", clip->start_time);
                trace_->line(depth_, "Duration:   %9.4f", clip->duration);
                trace_->line(depth_, "Frame rate: %9.4f", clip->frame_rate);
            }
        } else if (id == kCONT || id == kBRIT || id == kSATR) {
            float v = readF4();
            (void)readVX();
            if (id == kCONT) {
                clip->contrast = v;
                if (t) trace_->line(depth_, "Contrast:   %7.4f", v);
            } else if (id == kBRIT) {
                clip->brightness = v;
                if (t) trace_->line(depth_, "Brightness: %7.4f", v);
            } else {
                clip->saturation = v;
                if (t) trace_->line(depth_, "Saturation: %7.4f", v);
            }
        }
    });
}

// ---- surfaces ------------------------------------------------------------------

void ImportLWO2::readSurface(int64_t end) {
    MString name = readS0();
    MString source = readS0();
    if (tracing()) {
        trace_->line(depth_, "Name:   \"%s\"", name.text());
        trace_->line(depth_, "Source: \"%s\"", source.text());
    }
    const LWSurface* original = nullptr;
    for (const LWSurface* s : object_.surfaces)
        if (s->name == source) {
            original = s;
            break;
        }
    LWSurface* surface = appendOwned(object_.surfaces, original ? new LWSurface(*original) : new LWSurface);
    surface->name = name;

    struct Scalar {
        uint32_t id;
        vexcode::ScalarEnvelope LWSurface::*channel;
        const char* format;
    };
    static const Scalar kScalars[] = {
        {kDIFF, &LWSurface::diffuse, "Diffuse: %.4f"},
        {kLUMI, &LWSurface::luminosity, "Luminosity: %.4f"},
        {kSPEC, &LWSurface::specular, "Specular: %.4f"},
        {kREFL, &LWSurface::reflection, "Reflection: %.4f"},
        {kTRAN, &LWSurface::transparency, "Transparency: %.4f"},
        {kTRNL, &LWSurface::translucency, "Translucency: %.4f"},
        {kGLOS, &LWSurface::glossiness, "Specular Glossiness: %.4f"},
        {kSHRP, &LWSurface::sharpness, "Diffuse Sharpness: %.4f"},
        {kBUMP, &LWSurface::bump, "Bump Intensity: %.4f"},
    };

    readSubChunks(end, [&](uint32_t id, int64_t sub_end) {
        bool t = tracing();
        for (const Scalar& s : kScalars) {
            if (id != s.id) continue;
            Envelope* channel = &((*surface).*(s.channel)).channels[0];
            float value;
            uint32_t index = readAnimatable(&channel, 1, &value);
            if (t) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                trace_->line(depth_, s.format, value);
#pragma GCC diagnostic pop
                trace_->line(depth_, "Envelope index: %d", int(index));
            }
            return;
        }
        switch (id) {
        case kCOLR: {
            Envelope* channels[3] = {&surface->color.channels[0], &surface->color.channels[1],
                                     &surface->color.channels[2]};
            float rgb[3];
            uint32_t index = readAnimatable(channels, 3, rgb);
            if (t) {
                trace_->line(depth_, "Base Color R G B: %7.4f %7.4f %7.4f", rgb[0], rgb[1], rgb[2]);
                trace_->line(depth_, "Envelope index: %d", int(index));
            }
            break;
        }
        case kSIDE:
            surface->double_sided = readU2() > 1;
            if (t) trace_->line(depth_, "Polygon Sideness: %s", surface->double_sided ? "Front and back" : "Front only");
            break;
        case kSMAN:
            surface->max_smoothing_angle = readF4();
            if (t) trace_->line(depth_, "Max Smoothing Angle: %.4f rad", surface->max_smoothing_angle);
            break;
        case kRFOP:
            surface->reflection_options = clampTo(readU2(), 4);
            if (t) trace_->line(depth_, "Reflection Options: %s", kOptionNames[surface->reflection_options]);
            break;
        case kTROP:
            surface->transparency_options = clampTo(readU2(), 4);
            if (t) trace_->line(depth_, "Transparency Options: %s", kOptionNames[surface->transparency_options]);
            break;
        case kRIMG:
            surface->reflection_image = readVX();
            if (t) trace_->line(depth_, "Reflection Map Image: %d", int(surface->reflection_image));
            break;
        case kRSAN:
            surface->reflection_seam_angle = readF4();
            (void)readVX();
            if (t) trace_->line(depth_, "Reflection Map Image Seam Angle: %.4f rad", surface->reflection_seam_angle);
            break;
        case kRIND:
            surface->refractive_index = readF4();
            (void)readVX();
            if (t) trace_->line(depth_, "RefractiveIndex: %.4f", surface->refractive_index);
            break;
        case kTIMG:
            surface->refraction_image = readVX();
            if (t) trace_->line(depth_, "Refraction Map Image: %u", surface->refraction_image);
            break;
        case kCLRH:
            surface->color_highlights = readF4();
            (void)readVX();
            if (t) trace_->line(depth_, "Color Highlights: %.4f", surface->color_highlights);
            break;
        case kCLRF:
            surface->color_filter = readF4();
            (void)readVX();
            if (t) trace_->line(depth_, "Color Filter: %.4f", surface->color_filter);
            break;
        case kADTR:
            surface->additive_transparency = readF4();
            (void)readVX();
            if (t) trace_->line(depth_, "Additive Transparency: %.4f", surface->additive_transparency);
            break;
        case kCMNT:
            surface->comment = readS0();
            if (t) trace_->line(depth_, "Comment: \"%s\"", surface->comment.text());
            break;
        case kBLOK: {
            LWTextureBlock* block = appendOwned(surface->blocks, new LWTextureBlock);
            readBlock(*block, sub_end);
            break;
        }
        default: break;
        }
    });
}

void ImportLWO2::readBlock(LWTextureBlock& block, int64_t end) {
    readSubChunks(end, [&](uint32_t id, int64_t sub_end) {
        bool t = tracing();
        switch (id) {
        case kIMAP:
        case kPROC:
        case kGRAD:
        case kSHDR: readBlockHeader(block, sub_end); break;
        case kTMAP: readTextureMap(block, sub_end); break;
        case kPROJ:
            block.projection = clampTo(readU2(), 5);
            if (t) trace_->line(depth_, "Projection mode: %s", kProjectionNames[block.projection]);
            break;
        case kAXIS:
            block.major_axis = clampTo(readU2(), 2);
            if (t) trace_->line(depth_, "Major axis: %c", kAxisLetters[block.major_axis]);
            break;
        case kIMAG:
            block.image = readVX();
            if (t) trace_->line(depth_, "Image map: %u", block.image);
            break;
        case kWRAP:
            block.wrap_width = clampTo(readU2(), 3);
            block.wrap_height = clampTo(readU2(), 3);
            if (t) {
                trace_->line(depth_, "Image wrap width:  %s", kWrapNames[block.wrap_width]);
                trace_->line(depth_, "Image wrap height: %s", kWrapNames[block.wrap_height]);
            }
            break;
        case kWRPW:
            block.wrap_width_amount = readF4();
            (void)readVX();
            if (t) trace_->line(depth_, "Image wrap width amount:  %9.4f", block.wrap_width_amount);
            break;
        case kWRPH:
            block.wrap_height_amount = readF4();
            (void)readVX();
            if (t) trace_->line(depth_, "Image wrap height amount:  %9.4f", block.wrap_height_amount);
            break;
        case kVMAP:
            block.uv_map_name = readS0();
            if (t) trace_->line(depth_, "U,V map name: \"%s\"", block.uv_map_name.text());
            break;
        default: break;
        }
    });
}

void ImportLWO2::readBlockHeader(LWTextureBlock& block, int64_t end) {
    block.ordinal = readS0();
    if (tracing()) {
        // The ordinal is a sort key of raw bytes, shown in hex.
        char text[64];
        int len = 0;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block.ordinal.text());
        int32_t n = block.ordinal.length();
        for (int32_t i = 0; i < n; ++i) {
            if (len >= 53) {
                std::memcpy(text + len, "...", 3);
                len += 3;
                break;
            }
            len += std::snprintf(text + len, sizeof text - size_t(len), i == 0 ? "%02X" : ",%02X", bytes[i]);
        }
        text[len] = 0;
        trace_->line(depth_, "Ordinal: %s", text);
    }
    readSubChunks(end, [&](uint32_t id, int64_t) {
        bool t = tracing();
        if (id == kCHAN) {
            uint32_t channel = readID4();
            int found = -1;
            for (int i = 0; i < 10; ++i)
                if (kChannelIds[i] == channel) found = i;
            if (found < 0) VX_THROW("Unknown texture channel in CHAN chunk!");
            block.channel = uint16_t(found);
            if (t) trace_->line(depth_, "Channel: %s", kChannelNames[found]);
        } else if (id == kENAB) {
            block.enabled = readU2() != 0;
            if (t) trace_->line(depth_, "Enable: %s", block.enabled ? "Yes" : "No");
        } else if (id == kOPAC) {
            block.opacity_type = clampTo(readU2(), 7);
            block.opacity = readF4();
            (void)readVX();
            if (t) {
                trace_->line(depth_, "Type:    %s", kOpacityNames[block.opacity_type]);
                trace_->line(depth_, "Opacity: %.4f", block.opacity);
            }
        } else if (id == kAXIS) {
            block.displacement_axis = clampTo(readU2(), 2);
            if (t) trace_->line(depth_, "Displacement axis: %c", kAxisLetters[block.displacement_axis]);
        }
    });
}

void ImportLWO2::readTextureMap(LWTextureBlock& block, int64_t end) {
    readSubChunks(end, [&](uint32_t id, int64_t) {
        bool t = tracing();
        if (id == kCNTR || id == kSIZE || id == kROTA) {
            int first = id == kCNTR ? 0 : id == kROTA ? 3 : 6;
            Envelope* channels[3] = {&block.transform.channels[first], &block.transform.channels[first + 1],
                                     &block.transform.channels[first + 2]};
            float v[3];
            uint32_t index = readAnimatable(channels, 3, v);
            if (t) {
                const char* format = id == kCNTR   ? "Position X Y Z: %9.4f %9.4f %9.4f"
                                     : id == kSIZE ? "Size X Y Z:     %9.4f %9.4f %9.4f"
                                                   : "Rotation H P B: %9.4f %9.4f %9.4f";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                trace_->line(depth_, format, v[0], v[1], v[2]);
#pragma GCC diagnostic pop
                trace_->line(depth_, "Envelope index: %d", int(index));
            }
        } else if (id == kOREF) {
            block.reference_object = readS0();
            if (t) trace_->line(depth_, "Reference object: \"%s\"", block.reference_object.text());
        } else if (id == kCSYS) {
            block.coordinate_system = clampTo(readU2(), 1);
            if (t) trace_->line(depth_, "Coordinate system: %s", block.coordinate_system ? "World" : "Object");
        }
    });
}

// ---- end of reading ------------------------------------------------------------

void ImportLWO2::resolveTags() {
    vexcode::BufferT<uint16_t> surface_of_tag;
    surface_of_tag.reserve(tags_.count());
    for (const MString& tag : tags_) {
        uint16_t found = 0;
        for (int32_t s = 0; s < object_.surfaces.count(); ++s)
            if (object_.surfaces[s]->name == tag) {
                found = uint16_t(s);
                break;
            }
        surface_of_tag.append(found);
    }
    // A tag beyond the TAGS list names nothing: such polygons end up without a surface.
    auto map = [&](uint16_t& tag) {
        if (tag == 0xFFFF) return;
        tag = tag < surface_of_tag.count() ? surface_of_tag[tag] : uint16_t(0xFFFF);
    };
    for (LWLayer* layer : object_.layers) {
        for (LWPolygon& f : layer->faces) map(f.surface);
        for (LWBone& b : layer->bones) map(b.tag);
    }
}

}  // namespace importlw
