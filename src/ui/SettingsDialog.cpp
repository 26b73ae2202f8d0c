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

#include <vector>

#include "ui/TitlePicture.h"
#include "ui/ModalLoop.h"

namespace ui {

namespace {

// The dialog was laid out in dialog units of its 8-point Arial: a quarter of the
// font's average character width across (6 pixels) and an eighth of its line height
// down (13 pixels), so 1.5 and 1.625 pixels. The picture is shown at its own 400 x 260
// pixels, whatever its area in dialog units; the check boxes below it stand on the
// dialog's own background, the topmost reaching a little into the picture.
int px(int du) { return du * 3 / 2; }
int py(int du) { return du * 13 / 8; }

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

Fl_Check_Button* make_check(int x, int y, int w, int h, const char* text) {
    auto* b = new Fl_Check_Button(px(x), py(y), px(w), py(h), text);
    b->labelsize(11);  // 8 points
    b->box(FL_FLAT_BOX);  // the dialog's background, as the buttons have
    return b;
}

}  // namespace

bool run_settings_dialog(PlayerSettings& settings) {
    SettingsDialogModel model(settings);
    model.init();

    std::vector<uint8_t> pixels(kTitlePictureWidth * kTitlePictureHeight * 3);
    paint_title_picture(pixels.data());
    Fl_RGB_Image picture(pixels.data(), kTitlePictureWidth, kTitlePictureHeight, 3);

    const int w = px(266), h = py(197);
    Fl_Double_Window window(w, h, SettingsDialogModel::kTitle);
    DialogView view{&model, &window, nullptr, nullptr, nullptr, nullptr};

    // Child order is the tab order: the buttons, then the full-screen box, the list
    // and the two remaining boxes.
    new TitleBox(0, 0, &picture);
    auto* play = new Fl_Return_Button(px(163), py(175), px(45), py(15), SettingsDialogModel::kPlayText);
    auto* exit = new Fl_Button(px(214), py(175), px(45), py(15), SettingsDialogModel::kExitText);
    view.fullscreen = make_check(7, 180, 48, 10, SettingsDialogModel::kFullscreenText);
    view.resolution = new Fl_Choice(px(62), py(178) - 2, px(85), 22);
    view.display_lists = make_check(7, 165, 82, 10, SettingsDialogModel::kDisplayListsText);
    view.compression = make_check(7, 153, 119, 10, SettingsDialogModel::kCompressionText);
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
