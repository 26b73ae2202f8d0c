// The entry points of the example plugin library.
#include <iterator>

#include "ExampleBoxC.h"
#include "ExampleNoteC.h"
#include "ExampleTextItemC.h"
#include "demosystem/PluginEntry.h"

namespace {

// The classes of this library, in the order the factory registers them. A new
// class adds its descriptor here.
PluginClass::ClassDescC* const* classes(int* count) {
    static PluginClass::ClassDescC* const list[] = {
        &ExampleTextItemC::descriptor(),
        &ExampleNoteC::descriptor(),
        &ExampleBoxC::descriptor(),
    };
    *count = int(std::size(list));
    return list;
}

char dll_name[] = "example: example plugin classes (Text file importer, Note, Box effect) - Copyright (c) Velkaram developers";

}  // namespace

int get_classdesc_count() {
    int count;
    classes(&count);
    return count;
}

int get_api_version() { return kPluginApiVersion; }

char* get_dll_name() { return dll_name; }

PluginClass::ClassDescC* get_classdesc(int index) {
    int count;
    PluginClass::ClassDescC* const* list = classes(&count);
    return index >= 0 && index < count ? list[index] : nullptr;
}
