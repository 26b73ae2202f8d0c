#pragma once

class Fl_Window;

namespace ui {

// Shows `window` and handles the toolkit's events until it is hidden, then makes sure
// the X server has unmapped it before returning. The toolkit only sends its requests
// when it next waits for events, and after a dialog the player hands the thread to
// the demo's own loop, which never does: without this the closed window would stay on
// screen for the whole demo.
void run_modal(Fl_Window& window);

// Sends whatever the toolkit still holds for the X server and waits until the server
// has carried it out. Safe to call when the toolkit never opened its display.
void flush_to_server();

}  // namespace ui
