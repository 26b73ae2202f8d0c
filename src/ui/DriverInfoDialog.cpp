#include "ui/DriverInfoDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

#include "ui/MessageBox.h"
#include "ui/ModalLoop.h"

namespace ui {

namespace {

DriverInfoAnswerer& answerer() {
    static DriverInfoAnswerer a;
    return a;
}

// The text control shows "\r\n" as a break; a bare "\r" would show as a mark.
std::string without_carriage_returns(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p)
        if (*p != '\r') out += *p;
    return out;
}

struct DialogState {
    Fl_Window* window = nullptr;
    bool ok = false;
};

}  // namespace

void set_driver_info_answerer(DriverInfoAnswerer a) { answerer() = std::move(a); }

bool show_driver_info(const char* text) {
    text = text ? text : "";
    if (answerer()) return answerer()(text);
    if (!display_available()) return false;

    const int w = 420, h = 400;
    DialogState state;
    Fl_Window window(w, h, "OpenGL Device Driver");
    state.window = &window;
    window.set_modal();
    Fl_Text_Buffer buffer;
    buffer.text(without_carriage_returns(text).c_str());
    auto* display = new Fl_Text_Display(10, 10, w - 20, h - 60);
    display->buffer(&buffer);
    display->textfont(FL_COURIER);
    display->textsize(12);
    auto* ok = new Fl_Return_Button(w - 200, h - 40, 90, 28, "OK");
    ok->callback(
        [](Fl_Widget*, void* data) {
            auto* s = static_cast<DialogState*>(data);
            s->ok = true;
            s->window->hide();
        },
        &state);
    auto* cancel = new Fl_Button(w - 100, h - 40, 90, 28, "Cancel");
    cancel->callback([](Fl_Widget*, void* data) { static_cast<DialogState*>(data)->window->hide(); }, &state);
    // Esc and the close box: the window's own callback hides it without OK.
    window.callback([](Fl_Widget* win, void*) { win->hide(); });
    window.end();
    window.position((Fl::w() - w) / 2, (Fl::h() - h) / 2);
    run_modal(window);
    // The display refers to the buffer, which dies first otherwise.
    display->buffer(nullptr);
    return state.ok;
}

}  // namespace ui
