#pragma once

#include <functional>
#include <string>

namespace ui {

enum class Icon { kNone, kError, kWarning, kInformation };

// A modal box with a caption, a text, an icon and an OK button. Without a display it
// writes one line "caption: text" to stderr instead.
void message_box(const char* caption, const char* text, Icon icon = Icon::kNone);

// Tests record boxes instead of showing them: while a recorder is installed, every
// box goes to it and nothing is shown. An empty function removes it.
struct MessageRecord {
    std::string caption;
    std::string text;
    Icon icon;
};
using MessageRecorder = std::function<void(const MessageRecord&)>;
void set_message_recorder(MessageRecorder recorder);

// True when a display can be opened for windows and dialogs.
bool display_available();

}  // namespace ui
