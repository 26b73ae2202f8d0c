#include "FuzzFactory.h"

#include "demosystem/ClassDescC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/PluginEntry.h"
#include "model/SceneClasses.h"
#include "player/BuiltinClasses.h"
#include "ui/MessageBox.h"

namespace fuzz {

// The example plugin's sources are linked into the target, so its entry points are
// ordinary functions here; registering what they list is what the factory does with
// the library's descriptors after loading it.
ClassFactoryC& document_factory() {
    static ClassFactoryC* factory = [] {
        auto* f = new ClassFactoryC();
        player::register_builtin_classes(*f);
        for (int i = 0; i < get_classdesc_count(); ++i)
            if (PluginClass::ClassDescC* desc = get_classdesc(i)) f->register_class(desc);
        register_scene_classes(*f);
        // An object that fails to load shows its own box (a picture or a scene that will
        // not read); here they go nowhere. Replayed under a display, a box would wait
        // for a click that never comes.
        ui::set_message_recorder([](const ui::MessageRecord&) {});
        return f;
    }();
    return *factory;
}

}  // namespace fuzz
