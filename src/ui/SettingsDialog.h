#pragma once

#include "ui/SettingsDialogModel.h"

namespace ui {

// Shows the settings dialog (modal, centred) and waits for it. True when it was left
// with "Play >", which has then written the settings; false for "Exit", Esc or the
// close box. Needs a display (display_available()).
bool run_settings_dialog(PlayerSettings& settings);

}  // namespace ui
