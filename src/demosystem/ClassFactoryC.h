#pragma once

#include <memory>
#include <vector>

#include "demosystem/ClassIdentC.h"

class BaseObjC;
class PluginLibraryC;
namespace PluginClass {
class ClassDescC;
}

// Keeps every registered class descriptor with its source ("<internal>" or the
// library's file name), creates objects by class identifier (first registered match
// wins) and owns the loaded plugin libraries, which it frees last, in load order.
// The virtual order is binding for plugin libraries.
class ClassFactoryC {
public:
    ClassFactoryC();
    virtual ~ClassFactoryC();

    // Loads every library with the platform's library suffix in `folder`, in the
    // order the directory lists them, and registers their descriptors. The current
    // directory is changed into the folder for the search and restored afterwards. A
    // folder that cannot be entered loads nothing.
    virtual void load_plugins(const char* folder);
    virtual void register_class(PluginClass::ClassDescC* descriptor);
    virtual BaseObjC* create(const ClassIdentC& ident);
    virtual int get_classdesc_count();
    virtual PluginClass::ClassDescC* find_descriptor(const ClassIdentC& ident);
    virtual PluginClass::ClassDescC* get_classdesc(int index);
    virtual const char* descriptor_source(int index);

private:
    ClassFactoryC(const ClassFactoryC&) = delete;
    ClassFactoryC& operator=(const ClassFactoryC&) = delete;

    struct Entry {
        PluginClass::ClassDescC* descriptor;  // not owned
        const char* source;  // a text of the library, or "<internal>"
    };
    std::vector<Entry> registry_;
    std::vector<std::unique_ptr<PluginLibraryC>> libraries_;
};
