/*
 * Lists the classes that a factory filled the way the player fills it knows, and describes each
 * one by making an object of it. run_classes_command reads the arguments and picks the plugin
 * folder. It registers the built-in classes, then the plugin libraries (only when that folder
 * exists), then the scene classes. Each non-null class description is paired with its entry from
 * report_classes, turned into a ClassInfo by describe, kept if it matches NAME, and printed to
 * stdout by write_json or write_text. A NAME that matches nothing prints every known name to
 * stderr and returns 1.
 */
#include "velkaram/ClassesCommand.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "demosystem/BaseObjC.h"
#include "demosystem/ClassDescC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/ImportedItemC.h"
#include "model/DemoEffectC.h"
#include "model/ParamGroupBaseC.h"
#include "model/SceneClasses.h"
#include "player/BuiltinClasses.h"
#include "velkaram/InspectJson.h"
#include "velkaram/InspectReport.h"
#include "velkaram/InspectText.h"
#include "velkaram/InstalledPlugins.h"
#include "velkaram/JsonWriter.h"
#include "velkaram/ToolCommand.h"

namespace velkaram {

namespace {

// Written as "format_version" at the top of the JSON list; this command keeps its own number,
// apart from the inspect report's.
constexpr int kFormatVersion = 1;

const char kUsage[] =
    "Usage: velkaram classes [NAME] [--json] [--plugins DIR]\n"
    "\n"
    "Lists every class the player knows (its built-in classes, the classes of the\n"
    "plugin libraries in the plugin folder, and the scene classes) with its kind and\n"
    "what its objects are: an effect (drawn on a layer), an item (in the file list),\n"
    "or a device. For an effect, its parameter groups and parameters: name, type,\n"
    "default value, range, step, increment, labels and file filters. These are the\n"
    "names a description (velkaram build) uses. With NAME, only that class: the name\n"
    "a description gives as \"class_name\": the name it is registered under (\"Info\")\n"
    "or the name its objects answer (\"Info-effect\").\n"
    "\n"
    "Options:\n"
    "  --json          print the classes as JSON (format: docs/velkaram-classes.md)\n"
    "  --plugins DIR   the plugin folder (default: the folder \"plugins\" in the\n"
    "                  current directory, as the player uses, else the plugins\n"
    "                  installed with the tool); every library in it is loaded, and\n"
    "                  so runs its code\n"
    "  --help          show this text\n"
    "\n"
    "Exit codes: 0 listed, 1 no class has that NAME, 2 usage.\n";

// Every usage problem goes through the shared helper under the command name "classes", and its
// return value becomes the command's exit code.
int usage_error(const std::string& problem) { return velkaram::usage_error("classes", problem); }

// Class descriptions and objects may hand back null for a text, and building a std::string from
// null is undefined, so null becomes an empty string.
std::string text_of(const char* s) { return s ? s : ""; }

// What a class's objects are, found by making one: the kind number alone does not
// tell (the scene classes share one kind for an effect and several items).
struct ClassInfo {
    // The factory's own entry for this class from report_classes: name, ident, family, kind and
    // source.
    ClassReport report;
    std::string object_name;  // what its objects answer to get_class_name
    // Stays "object" when create returns null or makes something that is neither an effect nor an
    // item.
    const char* makes = "object";
    std::string description;
    // write_text prints each of these after a dot, as the extensions the class imports.
    std::vector<std::string> extensions;
    // Only the JSON output carries these.
    std::vector<IdentPair> needed_drivers;
    // Filled only for an effect; empty for every other kind.
    std::vector<GroupReport> groups;
};

ClassInfo describe(ClassFactoryC& factory, int index, const ClassReport& report) {
    ClassInfo c;
    c.report = report;
    // The caller skips indexes whose description is null, so desc is used here without a check.
    PluginClass::ClassDescC* desc = factory.get_classdesc(index);
    c.description = text_of(desc->description());
    // Null entries are dropped, so this list and the one below can be shorter than the counts the
    // description gives.
    for (int i = 0; i < desc->extension_count(); ++i)
        if (const char* e = desc->extension_at(i)) c.extensions.emplace_back(e);
    for (int i = 0; i < desc->needed_driver_count(); ++i)
        if (const ClassIdentC* d = desc->needed_driver_at(i)) c.needed_drivers.push_back(IdentPair{d->first, d->second});
    // A device opens windows and contexts of its own; it is known by its kind.
    if (desc->class_kind() == PluginClass::kKindDeviceDriver) {
        c.makes = "device";
        return c;
    }
    // Devices never get this far. A null object leaves makes at "object" and object_name empty.
    BaseObjC* object = desc->create();
    if (!object) return c;
    // Effect is tested before item, so an object that is both is reported as an effect.
    if (auto* effect = dynamic_cast<DemoEffectC*>(object)) {
        c.makes = "effect";
        c.object_name = text_of(effect->get_class_name());
        FileRefListC files;  // defaults name no file
        // A null group is skipped, so the group positions written later can differ from the
        // effect's own group numbers.
        for (int g = 0; g < effect->group_count(); ++g)
            if (ParamGroupBaseC* group = effect->group_at(g)) c.groups.push_back(report_group(*group, files));
    } else if (auto* item = dynamic_cast<ImportedItemC*>(object)) {
        c.makes = "item";
        c.object_name = text_of(item->get_class_name());
    }
    // The report is taken before the object is released.
    object->release();
    return c;
}

// Writes the plugin folder and whether it was found, then one object per class with its idents,
// kind, what it makes, extensions, needed drivers and groups.
void write_json(const std::string& folder, bool found, const std::vector<ClassInfo>& classes) {
    JsonWriter j;
    j.begin_object();
    j.key("format_version").integer(kFormatVersion);
    j.key("plugins").begin_object(true);
    j.key("folder").string(folder);
    j.key("found").boolean(found);
    j.end_object();
    j.key("classes").begin_array();
    for (const ClassInfo& c : classes) {
        j.begin_object();
        j.key("name").string(c.report.name);
        j.key("object_name").string(c.object_name);
        j.key("ident");
        ident_json(j, c.report.ident);
        j.key("family");
        ident_json(j, c.report.family);
        j.key("kind").integer(c.report.kind);
        j.key("makes").string(c.makes);
        j.key("source").string(c.report.source);
        j.key("description").string(c.description);
        j.key("extensions").begin_array(true);
        for (const std::string& e : c.extensions) j.string(e);
        j.end_array();
        j.key("needed_drivers").begin_array(true);
        for (const IdentPair& d : c.needed_drivers) ident_json(j, d);
        j.end_array();
        j.key("groups").begin_array();
        for (size_t g = 0; g < c.groups.size(); ++g) {
            const GroupReport& group = c.groups[g];
            j.begin_object();
            // The position in c.groups, which leaves out null groups.
            j.key("index").integer(int64_t(g));
            j.key("ident").integer(group.ident);
            j.key("name").string(group.name);
            j.key("flags").integer(group.flags);
            j.key("params").begin_array();
            for (size_t i = 0; i < group.params.size(); ++i) param_json(j, group.params[i], i);
            j.end_array();
            j.end_object();
        }
        j.end_array();
        j.end_object();
    }
    j.end_array();
    j.end_object();
    std::fputs(j.text().c_str(), stdout);
}

std::string hex_ident(const IdentPair& id) {
    char text[32];
    // For example (0x00000001, 0x0000abcd): 24 characters and the terminator, well within the
    // buffer.
    std::snprintf(text, sizeof text, "(0x%08x, 0x%08x)", id.first, id.second);
    return text;
}

void write_text(const std::string& folder, bool found, const std::vector<ClassInfo>& classes) {
    // The first line names the plugin folder and says when it was not found. Then each class gets
    // a block of its own, with a blank line before it.
    std::string out = "plugins  " + printable_text(folder, false) + (found ? "" : " (not found; none loaded)") + "\n";
    for (const ClassInfo& c : classes) {
        out += "\n\"" + printable_text(c.report.name, false) + "\"  " + c.makes;
        // The object name is shown only when it differs, as with a class registered as "Info"
        // whose objects answer "Info-effect".
        if (!c.object_name.empty() && c.object_name != c.report.name)
            out += " (its objects answer \"" + printable_text(c.object_name, false) + "\")";
        out += "\n    kind " + std::to_string(c.report.kind) + ", ident " + hex_ident(c.report.ident) + ", family " +
               hex_ident(c.report.family) + ", from " + printable_text(c.report.source, false) + "\n";
        if (!c.description.empty()) out += "    " + printable_text(c.description, false) + "\n";
        if (!c.extensions.empty()) {
            out += "    imports";
            for (const std::string& e : c.extensions) out += " ." + printable_text(e, false);
            out += "\n";
        }
        for (const GroupReport& g : c.groups) {
            out += "    group \"" + printable_text(g.name, false) + "\"\n";
            out += params_text(g);
        }
    }
    std::fputs(out.c_str(), stdout);
}

}  // namespace

int run_classes_command(int argc, char** argv) {
    const char* name = nullptr;
    const char* plugins = nullptr;
    bool json = false;
    for (ArgReader args(argc, argv); args.next();) {
        const char* arg = args.word();
        // --help prints the usage and returns 0 as soon as it is read, even when other arguments
        // come before or after it.
        if (args.flag("--help") || args.flag("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args.flag("--json")) {
            json = true;
        } else if (args.option("--plugins")) {
            const char* value = args.value();
            if (!value || !*value) return usage_error("--plugins needs a folder");
            // A second --plugins is refused even when it names the same folder.
            if (plugins) return usage_error("--plugins given more than once");
            plugins = value;
        } else if (args.is_option()) {
            return usage_error(std::string("unknown option \"") + arg + "\"");
        } else if (name) {
            return usage_error("more than one NAME given");
        } else {
            name = arg;
        }
    }
    std::error_code ec;
    // A --plugins folder that was named must exist, or it is a usage error. A missing default
    // folder only sets found to false.
    if (plugins && !std::filesystem::is_directory(plugins, ec))
        return usage_error(std::string("--plugins ") + plugins + ": not a folder");
    const std::string folder = plugins ? plugins : default_plugin_folder("plugins");
    const bool found = std::filesystem::is_directory(folder, ec);

    // The order the player registers them in, so that the list reads as the factory's.
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    // Loading a library runs its code, so this happens only for a folder that exists.
    if (found) factory.load_plugins(folder.c_str());
    register_scene_classes(factory);
    // Taken once for the whole factory, before any class is described.
    const std::vector<ClassReport> reports = report_classes(factory);

    std::vector<ClassInfo> classes;
    // r advances only for non-null descriptions. reports must therefore list the classes in the
    // same order and leave out the same null entries.
    for (int i = 0, r = 0; i < factory.get_classdesc_count(); ++i) {
        if (!factory.get_classdesc(i)) continue;
        // Every class is described, and so made, even when NAME is given: its object name is known
        // only once an object exists.
        ClassInfo c = describe(factory, i, reports[size_t(r++)]);
        // NAME matches either the registered name or the name the objects answer.
        if (name && c.report.name != name && c.object_name != name) continue;
        classes.push_back(std::move(c));
    }
    if (name && classes.empty()) {
        std::string known;
        // Builds a list such as "A", "B", "C" from every registered class, not only from those
        // that were described.
        for (const ClassReport& r : reports) known += (known.empty() ? "\"" : ", \"") + r.name + "\"";
        std::fprintf(stderr, "velkaram classes: no class is named \"%s\"%s; the classes: %s\n",
                     printable_text(name, false).c_str(), found ? "" : " (no plugin folder was found)",
                     printable_text(known, false).c_str());
        return 1;
    }
    if (json)
        write_json(folder, found, classes);
    else
        write_text(folder, found, classes);
    // An empty list with no NAME still exits 0.
    return 0;
}

}  // namespace velkaram
