#pragma once

#include <functional>
#include <string>

namespace ui {

// The graphics driver's information dialog: a read-only multi-line text with OK and
// Cancel (Enter is OK; Esc and the close box are Cancel). Lines may end in "\r\n".
// True for OK. Without a display nothing is shown and the answer is false.
bool show_driver_info(const char* text);

// Tests answer the dialog instead of showing it: while an answerer is installed it
// receives the text and its result is the dialog's. An empty function removes it.
using DriverInfoAnswerer = std::function<bool(const std::string& text)>;
void set_driver_info_answerer(DriverInfoAnswerer answerer);

}  // namespace ui
