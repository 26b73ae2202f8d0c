#include "lightwave/LWObject.h"

#include <new>

#include "lightwave/ImportLWO2.h"
#include "lightwave/OwnedList.h"
#include "lightwave/TraceText.h"
#include "support/Alloc.h"
#include "support/FileSourceC.h"
#include "support/ParseException.h"

namespace importlw {

LWLayer::~LWLayer() {
    for (LWUVMap* m : uv_maps) delete m;
    for (LWWeightMap* m : weight_maps) delete m;
}

LWSurface::LWSurface(const LWSurface& o)
    : name(o.name), comment(o.comment), color(o.color), diffuse(o.diffuse), luminosity(o.luminosity),
      specular(o.specular), reflection(o.reflection), transparency(o.transparency), translucency(o.translucency),
      glossiness(o.glossiness), sharpness(o.sharpness), bump(o.bump), double_sided(o.double_sided),
      max_smoothing_angle(o.max_smoothing_angle), reflection_options(o.reflection_options),
      reflection_image(o.reflection_image), reflection_seam_angle(o.reflection_seam_angle),
      refractive_index(o.refractive_index), refraction_image(o.refraction_image),
      transparency_options(o.transparency_options), color_highlights(o.color_highlights),
      color_filter(o.color_filter), additive_transparency(o.additive_transparency) {
    try {
        for (const LWTextureBlock* b : o.blocks) appendOwned(blocks, new LWTextureBlock(*b));
    } catch (...) {
        for (LWTextureBlock* b : blocks) delete b;
        throw;
    }
}

LWSurface::~LWSurface() {
    for (LWTextureBlock* b : blocks) delete b;
}

LWObject::LWObject(const char* file_name, vexcode::FileSourceC& source) { load(file_name, source, nullptr, 0); }

LWObject::LWObject(const char* file_name, vexcode::FileSourceC& source, TraceText* trace, int trace_level) {
    load(file_name, source, trace, trace_level);
}

LWObject::LWObject(const char* file_name, const uint8_t* data, int32_t size, TraceText* trace, int trace_level) {
    parse(file_name, data, size, trace, trace_level);
}

LWObject::~LWObject() { free_all(); }

void LWObject::free_all() {
    for (LWSurface* s : surfaces) delete s;
    for (LWClip* c : clips) delete c;
    for (LWLayer* l : layers) delete l;
    surfaces.clear();
    clips.clear();
    layers.clear();
}

void LWObject::load(const char* file_name, vexcode::FileSourceC& source, TraceText* trace, int trace_level) {
    int32_t size = 0;
    uint8_t* data = nullptr;
    try {
        data = source.load_whole(file_name, &size);
    } catch (const vexcode::RuntimeException& e) {
        throw ParseException(vexcode::SourceLoc{e.source_file(), e.line()}, "LWO2-Parser (%s): %s",
                             file_name ? file_name : "", e.message());
    }
    if (!data) VX_THROW_PARSE("LWO2-Parser (%s): %s", file_name ? file_name : "", "Unable to load file!");
    try {
        parse(file_name, data, size, trace, trace_level);
    } catch (...) {
        vexcode::free_bytes(data);
        throw;
    }
    vexcode::free_bytes(data);
}

void LWObject::parse(const char* file_name, const uint8_t* data, int32_t size, TraceText* trace, int trace_level) {
    const char* name = file_name ? file_name : "";
    try {
        ImportLWO2 reader(*this, data, size, trace, trace_level);
        reader.parse();
        return;
    } catch (const vexcode::RuntimeException& e) {
        free_all();
        throw ParseException(vexcode::SourceLoc{e.source_file(), e.line()}, "LWO2-Parser (%s): %s", name,
                             e.message());
    } catch (const std::bad_alloc&) {
        free_all();
        VX_THROW_PARSE("LWO2-Parser (%s): %s", name, "Out of memory!");
    }
}

}  // namespace importlw
