// The scene classes loading arbitrary bytes: after the signature, each top-level chunk
// is one item of the file list, its identifier naming the class (0xB "Scene", 0xC
// "Scene to Image", 0xD "Shared Buffer") and its content the item's own chunks, so
// scenes hold layers, effects ("Scene Effect"s made by the factory) and parameters.
// The handle numbers are then patched as the document loader does (numbers outside
// the list give none), and the loaded items are used as playback would without a
// device: references, information, initialisation and a few frame walks, in which
// the effects evaluate their parameters and boxes. Nothing may read outside the block,
// hang or allocate what a count asks for.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "demosystem/ChunkReaderC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/FrameTimeC.h"
#include "demosystem/MemChunkReaderC.h"
#include "model/DemoSceneC.h"
#include "model/FrameWalk.h"
#include "model/SceneClasses.h"
#include "model/SceneItemC.h"
#include "model/SceneToImageC.h"
#include "model/SharedBufferC.h"

namespace {

constexpr char kSignature[] = "VORNA|VELKARAM";
constexpr int kMaxItems = 64;

struct Release {
    void operator()(EditableObjC* o) const {
        if (o) o->release();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    ClassFactoryC factory;
    register_scene_classes(factory);
    std::unique_ptr<FileRefListC, Release> files(new FileRefListC());
    {
        MemChunkReaderC reader(&factory);
        if (reader.open_memory(data, uint32_t(size), kSignature, sizeof kSignature - 1) != kChunkOk) return 0;
        for (int n = 0; n < kMaxItems && reader.enter_chunk() == kChunkOk; ++n) {
            ImportedItemC* item = nullptr;
            switch (reader.chunk_ident()) {
            case 0xB: item = new SceneItemC(); break;
            case 0xC: item = new SceneToImageC(); break;
            case 0xD: item = new SharedBufferC(); break;
            default: break;
            }
            if (item) {
                const int result = item->load(&reader);
                files->add_file(item, 0);
                if (result != kChunkOk && result != kChunkEnd) {
                    reader.leave_chunk();
                    break;
                }
            }
            reader.leave_chunk();
        }
        for (int i = 0; i < reader.ref_fixup_count(); ++i) {
            const int32_t number = reader.ref_fixup_number(i);
            *reader.ref_fixup_field(i) = number >= 0 && number < files->get_file_count() ? files->get_file(number) : nullptr;
        }
        reader.close();
    }

    DeviceSetC devices;
    FrameTimeC time_base(120, 4, 2);
    DemoInterfaceC demo(&devices, &time_base, files.get(), &factory);
    for (int32_t i = 0; i < files->get_file_count(); ++i) {
        ImportedItemC* item = files->get_file(i)->get_item();
        if (!item) continue;
        item->initialise(1, &demo);
        for (int32_t r = 0; r < item->get_reference_count() && r < 1000; ++r) (void)item->get_reference(r);
        (void)item->get_info();
        (void)item->get_duration();
        (void)item->range_end();
        item->evaluate(0);
        if (auto* scene_item = dynamic_cast<SceneItemC*>(item)) {
            DemoSceneC& scene = *scene_item->get_scene();
            for (int32_t t : {0, 1, scene.get_length() / 2, -7})
                draw_frame(scene, t);
        }
    }
    // The scenes hold handles of the list: they go with their items, in list order.
    files.reset();
    return 0;
}
