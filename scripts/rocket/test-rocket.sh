#!/usr/bin/env bash
# `make test-rocket`: the preview against the sync tracker's real Qt editor. Builds the
# editor from ROCKET_EDITOR (default: ../shared/rocket-editor beside the source tree)
# in a folder of the build, then, inside a network namespace of its own (loopback
# only, so the editor's fixed port 1338 meets nothing else) and under Xvfb: starts the
# editor, starts `velkaram preview --rocket` on a demo with a colour track, and drives
# the editor with xdotool: a key typed at row 0, the cursor moved down and the key
# typed at row 8, the first key made linear, Space to play and pause, Ctrl+E (Remote
# Export). Checks the preview's status lines, the .track files it wrote, and a build
# of the description that names them. Installs Debian's Qt 5 development packages,
# xdotool and Xvfb when they are missing. Not part of CI (it needs the editor's sources).
# Usage: test-rocket.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: test-rocket.sh BUILD_DIR" >&2; exit 2; }
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
velkaram="$build/tools/velkaram/velkaram"
[ -x "$velkaram" ] || { echo "test-rocket.sh: build velkaram first ($velkaram)" >&2; exit 1; }
# Beside the source tree (or beside the folder of its worktrees).
source_dir="${ROCKET_EDITOR:-}"
for d in "$root/../shared/rocket-editor" "$root/../../shared/rocket-editor"; do
  [ -n "$source_dir" ] || { [ -d "$d/editor" ] && source_dir="$(cd "$d" && pwd)"; } || true
done

if [ -z "${VK_ROCKET_INSIDE:-}" ]; then
  [ -d "$source_dir/editor" ] || [ -x "$build/rocket-editor/editor/editor" ] || { echo "test-rocket.sh: no editor sources at $source_dir (set ROCKET_EDITOR)" >&2; exit 1; }
  missing=()
  for p in qtbase5-dev qt5-qmake qtbase5-dev-tools libqt5websockets5-dev xdotool xvfb xauth iproute2; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "test-rocket.sh: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  # Built out of tree: the sources are copied, never touched.
  editor_build="$build/rocket-editor"
  if [ ! -x "$editor_build/editor/editor" ]; then
    rm -rf "$editor_build"
    cp -r "$source_dir" "$editor_build"
    echo "test-rocket.sh: building the editor in $editor_build"
    (cd "$editor_build/editor" && qmake >/dev/null && make -j2 >"$editor_build/build.log" 2>&1) ||
      { tail -20 "$editor_build/build.log" >&2; exit 1; }
  fi
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  exec $sudo env VK_ROCKET_INSIDE=1 VK_ROCKET_EDITOR="$editor_build/editor/editor" KEEP="${KEEP:-0}" \
    unshare -n bash "$0" "$build"
fi

# Inside the namespace.
ip link set lo up
if [ -z "${VK_ROCKET_XVFB:-}" ]; then
  exec env VK_ROCKET_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$build"
fi

tmp="$(mktemp -d /tmp/velkaram-rocket-XXXXXX)"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "${KEEP:-0}" = 1 ]; then echo "test-rocket.sh: kept $tmp"; else rm -rf -- "$tmp"; fi
}
trap cleanup EXIT
fail() {
  echo "test-rocket.sh: FAILED: $*" >&2
  echo "--- preview status lines:" >&2; cat "$tmp/status.jsonl" >&2 || true
  echo "--- preview stderr:" >&2; cat "$tmp/preview.err" >&2 || true
  exit 1
}
# Waits up to 60 s for a status line that matches the extended regex.
wait_status() {
  for _ in $(seq 600); do grep -Eq "$1" "$tmp/status.jsonl" 2>/dev/null && return 0; sleep 0.1; done
  fail "no status line matching $1"
}
count_status() { grep -Ec "$1" "$tmp/status.jsonl" || true; }
keys() { xdotool windowactivate --sync "$editor_window" 2>/dev/null || xdotool windowfocus --sync "$editor_window"; xdotool key --delay 80 "$@"; sleep 0.5; }

# A scene of 120 beats a minute (8 rows a beat: 16 rows a second, 128 ticks a row)
# with a box whose colour is the track "top:box.colour".
cat > "$tmp/demo.json" <<'JSON'
{"format_version": 1,
 "scene": {"length": 65536, "width": 160, "height": 120, "tempo": 120, "beat_division": 4,
   "layers": [{"name": "top", "segment": {"keys": [0, 65536]},
     "effects": [{"class_name": "Box effect", "name": "box", "segment": {"keys": [0, 65536]},
       "groups": [{"name": "Attributes", "params": [
         {"name": "Colour", "static_value": [1, 0, 0, 1], "track": "top:box.colour"}]}]}]}]}}
JSON

cd "$tmp"
cp demo.json demo.json.before
"$VK_ROCKET_EDITOR" >"$tmp/editor.log" 2>&1 &
editor_pid=$!
pids+=("$editor_pid")
for _ in $(seq 300); do (exec 3<>/dev/tcp/127.0.0.1/1338) 2>/dev/null && break; sleep 0.1; done
editor_window="$(timeout 60 xdotool search --sync --onlyvisible --pid "$editor_pid" | head -n 1)"
[ -n "$editor_window" ] || fail "the editor shows no window"

SDL_AUDIODRIVER=dummy "$velkaram" preview demo.json --plugins "$build/plugins/example" --status --rocket 127.0.0.1:1338 \
  >"$tmp/status.jsonl" 2>"$tmp/preview.err" &
pids+=("$!")
wait_status '"event":"sync_connected"'
wait_status '"event":"sync_track","index":3,"name":"top:box.colour.a"'
# The editor pauses the demo and names its row on connect.
wait_status '"event":"sync_pause","paused":true'
wait_status '"event":"sync_row","row":0,'

# The tracks are on the editor's tab "top", its last (Ctrl+9). A key at row 0 on the
# first track (the red channel), eight rows down another.
keys ctrl+9
keys 0 Return
wait_status '"event":"sync_key","track":"top:box.colour.r","index":0,"row":0,"value":0.0,"type":"step"'
keys Down Down Down Down Down Down Down Down
wait_status '"event":"sync_row","row":8,'
keys 1 Return
wait_status '"event":"sync_key","track":"top:box.colour.r","index":0,"row":8,"value":1.0,"type":"step"'
# Back to row 0, the key there made linear (i), then to row 4.
keys Up Up Up Up Up Up Up Up i
wait_status '"event":"sync_key","track":"top:box.colour.r","index":0,"row":0,"value":0.0,"type":"linear"'
keys Down Down Down Down
wait_status '"event":"sync_row","row":4,'

# Space plays and pauses: the preview plays on, its rows move the editor's cursor.
keys space
wait_status '"event":"sync_pause","paused":false'
sleep 1.5
keys space
wait_status '"event":"sync_pause","paused":true'
# The editor's cursor followed the rows the preview sent while it played: one row
# down from where it stopped is the row after the last one sent.
rows_before=$(count_status '"event":"sync_row"')
keys Down
for _ in $(seq 100); do [ "$(count_status '"event":"sync_row"')" -gt "$rows_before" ] && break; sleep 0.1; done
python3 - "$tmp/status.jsonl" <<'PY' || fail "the editor's cursor did not follow the demo"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
pauses = [i for i, l in enumerate(lines) if l.get("event") == "sync_pause" and l["paused"]]
stop = lines[pauses[-1]]["time"] // 128
after = [l["row"] for l in lines[pauses[-1]:] if l.get("event") == "sync_row"]
print(f"test-rocket.sh: the demo stopped at row {stop}; Down in the editor asked for row {after[:1]}")
# The row the demo stopped in may have begun in the very frame that took the pause,
# and then was not sent (rows go out only while playing): one row either way.
sys.exit(0 if after and after[0] in (stop, stop + 1) and stop > 8 else 1)
PY

# Remote Export: every track as a .track file beside the description.
keys ctrl+e
wait_status '"event":"sync_save","by":"editor"'
red="$tmp/demo_top-3Abox.colour.r.track"
[ -s "$red" ] || fail "no $red"
"$velkaram" tracks show "$red" >"$tmp/red.txt"
grep -Eq '^ +0 +0 +linear$' "$tmp/red.txt" || fail "the red track's row 0: $(cat "$tmp/red.txt")"
grep -Eq '^ +8 +1 +step$' "$tmp/red.txt" || fail "the red track's row 8: $(cat "$tmp/red.txt")"
[ "$(stat -c %s "$red")" = 22 ] || fail "the red track is not 4 + 2 x 9 bytes"
for c in g b a; do
  [ "$(stat -c %s "$tmp/demo_top-3Abox.colour.$c.track")" = 4 ] || fail "the $c track is not an empty track file"
done

# The save named the files in the description, by an edit that keeps the rest of it,
# and the write brought one rebuild; the built document plays the editor's curve: at
# row 4 red is halfway (0.5), exported again at whole rows.
grep -q '"event":"sync_save","by":"editor".*"description":"updated"' "$tmp/status.jsonl" ||
  fail "the save did not update the description"
sed 's|"track": "top:box.colour"|"track": "top:box.colour", "track_file": ["demo_top-3Abox.colour.r.track", "demo_top-3Abox.colour.g.track", "demo_top-3Abox.colour.b.track", "demo_top-3Abox.colour.a.track"]|' \
  demo.json.before >expected.json
wait_status '"event":"reloaded"'
cmp -s demo.json expected.json || fail "the description after the save: $(cat demo.json)"
sleep 2
[ "$(count_status '"event":"reloaded"')" = 1 ] || fail "the save brought more than one reload"
cp demo.json baked.json
"$velkaram" build baked.json -o baked.dmo --plugins "$build/plugins/example" || fail "the description naming the tracks did not build"
"$velkaram" tracks export baked.dmo --param top/box/Attributes/Colour -o again --plugins "$build/plugins/example" >/dev/null
"$velkaram" tracks show again/sync_top-3Abox.Attributes.Colour.r.track >"$tmp/again.txt"
grep -Eq '^ +4 +0\.5 +linear$' "$tmp/again.txt" || fail "the built document's red at row 4: $(cat "$tmp/again.txt")"

kill "$editor_pid"
wait_status '"event":"sync_disconnected"'
sleep 0.5
kill -0 "${pids[1]}" || fail "the preview stopped when the editor went away"

rows=$(count_status '"event":"sync_row"')
echo "test-rocket.sh: the Qt editor drove the preview: keys, $rows rows from its cursor, play and pause, export; the export built and played"
echo "--- status lines:"
grep -E '"event":"sync_' "$tmp/status.jsonl"
