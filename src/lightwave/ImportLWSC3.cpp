#include "lightwave/ImportLWSC3.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "lightwave/LWObject.h"
#include "lightwave/LWScene.h"
#include "lightwave/OwnedList.h"
#include "lightwave/TraceText.h"
#include "support/FileSourceC.h"
#include "support/Alloc.h"
#include "support/ParseException.h"
#include "support/RuntimeException.h"

#include <new>

namespace importlw {

using vexcode::Envelope;
using vexcode::EnvelopeKey;
using vexcode::MString;

namespace {

// In keyword-number order; the numbers are what the parser switches on.
const char* const kKeywords[] = {
    "", "{", "}", "//", "LWSC", "FirstFrame", "LastFrame", "FrameStep", "CurrentFrame", "FramesPerSecond",
    "LoadObjectLayer", "ObjectMotion", "NumChannels", "Channel", "Envelope", "Key", "Behaviors", "HController",
    "PController", "BController", "LockedChannels", "PivotPosition", "PivotRotation", "ParentItem", "TargetItem",
    "ObjectDissolve", "AddNullObject", "AmbientColor", "AmbientIntensity", "GlobalLightIntensity", "AddLight",
    "LightName", "LightMotion", "LightColor", "LightIntensity", "LightType", "LightFalloffType", "LightRange",
    "LightConeAngle", "AddCamera", "CameraName", "CameraMotion", "CurrentCamera", "ZoomFactor",
    "ResolutionMultiplier", "FrameSize", "PixelAspect", "MaskPosition", "MotionBlur", "Antialiasing",
    "SolidBackdrop", "BackdropColor", "FogType", "FogMinDistance", "FogMaxDistance", "FogColor", "BackdropFog",
    "DisplacementMaps", "Procedural", "ImageMap", "Gradient", "TextureMap", "Opacity", "Center", "Size",
    "Rotation", "Projection", "Axis", "Coordinates", "WrapOptions", "Image", "Clip", "Still", "TextureAmplitude",
    "PolygonEdgeFlags", "PolygonEdgeThickness", "PolygonEdgeColor", "PolygonEdgesZScale", "UnseenByCamera",
    "MorphAmount", "MorphTarget", "MTSEMorphing", "MorphSurfaces", "BoneFalloffType", "AddBone", "BoneName",
    "BoneActive", "BoneRestPosition", "BoneRestDirection", "BoneRestLength", "BoneStrength", "ScaleBoneStrength",
    "BoneLimitedRange", "BoneMinRange", "BoneMaxRange", "BoneWeightMapName", "BoneWeightMapOnly",
    "BoneNormalization", "BoneMotion"};
constexpr int kKeywordCount = 99;
static_assert(sizeof kKeywords / sizeof kKeywords[0] == kKeywordCount);

enum Keyword {
    kwEnd = 0, kwOpen, kwClose, kwComment, kwLWSC, kwFirstFrame, kwLastFrame, kwFrameStep, kwCurrentFrame,
    kwFramesPerSecond, kwLoadObjectLayer, kwObjectMotion, kwNumChannels, kwChannel, kwEnvelope, kwKey, kwBehaviors,
    kwHController, kwPController, kwBController, kwLockedChannels, kwPivotPosition, kwPivotRotation, kwParentItem,
    kwTargetItem, kwObjectDissolve, kwAddNullObject, kwAmbientColor, kwAmbientIntensity, kwGlobalLightIntensity,
    kwAddLight, kwLightName, kwLightMotion, kwLightColor, kwLightIntensity, kwLightType, kwLightFalloffType,
    kwLightRange, kwLightConeAngle, kwAddCamera, kwCameraName, kwCameraMotion, kwCurrentCamera, kwZoomFactor,
    kwResolutionMultiplier, kwFrameSize, kwPixelAspect, kwMaskPosition, kwMotionBlur, kwAntialiasing,
    kwSolidBackdrop, kwBackdropColor, kwFogType, kwFogMinDistance, kwFogMaxDistance, kwFogColor, kwBackdropFog,
    kwDisplacementMaps, kwProcedural, kwImageMap, kwGradient, kwTextureMap, kwOpacity, kwCenter, kwSize,
    kwRotation, kwProjection, kwAxis, kwCoordinates, kwWrapOptions, kwImage, kwClip, kwStill, kwTextureAmplitude,
    kwPolygonEdgeFlags, kwPolygonEdgeThickness, kwPolygonEdgeColor, kwPolygonEdgesZScale, kwUnseenByCamera,
    kwMorphAmount, kwMorphTarget, kwMTSEMorphing, kwMorphSurfaces, kwBoneFalloffType, kwAddBone, kwBoneName,
    kwBoneActive, kwBoneRestPosition, kwBoneRestDirection, kwBoneRestLength, kwBoneStrength, kwScaleBoneStrength,
    kwBoneLimitedRange, kwBoneMinRange, kwBoneMaxRange, kwBoneWeightMapName, kwBoneWeightMapOnly,
    kwBoneNormalization, kwBoneMotion
};
static_assert(kwBoneMotion == kKeywordCount - 1);

constexpr float kDegreesToRadians = 0.017453292f;

// The buckets, built once: each holds the numbers of its keywords, ended by -1.
struct KeywordTable {
    int8_t bucket[32][kKeywordCount + 1];
    KeywordTable() {
        int fill[32] = {};
        for (int i = 0; i < kKeywordCount; ++i) {
            uint32_t b = (sceneKeywordHash(kKeywords[i]) / 32) % 32;
            bucket[b][fill[b]++] = int8_t(i);
        }
        for (int b = 0; b < 32; ++b) bucket[b][fill[b]] = -1;
    }
};

const KeywordTable& keywordTable() {
    static const KeywordTable table;
    return table;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

uint32_t sceneKeywordHash(const char* token) {
    uint32_t hash = 1379174241u;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(token); *c; ++c)
        hash = uint32_t(*c) ^ (hash >> 23) ^ (hash << 8);
    return hash;
}

int lookupSceneKeyword(const char* token) {
    const int8_t* entries = keywordTable().bucket[(sceneKeywordHash(token) / 32) % 32];
    for (; *entries >= 0; ++entries)
        if (!std::strcmp(kKeywords[*entries], token)) return *entries;
    return -1;
}

ImportLWSC3::ImportLWSC3(LWScene& scene, const char* text, int32_t size, vexcode::FileSourceC& source,
                         const char* trace_folder)
    : scene_(scene), source_(source), text_(text), size_(size < 0 ? 0 : size) {
    trace_folder_ = trace_folder;
    trace_ = !trace_folder_.empty();
    token_[0] = 0;
}

// ---- lexer ---------------------------------------------------------------------

const char* ImportLWSC3::token() {
    while (pos_ < size_ && isBlank(text_[pos_])) {
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
    }
    int32_t start = pos_;
    while (pos_ < size_ && !isBlank(text_[pos_])) ++pos_;
    int32_t n = pos_ - start;
    if (n > 511) VX_THROW("Line %d too long in file. Buffer overflow!", line_);
    std::memcpy(token_, text_ + start, size_t(n));
    token_[n] = 0;
    return token_;
}

const char* ImportLWSC3::restOfLine() {
    while (pos_ < size_ && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r')) ++pos_;
    if (pos_ < size_ && text_[pos_] == '\n') {
        ++pos_;
        ++line_;
        token_[0] = 0;
        return token_;
    }
    int32_t start = pos_;
    while (pos_ < size_ && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
    int32_t end = pos_;
    while (end > start && (text_[end - 1] == ' ' || text_[end - 1] == '\t')) --end;
    int32_t n = end - start;
    if (n > 511) VX_THROW("Line %d too long in file. Buffer overflow!", line_);
    std::memcpy(token_, text_ + start, size_t(n));
    token_[n] = 0;
    return token_;
}

void ImportLWSC3::skipLine() {
    while (pos_ < size_) {
        if (text_[pos_++] == '\n') {
            ++line_;
            return;
        }
    }
}

int32_t ImportLWSC3::readInteger() {
    token();
    if (token_[0] && !token_[1]) return token_[0] - '0';
    // Read as atoi reads (leading digits, 0 for none), but a number that no 32-bit
    // value holds would wrap into another one (a last frame of 99999999999 into a
    // negative frame), so it is refused.
    errno = 0;
    const long long value = std::strtoll(token_, nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        VX_THROW("Number %s out of range on line %d in file!", token_, line_);
    return int32_t(value);
}

float ImportLWSC3::tokenFloat() const {
    // The digit shortcut of a one-character token; any other single character is read
    // as atof reads it.
    if (token_[0] >= '0' && token_[0] <= '9' && !token_[1]) return float(token_[0] - '0');
    return float(std::atof(token_));
}

float ImportLWSC3::readFloat() {
    token();
    return tokenFloat();
}

void ImportLWSC3::readVector(float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = readFloat();
}

void ImportLWSC3::readAngles(float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = readFloat() * kDegreesToRadians;
}

uint32_t ImportLWSC3::readItemNumber() {
    token();
    if (std::strlen(token_) != 8) VX_THROW("Illegal item number on line %d in file!", line_);
    uint32_t n = 0;
    for (int i = 0; i < 8; ++i) {
        char c = token_[i];
        uint32_t digit = c >= '0' && c <= '9' ? uint32_t(c - '0')
                         : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
                         : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10)
                                                : 0;
        n = (n << 4) | digit;
    }
    return n;
}

void ImportLWSC3::expect(const char* word) {
    token();
    if (std::strcmp(token_, word)) VX_THROW("Expected '%s' but found '%s' on line %d in file!", word, token_, line_);
}

void ImportLWSC3::skipBlock() {
    // Counted rather than recursive: nesting depth comes from the file.
    int64_t open = 1;
    while (open > 0) {
        token();
        if (!token_[0]) VX_THROW("Unexpected end of file!");
        if (!std::strcmp(token_, "{"))
            ++open;
        else if (!std::strcmp(token_, "}"))
            --open;
        else if (token_[0] == '"')
            skipLine();
    }
}

// ---- envelopes -----------------------------------------------------------------

void ImportLWSC3::readEnvelope(Envelope& channel) {
    expect("{");
    expect("Envelope");
    int32_t n = readInteger();
    if (n < 1) VX_THROW("Illegal number of keys on line %d in file!", line_);
    channel.keys.clear();
    for (int32_t i = 0; i < n; ++i) {
        expect("Key");
        EnvelopeKey key;
        key.value = readFloat();
        key.time = readFloat();
        key.shape = readInteger();
        float f[5];
        for (float& v : f) v = readFloat();
        skipLine();
        switch (key.shape) {
        case EnvelopeKey::kTCB:
            key.p0 = f[0];
            key.p1 = f[1];
            key.p2 = f[2];
            break;
        case EnvelopeKey::kHermite:
        case EnvelopeKey::kBezier:
            key.p0 = f[3];
            key.p1 = f[4];
            break;
        case EnvelopeKey::kBezier2D:
            key.p0 = f[0];
            key.p1 = f[1];
            key.p2 = f[2];
            key.p3 = f[3];
            break;
        default: break;
        }
        channel.appendKey(key);
    }
    expect("Behaviors");
    channel.pre = int16_t(readInteger());
    channel.post = int16_t(readInteger());
    expect("}");
    if (channel.keys.count() == 1) {
        channel.value = channel.keys[0].value;
        channel.keys.clear();
    }
}

void ImportLWSC3::readChannels(vexcode::MotionEnvelope& motion) {
    expect("NumChannels");
    int32_t n = readInteger();
    for (int32_t i = 0; i < n; ++i) {
        expect("Channel");
        int32_t c = readInteger();
        if (c < 0 || c >= 9) VX_THROW("Illegal Channel value on line %d in file!", line_);
        readEnvelope(motion.channels[c]);
    }
}

void ImportLWSC3::readValue(Envelope& channel, float degrees_factor) {
    token();
    if (!std::strcmp(token_, "(envelope)")) {
        // A block of one key has already become a constant.
        readEnvelope(channel);
    } else {
        channel.value = tokenFloat() * degrees_factor;
    }
}

void ImportLWSC3::readColor(vexcode::ColorEnvelope& color) {
    token();
    if (!std::strcmp(token_, "(envelope)")) {
        for (Envelope& c : color.channels) readEnvelope(c);
    } else {
        color.channels[0].value = tokenFloat();
        color.channels[1].value = readFloat();
        color.channels[2].value = readFloat();
    }
}

// ---- items ---------------------------------------------------------------------

LWItem& ImportLWSC3::currentItem() {
    switch (current_) {
    case kObject: return lastObject();
    case kLight: return lastLight();
    case kCamera: return lastCamera();
    case kBone: return lastBone();
    default: VX_THROW("Request for non-existing item on line %d in file!", line_);
    }
}

LWObjectItem& ImportLWSC3::lastObject() {
    if (!scene_.objects.count()) VX_THROW("Request for non-existing object on line %d in file!", line_);
    return *scene_.objects[scene_.objects.count() - 1];
}

LWItem& ImportLWSC3::lastLight() {
    if (!scene_.lights.count()) VX_THROW("Request for non-existing light on line %d in file!", line_);
    return *scene_.lights[scene_.lights.count() - 1];
}

LWItem& ImportLWSC3::lastCamera() {
    if (!scene_.cameras.count()) VX_THROW("Request for non-existing camera on line %d in file!", line_);
    return *scene_.cameras[scene_.cameras.count() - 1];
}

LWItem& ImportLWSC3::lastBone() {
    if (!scene_.bones.count()) VX_THROW("Request for non-existing bone on line %d in file!", line_);
    return *scene_.bones[scene_.bones.count() - 1];
}

void ImportLWSC3::loadObjectLayer(int32_t layer_number, const char* file_name) {
    MString name(file_name);
    LWObjectItem* item = appendOwned(scene_.objects, new LWObjectItem);
    item->number = 0x10000000u + uint32_t(scene_.objects.count() - 1);
    bone_counter_ = 0;
    current_ = kObject;

    // The base name: no extension, no folders.
    const char* text = name.text();
    int32_t end = name.length();
    for (int32_t i = end - 1; i >= 0; --i)
        if (text[i] == '.') {
            end = i;
            break;
        }
    int32_t start = 0;
    for (int32_t i = end - 1; i >= 0; --i)
        if (text[i] == '/' || text[i] == '\\') {
            start = i + 1;
            break;
        }
    MString base = name.left(end).right(end - start);

    const std::string key(name.text(), size_t(name.length()));
    const auto known = mesh_of_file_.find(key);
    int32_t mesh_index = known == mesh_of_file_.end() ? -1 : known->second;
    if (mesh_index < 0) {
        LWObject* mesh = nullptr;
        TraceText trace("\n");
        try {
            mesh = trace_ ? new LWObject(name.text(), source_, &trace, 2) : new LWObject(name.text(), source_);
        } catch (const vexcode::RuntimeException& e) {
            if (trace_) {
                // The trace of a failed load is the most useful one; it is saved first.
                MString path(trace_folder_);
                path.append_format("/%s.txt", base.text());
                if (!source_.save_whole(trace.text(), trace.length(), path.text()))
                    VX_THROW("Unable to save trace file \"%s\"", path.text());
            }
            VX_THROW("Error importing mesh: %s", e.message());
        }
        try {
            mesh->file_name = name;
            scene_.meshes.append(mesh);
        } catch (...) {
            delete mesh;
            throw;
        }
        mesh_index = scene_.meshes.count() - 1;
        mesh_of_file_.emplace(key, mesh_index);
        std::unordered_map<int32_t, int32_t> layers;
        for (int32_t i = mesh->layers.count() - 1; i >= 0; --i) layers[int32_t(mesh->layers[i]->number)] = i;
        layer_of_number_.resize(size_t(mesh_index) + 1);
        layer_of_number_[size_t(mesh_index)] = std::move(layers);
        if (trace_) {
            MString path(trace_folder_);
            path.append_format("/%s.txt", base.text());
            if (!source_.save_whole(trace.text(), trace.length(), path.text()))
                VX_THROW("Unable to save trace file \"%s\"", path.text());
        }
    }
    const LWObject& mesh = *scene_.meshes[mesh_index];
    const auto& layers = layer_of_number_[size_t(mesh_index)];
    const auto found = layer_number >= 1 && layer_number <= 65536 ? layers.find(layer_number - 1) : layers.end();
    const int32_t layer_index = found == layers.end() ? -1 : found->second;
    if (layer_index < 0) VX_THROW("Illegal layer number on line %d in file!", line_);
    item->mesh = mesh_index;
    item->layer = layer_index;
    if (mesh.layers.count() < 2) {
        item->name = base;
    } else {
        item->name = base;
        item->name.append(':');
        item->name.append(mesh.layers[layer_index]->name);
    }
}

// ---- displacement maps ---------------------------------------------------------

void ImportLWSC3::readDisplacementMaps(LWObjectItem& object) {
    expect("{");
    token();
    if (std::strcmp(token_, "TextureBlock")) {
        skipBlock();
        return;
    }
    token();
    while (std::strcmp(token_, "}")) {
        if (!token_[0]) VX_THROW("Unexpected end of file!");
        if (!std::strcmp(token_, "Texture")) {
            LWDisplacementTexture* texture = appendOwned(object.displacements, new LWDisplacementTexture);
            readTexture(*texture);
        } else {
            skipBlock();
            return;
        }
        token();
    }
}

void ImportLWSC3::readTexture(LWDisplacementTexture& texture) {
    // Tokens up to the "}" that closes the Texture; "{ name" opens a sub-block.
    while (true) {
        token();
        if (!token_[0]) VX_THROW("Unexpected end of file!");
        if (!std::strcmp(token_, "}")) return;
        if (!std::strcmp(token_, "{")) {
            token();
            int kw = lookupSceneKeyword(token_);
            if (kw == kwProcedural || kw == kwImageMap || kw == kwGradient) {
                texture.kind = kw == kwProcedural ? 1 : kw == kwImageMap ? 0 : 2;
                while (true) {
                    token();
                    if (!token_[0]) VX_THROW("Unexpected end of file!");
                    if (!std::strcmp(token_, "}")) break;
                    if (!std::strcmp(token_, "{")) {
                        token();
                        if (!std::strcmp(token_, "Opacity")) {
                            (void)readInteger();
                            float value = readFloat();
                            if (readInteger() > 0) readEnvelope(texture.opacity.channels[0]);
                            texture.opacity.channels[0].value = value;
                            expect("}");
                        } else if (!std::strcmp(token_, "Axis")) {
                            texture.kind_axis = readInteger();
                            expect("}");
                        } else {
                            skipBlock();
                        }
                    } else if (!std::strcmp(token_, "Axis")) {
                        texture.kind_axis = readInteger();
                    } else {
                        skipLine();
                    }
                }
            } else if (kw == kwTextureMap) {
                while (true) {
                    token();
                    if (!token_[0]) VX_THROW("Unexpected end of file!");
                    if (!std::strcmp(token_, "}")) break;
                    if (!std::strcmp(token_, "{")) {
                        token();
                        int sub = lookupSceneKeyword(token_);
                        if (sub == kwCenter || sub == kwSize || sub == kwRotation) {
                            int first = sub == kwCenter ? 0 : sub == kwRotation ? 3 : 6;
                            float v[3];
                            readVector(v);
                            if (readInteger() > 0)
                                for (int i = 0; i < 3; ++i) readEnvelope(texture.transform.channels[first + i]);
                            for (int i = 0; i < 3; ++i) texture.transform.channels[first + i].value = v[i];
                            expect("}");
                        } else if (sub == kwCoordinates) {
                            texture.world_coordinates = readBool();
                            expect("}");
                        } else {
                            skipBlock();
                        }
                    } else {
                        skipLine();
                    }
                }
            } else if (kw == kwImage) {
                // { Image { Clip { Still "file" } } }
                while (true) {
                    token();
                    if (!token_[0]) VX_THROW("Unexpected end of file!");
                    if (!std::strcmp(token_, "}")) break;
                    if (std::strcmp(token_, "{")) continue;
                    token();
                    if (std::strcmp(token_, "Clip")) {
                        skipBlock();
                        continue;
                    }
                    while (true) {
                        token();
                        if (!token_[0]) VX_THROW("Unexpected end of file!");
                        if (!std::strcmp(token_, "}")) break;
                        if (std::strcmp(token_, "{")) continue;
                        token();
                        if (std::strcmp(token_, "Still")) {
                            skipBlock();
                            continue;
                        }
                        token();
                        size_t n = std::strlen(token_);
                        if (token_[0] == '"')
                            texture.image_file = MString(token_).left(int32_t(n) - 1).right(int32_t(n) - 2);
                        else
                            texture.image_file = token_;
                        expect("}");
                    }
                }
            } else if (kw == kwTextureAmplitude) {
                texture.amplitude.channels[0].value = readFloat();
                float value = texture.amplitude.channels[0].value;
                if (readInteger() > 0) readEnvelope(texture.amplitude.channels[0]);
                texture.amplitude.channels[0].value = value;
                expect("}");
            } else {
                skipBlock();
            }
        } else if (!std::strcmp(token_, "Axis")) {
            texture.axis = readInteger();
        } else if (!std::strcmp(token_, "WrapOptions")) {
            texture.wrap_width = readInteger();
            texture.wrap_height = readInteger();
        } else {
            skipLine();
        }
    }
}

// ---- main loop -----------------------------------------------------------------

void ImportLWSC3::parse() {
    if (size_ <= 4) VX_THROW("File too short! This is not a valid LWSC3 file.");
    if (std::memcmp(text_, "LWSC", 4)) VX_THROW("Bad signature! This is not a valid LWSC3 file.");
    token();
    if (readInteger() != 3) VX_THROW("Wrong version! This is not a valid LWSC3 file.");

    while (true) {
        token();
        if (!token_[0]) return;
        switch (lookupSceneKeyword(token_)) {
        case kwFirstFrame: scene_.first_frame = readInteger(); break;
        case kwLastFrame: scene_.last_frame = readInteger(); break;
        case kwFrameStep: scene_.frame_step = readInteger(); break;
        case kwCurrentFrame: scene_.current_frame = readInteger(); break;
        case kwFramesPerSecond: scene_.frames_per_second = readFloat(); break;
        case kwLoadObjectLayer: {
            int32_t layer = readInteger();
            loadObjectLayer(layer, restOfLine());
            break;
        }
        case kwAddNullObject: {
            LWObjectItem* item = appendOwned(scene_.objects, new LWObjectItem);
            item->number = 0x10000000u + uint32_t(scene_.objects.count() - 1);
            item->name = restOfLine();
            // The bone count goes on: bones after a null keep the numbers that
            // ParentItem lines in existing scenes give them.
            current_ = kObject;
            break;
        }
        case kwAddLight: {
            LWLightItem* item = appendOwned(scene_.lights, new LWLightItem);
            item->number = 0x20000000u + uint32_t(scene_.lights.count() - 1);
            current_ = kLight;
            break;
        }
        case kwAddCamera: {
            LWCameraItem* item = appendOwned(scene_.cameras, new LWCameraItem);
            item->number = 0x30000000u + uint32_t(scene_.cameras.count() - 1);
            current_ = kCamera;
            break;
        }
        case kwAddBone: {
            // A bone belongs to the object before it; its number says which.
            if (!scene_.objects.count()) VX_THROW("Request for non-existing object on line %d in file!", line_);
            uint32_t object = uint32_t(scene_.objects.count() - 1);
            LWBoneItem* item = appendOwned(scene_.bones, new LWBoneItem);
            item->number = 0x40000000u + uint32_t(bone_counter_) * 65536u + object;
            ++bone_counter_;
            current_ = kBone;
            break;
        }
        case kwComment: {
            LWItem& item = currentItem();
            item.comments.append(MString(restOfLine()));
            break;
        }
        case kwParentItem: currentItem().parent = readItemNumber(); break;
        case kwTargetItem: currentItem().target = readItemNumber(); break;
        case kwPivotPosition: readVector(currentItem().pivot_position); break;
        case kwPivotRotation: readAngles(currentItem().pivot_rotation); break;
        case kwHController:
        case kwPController:
        case kwBController: {
            int keyword = lookupSceneKeyword(token_);
            LWItem& item = currentItem();
            int32_t v = readInteger();
            if (v < 0 || v > 3) VX_THROW("Unknown Controller on line %d in file.", line_);
            (keyword == kwHController ? item.h_controller : keyword == kwPController ? item.p_controller : item.b_controller) = v;
            break;
        }
        case kwObjectMotion: readChannels(lastObject().motion); break;
        case kwLightMotion: readChannels(lastLight().motion); break;
        case kwCameraMotion: readChannels(lastCamera().motion); break;
        case kwBoneMotion: readChannels(lastBone().motion); break;
        case kwObjectDissolve: readValue(lastObject().dissolve.channels[0]); break;
        case kwMorphAmount: readValue(lastObject().morph_amount.channels[0]); break;
        case kwPolygonEdgeFlags: lastObject().edge_flags = readInteger(); break;
        case kwPolygonEdgeThickness: {
            LWObjectItem& o = lastObject();
            for (float& v : o.edge_thickness) v = readFloat();
            break;
        }
        case kwPolygonEdgeColor: readVector(lastObject().edge_color); break;
        case kwPolygonEdgesZScale: lastObject().edges_z_scale = readFloat(); break;
        case kwUnseenByCamera: lastObject().unseen_by_camera = readBool(); break;
        case kwMTSEMorphing: lastObject().mtse_morphing = readBool(); break;
        case kwMorphSurfaces: lastObject().morph_surfaces = readBool(); break;
        case kwMorphTarget: lastObject().morph_target = readInteger() - 1; break;
        case kwBoneFalloffType: {
            LWObjectItem& o = lastObject();
            int32_t v = readInteger();
            if (v < 1 || v > 8) VX_THROW("Unknown BoneFalloffType on line %d in file.", line_);
            o.bone_falloff_type = v;
            break;
        }
        case kwDisplacementMaps: readDisplacementMaps(lastObject()); break;
        case kwAmbientColor: readColor(scene_.ambient_color); break;
        case kwAmbientIntensity: readValue(scene_.ambient_intensity.channels[0]); break;
        case kwGlobalLightIntensity: readValue(scene_.global_light_intensity.channels[0]); break;
        case kwSolidBackdrop: scene_.solid_backdrop = readBool(); break;
        case kwBackdropFog: scene_.backdrop_fog = readBool(); break;
        case kwBackdropColor: readVector(scene_.backdrop_color); break;
        case kwFogColor: readVector(scene_.fog_color); break;
        case kwFogType: {
            int32_t v = readInteger();
            if (v < 0 || v > 3) VX_THROW("Unknown FogType on line %d in file.", line_);
            scene_.fog_type = v;
            break;
        }
        case kwFogMinDistance: readValue(scene_.fog_min_distance.channels[0]); break;
        case kwFogMaxDistance: readValue(scene_.fog_max_distance.channels[0]); break;
        case kwLightName: lastLight().name = restOfLine(); break;
        case kwCameraName: lastCamera().name = restOfLine(); break;
        case kwBoneName: lastBone().name = restOfLine(); break;
        case kwLightColor: readColor(static_cast<LWLightItem&>(lastLight()).color); break;
        case kwLightIntensity: readValue(static_cast<LWLightItem&>(lastLight()).intensity.channels[0]); break;
        case kwLightRange: readValue(static_cast<LWLightItem&>(lastLight()).range.channels[0]); break;
        case kwLightConeAngle:
            readValue(static_cast<LWLightItem&>(lastLight()).cone_angle.channels[0], kDegreesToRadians);
            break;
        case kwLightType: {
            LWLightItem& l = static_cast<LWLightItem&>(lastLight());
            int32_t v = readInteger();
            if (v < 0 || v > 4) VX_THROW("Unknown LightType on line %d in file.", line_);
            l.type = v;
            break;
        }
        case kwLightFalloffType: {
            LWLightItem& l = static_cast<LWLightItem&>(lastLight());
            int32_t v = readInteger();
            if (v < 0 || v > 3) VX_THROW("Unknown LightFalloffType on line %d in file.", line_);
            l.falloff = v;
            break;
        }
        case kwCurrentCamera: scene_.current_camera = readInteger(); break;
        case kwZoomFactor: readValue(static_cast<LWCameraItem&>(lastCamera()).zoom.channels[0]); break;
        case kwFrameSize: {
            LWCameraItem& c = static_cast<LWCameraItem&>(lastCamera());
            c.frame_width = readInteger();
            c.frame_height = readInteger();
            break;
        }
        case kwPixelAspect: static_cast<LWCameraItem&>(lastCamera()).pixel_aspect = readFloat(); break;
        case kwBoneActive: static_cast<LWBoneItem&>(lastBone()).active = readBool(); break;
        case kwScaleBoneStrength: static_cast<LWBoneItem&>(lastBone()).scale_strength = readBool(); break;
        case kwBoneLimitedRange: static_cast<LWBoneItem&>(lastBone()).limited_range = readBool(); break;
        case kwBoneWeightMapOnly: static_cast<LWBoneItem&>(lastBone()).weight_map_only = readBool(); break;
        case kwBoneNormalization: static_cast<LWBoneItem&>(lastBone()).normalization = readBool(); break;
        case kwBoneRestPosition: readVector(static_cast<LWBoneItem&>(lastBone()).rest_position); break;
        case kwBoneRestDirection: readAngles(static_cast<LWBoneItem&>(lastBone()).rest_direction); break;
        case kwBoneRestLength: static_cast<LWBoneItem&>(lastBone()).rest_length = readFloat(); break;
        case kwBoneStrength: static_cast<LWBoneItem&>(lastBone()).strength = readFloat(); break;
        case kwBoneMinRange: static_cast<LWBoneItem&>(lastBone()).min_range = readFloat(); break;
        case kwBoneMaxRange: static_cast<LWBoneItem&>(lastBone()).max_range = readFloat(); break;
        case kwBoneWeightMapName: static_cast<LWBoneItem&>(lastBone()).weight_map = restOfLine(); break;
        default: skipLine(); break;
        }
    }
}

// ---- the scene -----------------------------------------------------------------

LWObjectItem::~LWObjectItem() {
    for (LWDisplacementTexture* t : displacements) delete t;
}

LWScene::LWScene(const char* file_name, vexcode::FileSourceC& source, const char* trace_folder) {
    const char* name = file_name ? file_name : "";
    int32_t size = 0;
    uint8_t* data = nullptr;
    try {
        data = source.load_whole(name, &size);
    } catch (const vexcode::RuntimeException& e) {
        throw ParseException(vexcode::SourceLoc{e.source_file(), e.line()}, "LWSC3-Parser (%s): %s", name,
                             e.message());
    }
    if (!data) VX_THROW_PARSE("LWSC3-Parser (%s): %s", name, "Unable to load file!");
    try {
        parse(name, data, size, source, trace_folder);
    } catch (...) {
        vexcode::free_bytes(data);
        throw;
    }
    vexcode::free_bytes(data);
}

LWScene::LWScene(const char* file_name, const uint8_t* data, int32_t size, vexcode::FileSourceC& source,
                 const char* trace_folder) {
    parse(file_name ? file_name : "", data, size, source, trace_folder);
}

LWScene::~LWScene() { free_all(); }

void LWScene::free_all() {
    for (LWObjectItem* i : objects) delete i;
    for (LWCameraItem* i : cameras) delete i;
    for (LWLightItem* i : lights) delete i;
    for (LWBoneItem* i : bones) delete i;
    for (LWObject* m : meshes) delete m;
    objects.clear();
    cameras.clear();
    lights.clear();
    bones.clear();
    meshes.clear();
}

void LWScene::parse(const char* file_name, const uint8_t* data, int32_t size, vexcode::FileSourceC& source,
                    const char* trace_folder) {
    try {
        ImportLWSC3 reader(*this, reinterpret_cast<const char*>(data), size, source, trace_folder);
        reader.parse();
    } catch (const vexcode::RuntimeException& e) {
        free_all();
        throw ParseException(vexcode::SourceLoc{e.source_file(), e.line()}, "LWSC3-Parser (%s): %s", file_name,
                             e.message());
    } catch (const std::bad_alloc&) {
        free_all();
        VX_THROW_PARSE("LWSC3-Parser (%s): %s", file_name, "Out of memory!");
    }
}

}  // namespace importlw
