#pragma once

#include "demosystem/ClassIdentC.h"

class BaseObjC;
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

    virtual void load_plugins(const char* folder);
    virtual void register_class(PluginClass::ClassDescC* descriptor);
    virtual BaseObjC* create(const ClassIdentC& ident);
    virtual int get_classdesc_count();
    virtual PluginClass::ClassDescC* find_descriptor(const ClassIdentC& ident);
    virtual PluginClass::ClassDescC* get_classdesc(int index);
    virtual const char* descriptor_source(int index);
};
