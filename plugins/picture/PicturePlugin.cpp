// The entry points of the picture plugin library.
#include <iterator>

#include "PictureEffectC.h"
#include "demosystem/PluginEntry.h"

namespace {

// The single class this library exports. The count and lookup entry points both read this array's
// size, and any index outside it gives a null descriptor.
PluginClass::ClassDescC* const kClasses[] = {
    &PictureEffectC::descriptor(),
};

char dll_name[] = "picture: the Picture effect - Copyright (c) Velkaram developers";

}  // namespace

int get_classdesc_count() { return int(std::size(kClasses)); }

int get_api_version() { return kPluginApiVersion; }

char* get_dll_name() { return dll_name; }

PluginClass::ClassDescC* get_classdesc(int index) {
    return index >= 0 && index < int(std::size(kClasses)) ? kClasses[index] : nullptr;
}
