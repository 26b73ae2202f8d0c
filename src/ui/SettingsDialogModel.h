#pragma once

#include <cstdint>

namespace ui {

// The player's settings as the dialog reads and writes them.
struct PlayerSettings {
    bool fullscreen = true;
    int32_t resolution_index = 2;  // "640 x 480"; -1 when nothing was selected
    bool use_display_lists = true;
    bool use_texture_compression = false;
    // Not in the dialog: set from the command line and kept through it.
    bool vsync = true;  // swaps wait for the display's vertical blank
    bool stats = false;  // frame and timing figures to stderr after the run
};

struct Resolution {
    const char* text;
    int32_t width;
    int32_t height;
};
inline constexpr int kResolutionCount = 8;
extern const Resolution kResolutions[kResolutionCount];

// The settings dialog without its window: the state of its controls and what each
// of its commands does. The FLTK view binds its widgets to this model; tests drive it
// directly.
class SettingsDialogModel {
public:
    enum class Result { kOpen, kOk, kCancel };

    static constexpr const char* kTitle = "Halcyrne (HY v0.8)";
    static constexpr const char* kFullscreenText = "Fullscreen";
    static constexpr const char* kDisplayListsText = "OpenGL display lists";
    static constexpr const char* kCompressionText = "OpenGL texture compression";
    static constexpr const char* kPlayText = "Play >";
    static constexpr const char* kExitText = "Exit";

    explicit SettingsDialogModel(PlayerSettings& settings) : settings_(settings) {}

    // Sets the controls from the current settings.
    void init();
    // "Fullscreen" was clicked: the resolution list is enabled exactly when it is ticked.
    void set_fullscreen_checked(bool checked);
    void set_display_lists_checked(bool checked) { display_lists_checked_ = checked; }
    void set_compression_checked(bool checked) { compression_checked_ = checked; }
    void select_resolution(int32_t index) { selection_ = index >= 0 && index < kResolutionCount ? index : -1; }
    // "Play >" (also Enter): copies the controls into the settings and closes.
    void ok();
    // "Exit" (also Esc and the close box): closes without touching the settings.
    void cancel() { result_ = Result::kCancel; }

    bool fullscreen_checked() const { return fullscreen_checked_; }
    bool display_lists_checked() const { return display_lists_checked_; }
    bool compression_checked() const { return compression_checked_; }
    bool resolution_enabled() const { return resolution_enabled_; }
    int32_t selected_resolution() const { return selection_; }
    // The texts of the resolution list, in list order.
    int resolution_item_count() const { return item_count_; }
    const char* resolution_item(int index) const;
    Result result() const { return result_; }

private:
    PlayerSettings& settings_;
    bool fullscreen_checked_ = false;
    bool display_lists_checked_ = false;
    bool compression_checked_ = false;
    bool resolution_enabled_ = false;
    int32_t selection_ = -1;
    int item_count_ = 0;
    Result result_ = Result::kOpen;
};

}  // namespace ui
