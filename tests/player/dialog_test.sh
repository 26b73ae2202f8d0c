#!/usr/bin/env bash
# Drives the real settings dialog under the display: Esc, the "Exit" button and the
# close box each end the player with code 0. Also checks --help and usage errors.
set -u
player="$1"
x11_close="$2"
fail() { echo "FAIL: $*"; exit 1; }

"$player" --help | grep -q -- "--no-dialog" || fail "--help does not list --no-dialog"
"$player" --bogus >/dev/null 2>&1; [ $? -eq 2 ] || fail "an unknown option is not exit 2"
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
# "Exit" sits at 321,266 (68 x 23) in the window.
run_case "Exit button" 'xdotool mousemove --window "$win" 355 277 click 1'
run_case "close box" '"$x11_close" "$win"'
echo "all dialog cases passed"
