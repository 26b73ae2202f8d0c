#include "model/SceneClasses.h"

#include "demosystem/ClassFactoryC.h"
#include "model/SceneEffectC.h"
#include "model/SceneItemC.h"
#include "model/SceneToImageC.h"
#include "model/SharedBufferC.h"

void register_scene_classes(ClassFactoryC& factory) {
    PluginClass::ClassDescC* const classes[] = {&SceneEffectC::descriptor(), &SceneItemC::descriptor(),
                                                &SceneToImageC::descriptor(), &SharedBufferC::descriptor()};
    for (PluginClass::ClassDescC* desc : classes) {
        bool known = false;
        for (int i = 0; i < factory.get_classdesc_count() && !known; ++i) known = factory.get_classdesc(i) == desc;
        if (!known) factory.register_class(desc);
    }
}
