#include "player/BuiltinClasses.h"

#include "demosystem/ClassFactoryC.h"
#include "effects/GlowEffectC.h"
#include "effects/ZoomEffectC.h"
#include "effects/ZoomImagesC.h"
#include "gldevice/GLDeviceDescC.h"
#include "image/GrayRamImageC.h"
#include "image/ImageImportC.h"
#include "image/RgbaImageC.h"

namespace player {

void register_builtin_classes(ClassFactoryC& factory) {
    // The device driver comes first of all. The image importers, image zoom, the
    // LightWave scene and player, glow and info follow here as they are built, in
    // that order.
    factory.register_class(&GLDeviceDescC::instance());
    factory.register_class(&ImageImportC::descriptor());
    factory.register_class(&RgbaImageC::descriptor());
    factory.register_class(&GrayRamImageC::descriptor());
    factory.register_class(&ZoomImagesC::descriptor());
    factory.register_class(&ZoomEffectC::descriptor());
    factory.register_class(&GlowEffectC::descriptor());
}

}  // namespace player
