#include "velkaram/InstalledPlugins.h"

#include <filesystem>
#include <system_error>

// The plugin folder relative to the executable's folder, set by the install layout:
// "plugins" for the folder `make dist` lays out, "../lib/TRIPLET/velkaram/plugins" for
// the packaged one. Relative, so the binary holds no build or install path.
#ifndef VELKARAM_INSTALLED_PLUGINS
#define VELKARAM_INSTALLED_PLUGINS "plugins"
#endif

namespace velkaram {

namespace fs = std::filesystem;

std::string installed_plugin_folder() {
    std::error_code ec;
    // The kernel's name for the running file: a link to it or a relative argv[0]
    // does not matter.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    const fs::path folder = (exe.parent_path() / VELKARAM_INSTALLED_PLUGINS).lexically_normal();
    if (!fs::is_directory(folder, ec)) return {};
    return folder.string();
}

std::string default_plugin_folder(const std::string& conventional) {
    std::error_code ec;
    if (fs::is_directory(conventional, ec)) return conventional;
    std::string installed = installed_plugin_folder();
    return installed.empty() ? conventional : installed;
}

}  // namespace velkaram
