#pragma once

namespace platform {

class GLWindow;

// Puts events into the system's queue as the window system would deliver them, so
// that they travel the whole way to the window's procedure: for tests and automated
// runs.
void inject_key_press(GLWindow& window, int key);  // key down and up; 27 is Esc
void inject_close_request(GLWindow& window);        // the close box
void inject_quit_request();                         // the program is asked to quit

}  // namespace platform
