#include "ui/ModalLoop.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

namespace ui {

void flush_to_server() {
    if (!fl_display) return;
    Fl::flush();
    XSync(fl_display, False);
}

void run_modal(Fl_Window& window) {
    window.show();
    while (window.shown()) Fl::wait();
    flush_to_server();
}

}  // namespace ui
