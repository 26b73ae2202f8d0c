#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <iterator>

#include "ui/MessageBox.h"
#include "ui/SettingsDialog.h"
#include "ui/SettingsDialogModel.h"

namespace {

bool inside(const ui::DialogBox& outer, const ui::DialogBox& b) {
    return b.x >= outer.x && b.y >= outer.y && b.x + b.w <= outer.x + outer.w && b.y + b.h <= outer.y + outer.h;
}

bool overlap(const ui::DialogBox& a, const ui::DialogBox& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

// Every part of the settings dialog lies inside the window, none on the picture or on
// another, and every check box shows its whole label (the box, its gaps and the text
// as the dialog's font measures it).
TEST(SettingsDialogLayout, NothingOverlapsAndEveryLabelFits) {
    if (!ui::display_available()) GTEST_SKIP() << "no display";
    const ui::SettingsDialogLayout l = ui::settings_dialog_layout();
    const struct {
        const char* name;
        ui::DialogBox box;
    } parts[] = {{"picture", l.picture},       {"play", l.play},
                 {"exit", l.exit},             {"fullscreen", l.fullscreen},
                 {"resolution", l.resolution}, {"display lists", l.display_lists},
                 {"compression", l.compression}};
    for (size_t i = 0; i < std::size(parts); ++i) {
        EXPECT_TRUE(inside(l.window, parts[i].box)) << parts[i].name;
        EXPECT_GT(parts[i].box.w, 0) << parts[i].name;
        for (size_t j = i + 1; j < std::size(parts); ++j)
            EXPECT_FALSE(overlap(parts[i].box, parts[j].box)) << parts[i].name << " and " << parts[j].name;
    }
    const struct {
        const char* label;
        ui::DialogBox box;
    } checks[] = {{ui::SettingsDialogModel::kCompressionText, l.compression},
                  {ui::SettingsDialogModel::kDisplayListsText, l.display_lists},
                  {ui::SettingsDialogModel::kFullscreenText, l.fullscreen}};
    fl_open_display();
    fl_font(FL_HELVETICA, 11);
    for (const auto& c : checks) {
        const int text = int(fl_width(c.label) + 0.5);
        EXPECT_GE(c.box.w, 2 + 11 + 2 + text) << c.label;
        EXPECT_GE(c.box.h, fl_height()) << c.label;
    }
    // The picture is shown whole, at its own size.
    EXPECT_EQ(l.picture.x, 0);
    EXPECT_EQ(l.picture.y, 0);
    EXPECT_EQ(l.picture.w, l.window.w);
}
