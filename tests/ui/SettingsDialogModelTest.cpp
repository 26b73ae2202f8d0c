#include <gtest/gtest.h>

#include "ui/SettingsDialogModel.h"

using ui::PlayerSettings;
using ui::SettingsDialogModel;

TEST(SettingsDialogModel, InitShowsTheDefaultsAndTheResolutionTable) {
    PlayerSettings settings;
    SettingsDialogModel model(settings);
    model.init();
    EXPECT_STREQ(SettingsDialogModel::kTitle, "Halcyrne (HY v0.8)");
    EXPECT_TRUE(model.fullscreen_checked());
    EXPECT_TRUE(model.display_lists_checked());
    EXPECT_FALSE(model.compression_checked());
    EXPECT_TRUE(model.resolution_enabled());
    EXPECT_EQ(model.selected_resolution(), 2);
    const char* texts[] = {"400 x 300",  "512 x 384",  "640 x 480",  "800 x 600",
                           "1024 x 768", "1152 x 864", "1280 x 960", "1600 x 1200"};
    ASSERT_EQ(model.resolution_item_count(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(model.resolution_item(i), texts[i]);
    EXPECT_EQ(ui::kResolutions[7].width, 1600);
    EXPECT_EQ(ui::kResolutions[7].height, 1200);
    EXPECT_EQ(ui::kResolutions[0].width, 400);
}

TEST(SettingsDialogModel, FullscreenTogglesTheListAndOkCopiesEverything) {
    PlayerSettings settings;
    settings.fullscreen = false;
    SettingsDialogModel model(settings);
    model.init();
    EXPECT_FALSE(model.resolution_enabled());
    model.set_fullscreen_checked(true);
    EXPECT_TRUE(model.resolution_enabled());
    model.set_fullscreen_checked(false);
    EXPECT_FALSE(model.resolution_enabled());

    // A selection made while the list was enabled is still stored on OK.
    model.select_resolution(5);
    model.set_display_lists_checked(false);
    model.set_compression_checked(true);
    model.ok();
    EXPECT_EQ(model.result(), SettingsDialogModel::Result::kOk);
    EXPECT_FALSE(settings.fullscreen);
    EXPECT_EQ(settings.resolution_index, 5);
    EXPECT_FALSE(settings.use_display_lists);
    EXPECT_TRUE(settings.use_texture_compression);
}

TEST(SettingsDialogModel, CancelLeavesTheSettingsAndNoSelectionIsMinusOne) {
    PlayerSettings settings;
    SettingsDialogModel model(settings);
    model.init();
    model.set_fullscreen_checked(false);
    model.select_resolution(7);
    model.cancel();
    EXPECT_EQ(model.result(), SettingsDialogModel::Result::kCancel);
    EXPECT_TRUE(settings.fullscreen);
    EXPECT_EQ(settings.resolution_index, 2);

    PlayerSettings odd;
    odd.resolution_index = 11;  // outside the list: nothing selected
    SettingsDialogModel m2(odd);
    m2.init();
    EXPECT_EQ(m2.selected_resolution(), -1);
    m2.ok();
    EXPECT_EQ(odd.resolution_index, -1);
}
