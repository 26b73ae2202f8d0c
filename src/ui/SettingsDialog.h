#pragma once

#include "ui/SettingsDialogModel.h"

namespace ui {

// Shows the settings dialog (modal, centred) and waits for it. True when it was left
// with "Play >", which has then written the settings; false for "Exit", Esc or the
// close box. Needs a display (display_available()).
bool run_settings_dialog(PlayerSettings& settings);

// Where the dialog's parts go, in pixels of the window. The check boxes are as wide as
// their labels in the dialog's font need, so measuring them needs the display.
struct DialogBox {
    int x, y, w, h;
};
struct SettingsDialogLayout {
    DialogBox window, picture, play, exit, fullscreen, resolution, display_lists, compression;
};
SettingsDialogLayout settings_dialog_layout();
// The width a check box needs to show `label` whole in the dialog's font.
int check_box_width(const char* label);

}  // namespace ui
