#include "ui/MessageBox.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "ui/ModalLoop.h"

namespace ui {

namespace {

// The process's recorder, and the lock that its calls and its replacement share. The
// lock is recursive so that a recorder may itself raise a box or replace itself.
struct ProcessRecorder {
    std::recursive_mutex mutex;
    MessageRecorder recorder;
};
ProcessRecorder& process_recorder() {
    static ProcessRecorder r;
    return r;
}

thread_local MessageRecorder t_thread_recorder;

std::atomic<bool> g_windows_allowed{true};

// The thread the process began on is the one whose id is the process's own.
bool on_main_thread() { return pid_t(syscall(SYS_gettid)) == getpid(); }

// The icon at the left of the text: a round badge with a mark, as system boxes show.
class IconBox : public Fl_Box {
public:
    IconBox(int x, int y, int w, int h, Icon icon) : Fl_Box(x, y, w, h), icon_(icon) {}

    void draw() override {
        Fl_Color fill = icon_ == Icon::kError ? FL_RED : icon_ == Icon::kWarning ? FL_YELLOW : FL_BLUE;
        const char* mark = icon_ == Icon::kError ? "X" : icon_ == Icon::kWarning ? "!" : "i";
        fl_color(fill);
        fl_pie(x(), y(), w(), h(), 0, 360);
        fl_color(icon_ == Icon::kWarning ? FL_BLACK : FL_WHITE);
        fl_font(FL_HELVETICA_BOLD, h() * 2 / 3);
        fl_draw(mark, x(), y(), w(), h(), FL_ALIGN_CENTER);
    }

private:
    Icon icon_;
};

// FLTK reads "@" in labels as the start of a symbol; "@@" draws a plain "@".
std::string escape_label(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        out += *p;
        if (*p == '@') out += '@';
    }
    return out;
}

void show_window(const char* caption, const char* raw_text, Icon icon) {
    std::string escaped = escape_label(raw_text);
    const char* text = escaped.c_str();
    fl_font(FL_HELVETICA, 14);
    int tw = 0, th = 0;
    fl_measure(text, tw, th, 0);
    int icon_w = icon == Icon::kNone ? 0 : 48;
    int w = std::max(240, tw + icon_w + 40);
    int h = std::max(icon_w, th) + 80;

    Fl_Window win(w, h, caption);
    win.set_modal();
    if (icon != Icon::kNone) new IconBox(16, 16, 32, 32, icon);
    auto* label = new Fl_Box(16 + icon_w, 16, tw + 8, th, text);
    label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_WRAP);
    label->labelsize(14);
    auto* ok = new Fl_Return_Button((w - 80) / 2, h - 44, 80, 28, "OK");
    ok->callback([](Fl_Widget* b, void*) { b->window()->hide(); });
    win.end();
    win.position((Fl::w() - w) / 2, (Fl::h() - h) / 2);
    run_modal(win);
}

}  // namespace

MessageRecorder set_message_recorder(MessageRecorder r, RecorderScope scope) {
    if (scope == RecorderScope::kThisThread) {
        std::swap(t_thread_recorder, r);
        return r;
    }
    ProcessRecorder& p = process_recorder();
    std::lock_guard<std::recursive_mutex> lock(p.mutex);
    std::swap(p.recorder, r);
    return r;
}

void set_message_windows(bool allowed) { g_windows_allowed = allowed; }

namespace {
std::atomic<const char*> g_program_name{nullptr};
}  // namespace

void set_program_name(const char* name) { g_program_name = name; }

const char* program_name() {
    const char* name = g_program_name;
    return name ? name : program_invocation_short_name;
}

bool display_available() {
    static int state = -1;  // -1 unknown, 0 no, 1 yes
    if (state < 0) {
        const char* name = std::getenv("DISPLAY");
        state = 0;
        if (name && *name) {
            if (Display* d = XOpenDisplay(nullptr)) {
                XCloseDisplay(d);
                state = 1;
            }
        }
    }
    return state == 1;
}

void message_box(const char* caption, const char* text, Icon icon) {
    caption = caption ? caption : "";
    text = text ? text : "";
    if (t_thread_recorder) {
        t_thread_recorder(MessageRecord{caption, text, icon});
        return;
    }
    {
        ProcessRecorder& p = process_recorder();
        std::lock_guard<std::recursive_mutex> lock(p.mutex);
        if (p.recorder) {
            p.recorder(MessageRecord{caption, text, icon});
            return;
        }
    }
    std::fprintf(stderr, "%s: %s: %s\n", program_name(), caption, text);
    std::fflush(stderr);
    if (g_windows_allowed && on_main_thread() && display_available()) show_window(caption, text, icon);
}

MessageRecorder boxes_to_stderr() {
    return [](const MessageRecord& r) { std::fprintf(stderr, "%s: %s\n", r.caption.c_str(), r.text.c_str()); };
}

}  // namespace ui
