#include "ui/SettingsDialogModel.h"

namespace ui {

const Resolution kResolutions[kResolutionCount] = {
    {"400 x 300", 400, 300},   {"512 x 384", 512, 384},   {"640 x 480", 640, 480},
    {"800 x 600", 800, 600},   {"1024 x 768", 1024, 768}, {"1152 x 864", 1152, 864},
    {"1280 x 960", 1280, 960}, {"1600 x 1200", 1600, 1200},
};

void SettingsDialogModel::init() {
    fullscreen_checked_ = settings_.fullscreen;
    display_lists_checked_ = settings_.use_display_lists;
    compression_checked_ = settings_.use_texture_compression;
    item_count_ = kResolutionCount;
    select_resolution(settings_.resolution_index);
    // The list starts disabled and is enabled only for full screen.
    resolution_enabled_ = settings_.fullscreen;
    result_ = Result::kOpen;
}

void SettingsDialogModel::set_fullscreen_checked(bool checked) {
    fullscreen_checked_ = checked;
    resolution_enabled_ = checked;
}

void SettingsDialogModel::ok() {
    settings_.fullscreen = fullscreen_checked_;
    settings_.use_display_lists = display_lists_checked_;
    settings_.use_texture_compression = compression_checked_;
    settings_.resolution_index = selection_;
    result_ = Result::kOk;
}

const char* SettingsDialogModel::resolution_item(int index) const {
    return index >= 0 && index < item_count_ ? kResolutions[index].text : nullptr;
}

}  // namespace ui
