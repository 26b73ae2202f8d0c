#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "lightwave/Envelope.h"
#include "support/MString.h"

namespace vexcode {
class FileSourceC;
}

namespace importlw {

class LWScene;
class LWItem;
class LWObjectItem;
class LWDisplacementTexture;

// The keyword table of the scene reader: 99 words found through a 32-bucket hash.
// Answers the keyword number (0 for the empty token) or -1 for a word that is none.
int lookupSceneKeyword(const char* token);
// The hash that places a keyword in its bucket.
uint32_t sceneKeywordHash(const char* token);

// The LWSC version 3 parser: fills an LWScene from a text held in memory, loading the
// objects it names through the file source. Failures throw RuntimeException with the
// bare reason; LWScene wraps them into the "LWSC3-Parser" ParseException.
class ImportLWSC3 {
public:
    ImportLWSC3(LWScene& scene, const char* text, int32_t size, vexcode::FileSourceC& source,
                const char* trace_folder);
    ImportLWSC3(const ImportLWSC3&) = delete;
    ImportLWSC3& operator=(const ImportLWSC3&) = delete;

    void parse();

private:
    enum Kind { kNone, kObject, kLight, kCamera, kBone };

    // Lexer; the token and rest-of-line texts land in token_.
    const char* token();
    const char* restOfLine();
    void skipLine();
    int32_t readInteger();
    bool readBool() { return readInteger() != 0; }
    float readFloat();
    void readVector(float out[3]);
    void readAngles(float out[3]);
    uint32_t readItemNumber();
    void expect(const char* word);
    // Skips to the "}" that closes the block whose "{" has been read.
    void skipBlock();
    float tokenFloat() const;

    void readEnvelope(vexcode::Envelope& channel);
    void readChannels(vexcode::MotionEnvelope& motion);
    void readValue(vexcode::Envelope& channel, float degrees_factor = 1.0f);
    void readColor(vexcode::ColorEnvelope& color);

    void loadObjectLayer(int32_t layer, const char* file_name);
    void readDisplacementMaps(LWObjectItem& object);
    void readTexture(LWDisplacementTexture& texture);

    LWItem& currentItem();
    LWObjectItem& lastObject();
    LWItem& lastLight();
    LWItem& lastCamera();
    LWItem& lastBone();

    LWScene& scene_;
    int32_t bone_counter_ = 0;
    bool trace_ = false;
    vexcode::MString trace_folder_;
    vexcode::FileSourceC& source_;
    char token_[512];
    int32_t line_ = 1;
    const char* text_;
    int32_t size_;
    int32_t pos_ = 0;
    Kind current_ = kNone;
    // Lookups for LoadObjectLayer, which a scene of many items repeats: the mesh of a
    // file name, and per mesh the first layer of each layer number.
    std::unordered_map<std::string, int32_t> mesh_of_file_;
    std::vector<std::unordered_map<int32_t, int32_t>> layer_of_number_;
};

}  // namespace importlw
