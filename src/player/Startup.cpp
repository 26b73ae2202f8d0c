#include "player/Startup.h"

#include <cstdio>

#include "support/RenderSettings.h"
#include "support/RuntimeException.h"
#include "ui/MessageBox.h"
#include "ui/SettingsDialog.h"

namespace player {

const char* const kUnknownExceptionText =
    "There was an exception thrown in this application and the programmer\n"
    "was too lazy to catch and handle it or to display a meningful error message.\n"
    "Please return the application back to the store and demand your money back!";

std::string runtime_exception_text(const vexcode::RuntimeException& e) {
    char head[512];
    std::snprintf(head, sizeof head, "'vexcode::RuntimeException' in the application:\nLine %d in source file %s\n\n",
                  e.line(), e.source_file());
    return std::string(head) + e.message();
}

int Startup::run() {
    plugin_folder_ = "plugins";
    if (command_line_.show_dialog) {
        if (!ui::display_available()) {
            std::fprintf(stderr,
                         "halcyrne: no display to show the settings dialog on "
                         "(set DISPLAY, or use --no-dialog)\n");
            return -1;
        }
        if (!ui::run_settings_dialog(command_line_.settings)) return 0;
    }
    vexcode::g_render_settings.use_display_lists = command_line_.settings.use_display_lists;
    vexcode::g_render_settings.use_texture_compression = command_line_.settings.use_texture_compression;
    return run_protected([this] { return play(); });
}

int Startup::run_protected(const std::function<int()>& body) {
    try {
        return body();
    } catch (const vexcode::RuntimeException& e) {
        ui::message_box(kExceptionCaption, runtime_exception_text(e).c_str(), ui::Icon::kError);
    } catch (...) {
        ui::message_box(kExceptionCaption, kUnknownExceptionText, ui::Icon::kError);
    }
    return result_;
}

int Startup::play() {
    // The archive, plugin staging, the demo system with its factory, the document and
    // the run join the sequence here as they are built; until then nothing can play.
    std::fprintf(stderr, "halcyrne: this build has no demo system yet, so there is nothing to play\n");
    return -1;
}

}  // namespace player
