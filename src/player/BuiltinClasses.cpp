#include "player/BuiltinClasses.h"

#include "demosystem/ClassFactoryC.h"
#include "effects/GlowEffectC.h"
#include "effects/InfoEffectC.h"
#include "effects/LWPlayerEffectC.h"
#include "effects/LWSceneItemC.h"
#include "effects/ZoomEffectC.h"
#include "effects/ZoomImagesC.h"
#include "gldevice/GLDeviceDescC.h"
#include "image/GrayRamImageC.h"
#include "image/ImageImportC.h"
#include "image/RgbaImageC.h"

namespace player {

void register_builtin_classes(ClassFactoryC& factory) {
    // The device driver comes first of all, then the image importers, image zoom,
    // the LightWave scene and its player, glow and info.
    factory.register_class(&GLDeviceDescC::instance());
    factory.register_class(&ImageImportC::descriptor());
    factory.register_class(&RgbaImageC::descriptor());
    factory.register_class(&GrayRamImageC::descriptor());
    factory.register_class(&ZoomImagesC::descriptor());
    factory.register_class(&ZoomEffectC::descriptor());
    factory.register_class(&LWSceneItemC::descriptor());
    factory.register_class(&LWPlayerEffectC::descriptor());
    factory.register_class(&GlowEffectC::descriptor());
    factory.register_class(&InfoEffectC::descriptor());
}

}  // namespace player
