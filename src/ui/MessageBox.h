#pragma once

#include <functional>
#include <string>

namespace ui {

enum class Icon { kNone, kError, kWarning, kInformation };

// A modal box with a caption, a text, an icon and an OK button. Unless a recorder
// takes it, its text also goes to stderr as one line "PROGRAM: caption: text", so a
// box is never seen only by whoever watches the screen. The window itself is shown
// only on the main thread, with a display, while windows are allowed: FLTK is not to
// be called from any other thread, and a box there is the stderr line alone.
void message_box(const char* caption, const char* text, Icon icon = Icon::kNone);

// Recorders take boxes instead of showing them. A box goes to the recorder of the
// thread that raises it when that thread has one, else to the process's recorder,
// else to stderr and the window. The process's recorder is called under a lock (one
// box at a time, whatever the thread), and setting it waits for a call in progress,
// so what it captures may go as soon as it is replaced. A thread's own recorder is
// for work that must keep its boxes to itself, such as a build on a worker thread.
struct MessageRecord {
    std::string caption;
    std::string text;
    Icon icon;
};
using MessageRecorder = std::function<void(const MessageRecord&)>;

enum class RecorderScope { kProcess, kThisThread };

// Installs `recorder` (empty removes it) and answers the one it replaces.
MessageRecorder set_message_recorder(MessageRecorder recorder, RecorderScope scope = RecorderScope::kProcess);

// Installs a recorder for as long as it lives, then puts back the one it replaced.
class ScopedMessageRecorder {
public:
    explicit ScopedMessageRecorder(MessageRecorder recorder, RecorderScope scope = RecorderScope::kProcess)
        : scope_(scope), previous_(set_message_recorder(std::move(recorder), scope)) {}
    ~ScopedMessageRecorder() { set_message_recorder(std::move(previous_), scope_); }
    ScopedMessageRecorder(const ScopedMessageRecorder&) = delete;
    ScopedMessageRecorder& operator=(const ScopedMessageRecorder&) = delete;

private:
    RecorderScope scope_;
    MessageRecorder previous_;
};

// A recorder that writes each box as one line "caption: text" on stderr, for the
// tool's runs of the player, where nobody is there to close a window.
MessageRecorder boxes_to_stderr();

// False: boxes are their stderr lines only, for runs nobody watches (a render).
void set_message_windows(bool allowed);

// The name this program goes by in its lines on stderr: the one set (the player names
// itself "halcyrne" whatever its file is called, as a one-program demo may be), else
// the name it was started by.
void set_program_name(const char* name);
const char* program_name();

// True when a display can be opened for windows and dialogs.
bool display_available();

}  // namespace ui
