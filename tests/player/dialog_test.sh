#!/usr/bin/env bash
# Drives the real settings dialog under the display: Esc, the "Exit" button and the
# close box each end the player with code 0; after "Play >" (and after the OK of a
# message box) the closed window is gone from the screen while the demo plays. Also
# checks --help, --version and usage errors.
set -u
player=$(realpath "$1")
x11_close="$2"
make_demo=$(realpath "$3")   # writes the sample demo's document: make_demo OUT.dmo PLUGIN_DIR
plugin_dir=$(realpath "$4")  # a folder with the sample demo's plugins
fail() { echo "FAIL: $*"; exit 1; }

"$player" --help | grep -q -- "--no-dialog" || fail "--help does not list --no-dialog"
"$player" --version | grep -qE "^halcyrne [0-9]+\.[0-9]+" || fail "--version does not print the version"
err=$("$player" --bogus 2>&1 >/dev/null); rc=$?
[ $rc -eq 2 ] || fail "an unknown option is not exit 2"
[ "$err" = "halcyrne: unknown option \"--bogus\"
Try 'halcyrne --help' for the options." ] || fail "a usage error is not its line and a pointer to --help: '$err'"
"$player" --display-lists yes >/dev/null 2>&1; [ $? -eq 2 ] || fail "--display-lists takes more than on|off"
out=$(DISPLAY= "$player" 2>&1); rc=$?
[ $rc -ne 0 ] && echo "$out" | grep -q "no display" || fail "without a display: rc=$rc, '$out'"

[ -n "${DISPLAY:-}" ] || fail "no display for the dialog tests"
command -v xdotool >/dev/null || fail "xdotool missing"

# Starts the player, waits for its dialog window, runs an action on it and expects
# the player to end with code 0.
run_case() {
    local name="$1" action="$2"
    local log; log=$(mktemp)
    "$player" 2>"$log" & local pid=$!
    local win=""
    for _ in $(seq 1 100); do
        win=$(xdotool search --name "^Halcyrne \(HY v0\.8\)$" 2>/dev/null | head -1)
        [ -n "$win" ] && break
        sleep 0.1
    done
    if [ -z "$win" ]; then
        local state=running
        kill -0 $pid 2>/dev/null || state="ended"
        kill $pid 2>/dev/null
        echo "player $state; its stderr:"; cat "$log"
        echo "windows:"; xdotool search --name . 2>/dev/null | while read -r w; do xdotool getwindowname "$w"; done
        fail "$name: the dialog did not appear"
    fi
    rm -f "$log"
    sleep 0.3
    eval "$action"
    for _ in $(seq 1 50); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 $pid 2>/dev/null; then kill $pid; fail "$name: the player is still running"; fi
    wait $pid; local rc=$?
    [ $rc -eq 0 ] || fail "$name: exit code $rc"
    # Leave the pointer where the next dialog will not open under it.
    xdotool mousemove 0 0 2>/dev/null
    echo "ok: $name"
}

run_case "Esc" 'xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"; xdotool key --window "$win" Escape'
# "Exit" sits at 321,284 (67 x 24) in the window.
run_case "Exit button" 'xdotool mousemove --window "$win" 354 322 click 1'
run_case "close box" '"$x11_close" "$win"'

# Waits until a window of the given name is mapped and prints its id.
wait_window() {
    local name="$1" win=""
    for _ in $(seq 1 100); do
        win=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1)
        [ -n "$win" ] && break
        sleep 0.1
    done
    echo "$win"
}

# A folder with the sample demo's document and its plugins; no music, so the
# demo runs on the clock.
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
"$make_demo" "$demo/demo.dmo" "$plugin_dir" >/dev/null || fail "cannot make the sample demo"
mkdir -p "$demo/plugins" && cp "$plugin_dir"/*.so "$demo/plugins/"

# Runs `env ARGS...` (the player with its environment) in the demo folder, waits for
# the window `name`, runs `action` on it, and expects that window to be unmapped while
# the demo's own window is shown; then ends the demo with a close request.
closed_case() {
    local label="$1" name="$2" action="$3"; shift 3
    xdotool keyup Escape Return 2>/dev/null  # whatever an earlier case left pressed
    (cd "$demo" && exec env "$@") 2>"$demo/stderr.txt" & local pid=$!
    local win; win=$(wait_window "$name")
    [ -n "$win" ] || { kill $pid 2>/dev/null; cat "$demo/stderr.txt"; fail "$label: the window \"$name\" did not appear"; }
    sleep 0.3
    eval "$action"
    local shown=""
    for _ in $(seq 1 100); do
        shown=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | head -1)
        [ -n "$shown" ] && break
        sleep 0.1
    done
    [ -n "$shown" ] || { kill $pid 2>/dev/null; fail "$label: the demo's window did not appear"; }
    sleep 1  # the demo draws for a while; a window left mapped would stay mapped
    local still; still=$(xdotool search --onlyvisible --name "$name" 2>/dev/null)
    # A close request, not a key: a key sent to a window that closes on its press can
    # leave the key held down on the server for the cases after it.
    "$x11_close" "$shown"
    for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    kill $pid 2>/dev/null; wait $pid 2>/dev/null
    [ -z "$still" ] || fail "$label: \"$name\" is still on the screen while the demo plays"
    xdotool mousemove 0 0 2>/dev/null
    echo "ok: $label"
}

# "Play >" sits at 244,284 (67 x 24) in the dialog.
closed_case "dialog after Play" "^Halcyrne \(HY v0\.8\)$" 'xdotool mousemove --window "$win" 277 322 click 1' \
    SDL_AUDIODRIVER=dummy "$player"
# Without a sound device the music's box comes first; its OK button is centred 30
# pixels above the box's bottom edge.
closed_case "message box after OK" "^FMOD Error$" \
    'eval "$(xdotool getwindowgeometry --shell "$win")"; xdotool mousemove --window "$win" $((WIDTH / 2)) $((HEIGHT - 30)) click 1' \
    SDL_AUDIODRIVER=no-such-driver "$player" --no-dialog --windowed
echo "all dialog cases passed"
