#include "ui/SettingsDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <vector>

#include "ui/TitlePicture.h"
#include "ui/ModalLoop.h"

namespace ui {

namespace {

// The dialog was laid out in dialog units of its 8-point Arial: a quarter of the
// font's average character width across (6 pixels) and an eighth of its line height
// down (13 pixels), so 1.5 and 1.625 pixels. The picture is shown at its own 400 x 260
// pixels, taller than its area in dialog units, so the rows below it are placed from
// the picture's bottom edge instead: in dialog units they would reach into it.
int px(int du) { return du * 3 / 2; }
int py(int du) { return du * 13 / 8; }

constexpr int kCheckLabelSize = 11;  // 8 points

class TitleBox : public Fl_Box {
public:
    TitleBox(int x, int y, Fl_RGB_Image* picture) : Fl_Box(x, y, picture->w(), picture->h()), picture_(picture) {}

    void draw() override {
        picture_->draw(x(), y());
        fl_font(FL_TIMES_BOLD_ITALIC, 44);
        fl_color(fl_rgb_color(40, 10, 60));
        fl_draw("Halcyrne", x() + 22, y() + 66);
        fl_color(fl_rgb_color(255, 236, 214));
        fl_draw("Halcyrne", x() + 20, y() + 64);
        fl_font(FL_HELVETICA, 12);
        fl_color(fl_rgb_color(220, 200, 230));
        fl_draw("a real-time demo", x() + 24, y() + 84);
    }

private:
    Fl_RGB_Image* picture_;
};

struct DialogView {
    SettingsDialogModel* model;
    Fl_Double_Window* window;
    Fl_Check_Button* fullscreen;
    Fl_Choice* resolution;
    Fl_Check_Button* display_lists;
    Fl_Check_Button* compression;

    void sync_resolution() {
        if (model->resolution_enabled())
            resolution->activate();
        else
            resolution->deactivate();
    }
};

Fl_Check_Button* make_check(const DialogBox& at, const char* text) {
    auto* b = new Fl_Check_Button(at.x, at.y, at.w, at.h, text);
    b->labelsize(kCheckLabelSize);
    b->box(FL_FLAT_BOX);  // the dialog's background, as the buttons have
    return b;
}

}  // namespace

int check_box_width(const char* label) {
    fl_open_display();  // fonts are the display's
    fl_font(FL_HELVETICA, kCheckLabelSize);
    int w = 0, h = 0;
    fl_measure(label, w, h, 0);
    // The box is as wide as the label size, with 2 pixels before it and after it, and
    // the label keeps a few pixels clear of the widget's edge.
    return 2 + kCheckLabelSize + 2 + w + 6;
}

SettingsDialogLayout settings_dialog_layout() {
    SettingsDialogLayout l{};
    const int left = px(7), gap = 4, row = 18, button_h = py(15);
    l.picture = {0, 0, kTitlePictureWidth, kTitlePictureHeight};
    l.compression = {left, l.picture.h + 6, check_box_width(SettingsDialogModel::kCompressionText), row};
    l.display_lists = {left, l.compression.y + row + 2, check_box_width(SettingsDialogModel::kDisplayListsText), row};
    const int bottom = l.display_lists.y + row + 6;
    l.play = {px(163), bottom, px(45), button_h};
    l.exit = {px(214), bottom, px(45), button_h};
    l.fullscreen = {left, bottom + (button_h - row) / 2, check_box_width(SettingsDialogModel::kFullscreenText), row};
    const int list_x = std::max(px(62), l.fullscreen.x + l.fullscreen.w + gap);
    l.resolution = {list_x, bottom + 1, l.play.x - gap - list_x, 22};
    l.window = {0, 0, kTitlePictureWidth, bottom + button_h + 8};
    return l;
}

bool run_settings_dialog(PlayerSettings& settings) {
    SettingsDialogModel model(settings);
    model.init();

    std::vector<uint8_t> pixels(kTitlePictureWidth * kTitlePictureHeight * 3);
    paint_title_picture(pixels.data());
    Fl_RGB_Image picture(pixels.data(), kTitlePictureWidth, kTitlePictureHeight, 3);

    const SettingsDialogLayout layout = settings_dialog_layout();
    const int w = layout.window.w, h = layout.window.h;
    Fl_Double_Window window(w, h, SettingsDialogModel::kTitle);
    DialogView view{&model, &window, nullptr, nullptr, nullptr, nullptr};

    // Child order is the tab order: the buttons, then the full-screen box, the list
    // and the two remaining boxes.
    new TitleBox(0, 0, &picture);
    const DialogBox& p = layout.play;
    const DialogBox& e = layout.exit;
    const DialogBox& r = layout.resolution;
    auto* play = new Fl_Return_Button(p.x, p.y, p.w, p.h, SettingsDialogModel::kPlayText);
    auto* exit = new Fl_Button(e.x, e.y, e.w, e.h, SettingsDialogModel::kExitText);
    view.fullscreen = make_check(layout.fullscreen, SettingsDialogModel::kFullscreenText);
    view.resolution = new Fl_Choice(r.x, r.y, r.w, r.h);
    view.display_lists = make_check(layout.display_lists, SettingsDialogModel::kDisplayListsText);
    view.compression = make_check(layout.compression, SettingsDialogModel::kCompressionText);
    window.end();

    for (int i = 0; i < model.resolution_item_count(); ++i) view.resolution->add(model.resolution_item(i));
    if (model.selected_resolution() >= 0) view.resolution->value(model.selected_resolution());
    view.fullscreen->value(model.fullscreen_checked());
    view.display_lists->value(model.display_lists_checked());
    view.compression->value(model.compression_checked());
    view.sync_resolution();

    view.fullscreen->callback(
        [](Fl_Widget* b, void* v) {
            auto* view = static_cast<DialogView*>(v);
            view->model->set_fullscreen_checked(static_cast<Fl_Check_Button*>(b)->value() != 0);
            view->sync_resolution();
        },
        &view);
    play->callback(
        [](Fl_Widget*, void* v) {
            auto* view = static_cast<DialogView*>(v);
            view->model->set_display_lists_checked(view->display_lists->value() != 0);
            view->model->set_compression_checked(view->compression->value() != 0);
            view->model->select_resolution(view->resolution->value());
            view->model->ok();
            view->window->hide();
        },
        &view);
    // "Exit", Esc and the close box all arrive here.
    auto cancel = [](Fl_Widget*, void* v) {
        auto* view = static_cast<DialogView*>(v);
        view->model->cancel();
        view->window->hide();
    };
    exit->callback(cancel, &view);
    window.callback(cancel, &view);

    window.set_modal();
    window.position((Fl::w() - w) / 2, (Fl::h() - h) / 2);
    run_modal(window);
    return model.result() == SettingsDialogModel::Result::kOk;
}

}  // namespace ui
