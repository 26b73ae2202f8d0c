/*
 * Drives the driver-information dialog from an FLTK timeout, which reads the displayed text and
 * then presses a named button or the close box. Also checks the answerer hook that stands in for
 * the dialog.
 */
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

#include <cstring>
#include <string>

#include "ui/DriverInfoDialog.h"
#include "ui/MessageBox.h"

namespace {

struct Press {
    const char* button;  // label of the button to press; null closes the window
    std::string shown;   // the text the dialog displayed
};

// Once the dialog is up, reads its text and presses a button (or closes it).
void press_when_shown(void* data) {
    auto* press = static_cast<Press*>(data);
    Fl_Window* window = Fl::first_window();
    if (!window) {
        // The dialog may not be up yet, so the timeout re-arms every 0.02 seconds until a window
        // exists.
        Fl::repeat_timeout(0.02, press_when_shown, data);
        return;
    }
    for (int i = 0; i < window->children(); ++i) {
        Fl_Widget* w = window->child(i);
        if (auto* text = dynamic_cast<Fl_Text_Display*>(w)) {
            // Fl_Text_Buffer::text returns a malloc'd copy, hence the free.
            char* t = text->buffer()->text();
            press->shown = t;
            free(t);
        }
        if (press->button && w->label() && std::strcmp(w->label(), press->button) == 0) {
            w->do_callback();
            return;
        }
    }
    window->do_callback();  // the close box
}

}  // namespace

TEST(DriverInfoDialog, OkIsTrueCancelAndCloseAreFalse) {
    if (!ui::display_available()) GTEST_SKIP() << "no display";
    struct Case {
        const char* button;
        bool result;
    } cases[] = {{"OK", true}, {"Cancel", false}, {nullptr, false}};
    for (const Case& c : cases) {
        Press press{c.button, {}};
        Fl::add_timeout(0.02, press_when_shown, &press);
        // The CRLF line ends given here are shown as bare LF.
        EXPECT_EQ(ui::show_driver_info("VENDOR:\r\nMesa\r\n\r\nEXTENSIONS:\r\nGL_A\r\nGL_B"), c.result)
            << (c.button ? c.button : "close box");
        EXPECT_EQ(press.shown, "VENDOR:\nMesa\n\nEXTENSIONS:\nGL_A\nGL_B");
    }
}

TEST(DriverInfoDialog, AnswererReplacesTheDialog) {
    std::string seen;
    // While set, the answerer gets the text unchanged, CRLF included, and its return value becomes
    // show_driver_info's result.
    ui::set_driver_info_answerer([&](const std::string& text) {
        seen = text;
        return true;
    });
    EXPECT_TRUE(ui::show_driver_info("VENDOR:\r\nx"));
    ui::set_driver_info_answerer(nullptr);
    EXPECT_EQ(seen, "VENDOR:\r\nx");
}
