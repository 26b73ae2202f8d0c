#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "demosystem/ClassIdentC.h"
#include "demosystem/FamilyIdentC.h"

class ClassFactoryC;
class DeviceSetC;
class FileRefC;
class FileRefListC;
class FrameTimeC;
class HeldObjC;
class ImportedItemC;
namespace PluginClass {
class ClassDescC;
}

// What effects and imported items reach while the demo runs: the devices, the time
// base, the file list, paths relative to the document's folder, and the import of a
// file into a new imported item. Imports of one batch form a session. The virtual
// order is binding for plugin libraries.
class DemoInterfaceC {
public:
    // Nothing of these is owned.
    DemoInterfaceC(DeviceSetC* devices, FrameTimeC* time_base, FileRefListC* files, ClassFactoryC* factory);
    // Releases every held object.
    virtual ~DemoInterfaceC();

    // Imports the file through the one importer class that accepts its extension (or
    // the one the editor's chooser picks) and adds the item to the file list. A file
    // the list already holds is not imported again. Null on failure, with a line on
    // the debug output. Filters: family (0, 0) accepts every importer; otherwise the
    // family must match, and the class too unless the class filter is null.
    virtual FileRefC* import_file(const char* path, const FamilyIdentC& family_filter, const ClassIdentC& class_filter);
    virtual int32_t init_item(ImportedItemC* item, int32_t reason);
    // Tells every item that references the handle (once per item).
    virtual void notify_file_users(FileRefC* handle);
    virtual FileRefListC* get_file_list();
    virtual DeviceSetC* get_device_set();
    virtual FrameTimeC* get_time_base();
    // Stores the folder without one trailing separator; returns the stored text.
    virtual const char* set_document_folder(const char* folder);
    virtual const char* get_document_folder();
    // False for "\\\\server..." and "//server...", for a drive path ("C:\\..." or
    // "C:/...") and for a POSIX absolute path ("/..."); true otherwise.
    virtual bool is_relative_path(const char* path);
    // An absolute path inside the document folder becomes relative to it; anything
    // else comes back unchanged. The result stays valid until the next call on the
    // same thread.
    virtual const char* make_relative(const char* path);
    // A relative path is joined to the document folder ("/" for a POSIX folder, else
    // "\\"); an absolute path stays. The result stays valid until the next call on
    // the same thread.
    virtual const char* make_absolute(const char* path);
    // The interface owns the object from now on.
    virtual void hold(HeldObjC* object);
    virtual HeldObjC* find_held(const ClassIdentC& ident);
    // The folder value that imports of the innermost session give their handles.
    virtual void set_session_folder(int32_t value);
    virtual int32_t begin_session();
    virtual void end_session(int32_t ident);

private:
    DemoInterfaceC(const DemoInterfaceC&) = delete;
    DemoInterfaceC& operator=(const DemoInterfaceC&) = delete;

    struct Session {
        // Importer remembered for a lower-case extension ("choice holds for all").
        std::map<std::string, PluginClass::ClassDescC*> extension_map;
        int32_t ident;
        int32_t folder_value;
    };

    ImportedItemC* choose_and_create(const std::vector<PluginClass::ClassDescC*>& candidates,
                                     const std::string& extension, const std::string& relative);

    ClassFactoryC* factory_;
    FileRefListC* files_;
    DeviceSetC* devices_;
    FrameTimeC* time_base_;
    std::string document_folder_;
    std::vector<HeldObjC*> held_;
    std::vector<Session> sessions_;
    int32_t next_session_ = 1;
};
