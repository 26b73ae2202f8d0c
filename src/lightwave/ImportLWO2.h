#pragma once

#include <cstdint>

#include "lightwave/Envelope.h"
#include "support/BufferT.h"
#include "support/MString.h"

namespace importlw {

class LWObject;
class LWLayer;
class LWSurface;
class LWTextureBlock;
class TraceText;

// One ENVL chunk, kept while the file is read: surface and texture channels that name
// its index receive copies of the envelope.
struct LWEnvelopeDef {
    uint32_t index = 0;
    vexcode::MString name;
    vexcode::Envelope envelope{0.0f};
};

// The LWO2 parser: fills an LWObject from one file held in memory. Every read is
// checked against the end of the data. Failures throw RuntimeException with the bare
// reason; LWObject wraps them into the "LWO2-Parser" ParseException.
class ImportLWO2 {
public:
    // `trace` may be null; `trace_level` 0 off, 1 the dump, 2 also every skipped byte.
    ImportLWO2(LWObject& object, const uint8_t* data, int32_t size, TraceText* trace, int trace_level);
    ImportLWO2(const ImportLWO2&) = delete;
    ImportLWO2& operator=(const ImportLWO2&) = delete;
    ~ImportLWO2();

    void parse();

private:
    // Primitives (big-endian).
    void need(int64_t n);
    uint8_t readU1();
    uint16_t readU2();
    uint32_t readU4();
    uint32_t readID4() { return readU4(); }
    float readF4();
    void readVec12(float out[3]);
    uint32_t readVX();
    vexcode::MString readS0();
    void skip(int64_t n);
    // The pad byte after a chunk of odd length; reading past the end there is a read
    // error like any other.
    void readPad(uint32_t length);

    // Containers.
    void readChunk(uint32_t id, uint32_t length, int64_t end);
    template <typename Handler>
    void readSubChunks(int64_t end, Handler&& handler);

    LWLayer& lastLayer();
    void readLayer(int64_t end);
    void readPoints(uint32_t length);
    void readBoundingBox();
    void readPolygons(int64_t end);
    void readPolygonTags(int64_t end);
    void readVertexMap(int64_t end);
    void readVertexMapDiscontinuous(int64_t end);
    void readTags(int64_t end);
    void readEnvelope(int64_t end);
    void readClip(int64_t end);
    void readSurface(int64_t end);
    void readBlock(LWTextureBlock& block, int64_t end);
    void readBlockHeader(LWTextureBlock& block, int64_t end);
    void readTextureMap(LWTextureBlock& block, int64_t end);
    // An animatable value of `n` channels (1 or 3): the value(s), then a VX envelope
    // index; index > 0 first copies envelopes index ... index + n - 1 into the channels.
    // Answers the envelope index as read.
    uint32_t readAnimatable(vexcode::Envelope* const* channels, int n, float* values);
    const vexcode::Envelope& findEnvelope(uint32_t index);
    void resolveTags();

    // Trace.
    bool tracing() const { return trace_ && trace_level_ > 0; }
    void traceHeader(uint32_t id, int64_t length);
    void traceIdCode(uint32_t id);
    void dump(const uint8_t* bytes, int64_t n);

    LWObject& object_;
    vexcode::BufferT<vexcode::MString> tags_;
    vexcode::BufferT<LWEnvelopeDef*> envelopes_;  // owned
    uint32_t last_pols_type_ = 0;
    // Where the polygons of the last FACE and BONE chunks start in their layer's
    // lists: PTAG and VMAD indices count from there.
    int32_t face_base_ = 0;
    int32_t bone_base_ = 0;
    const uint8_t* data_;
    int64_t size_;
    int64_t pos_ = 0;
    int trace_level_;
    int depth_ = 0;
    TraceText* trace_;
};

// "device:path" becomes "device:/path"; every other name is kept.
vexcode::MString normaliseFileName(const vexcode::MString& name);

}  // namespace importlw
