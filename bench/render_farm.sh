#!/usr/bin/env bash
# Wall times of the sample demo rendered in one run: as one render, and in shards by
# the GNU parallel recipe on this machine with one and with two job slots, as pictures
# and as a video; and the join of the video's segments alone.
# Usage: render_farm.sh BUILD_DIR [SHARDS] [render options...]
#   (default: 4 shards, --fps 30 --frames 90 --size 640x360)
# Needs a display (run it under xvfb-run -a) and GNU parallel.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: render_farm.sh BUILD_DIR [SHARDS] [render options...]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
shards="${2:-4}"
shift $(( $# >= 2 ? 2 : 1 ))
render=("$@")
[ ${#render[@]} -gt 0 ] || render=(--fps 30 --frames 90 --size 640x360)
root="$(cd "$(dirname "$0")/.." && pwd)"
velkaram="$build/tools/velkaram/velkaram"
recipe="$root/scripts/farm/render-parallel.sh"

tmp="$(mktemp -d /tmp/velkaram-farm-bench-XXXXXX)"
trap 'rm -rf -- "$tmp"' EXIT
demo="$tmp/demo"
mkdir -p "$demo/plugins"
cp "$build/plugins/example/example.so" "$build/plugins/picture/picture.so" "$build/plugins/shader/shader.so" \
  "$demo/plugins/"
cp "$root/demo/music/halcyrne.ogg" "$demo/"
sh "$root/demo/build_document.sh" "$build/demo/vk_demo_assets" "$velkaram" "$demo/demo.dmo" "$demo/plugins" >/dev/null
cd "$demo"

seconds() { python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.1f}')" "$1" "$(date +%s.%N)"; }
timed() {  # LABEL command...
  local label="$1" start
  shift
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$tmp/last.log" || { echo "render_farm.sh: $label failed:" >&2; tail -n 5 "$tmp/last.log" >&2; exit 1; }
  printf '%-44s %8s s\n' "$label" "$(seconds "$start")"
}

echo "sample demo, ${render[*]}, $shards shards, $(nproc) cores"
timed "pictures, one render" "$velkaram" render demo.dmo --out p0 "${render[@]}"
timed "pictures, $shards shards, 1 slot" bash "$recipe" -n "$shards" -j 1 -S : --velkaram "$velkaram" demo.dmo --out p1 "${render[@]}"
timed "pictures, $shards shards, 2 slots" bash "$recipe" -n "$shards" -j 2 -S : --velkaram "$velkaram" demo.dmo --out p2 "${render[@]}"
diff -r p0 p1 >/dev/null && diff -r p0 p2 >/dev/null || { echo "render_farm.sh: the shards' pictures differ from the render's" >&2; exit 1; }
timed "video, one render" "$velkaram" render demo.dmo --video v0.mp4 "${render[@]}"
timed "video, $shards shards + join, 1 slot" bash "$recipe" -n "$shards" -j 1 -S : --velkaram "$velkaram" demo.dmo --video v1.mp4 "${render[@]}"
timed "video, $shards shards + join, 2 slots" bash "$recipe" -n "$shards" -j 2 -S : --velkaram "$velkaram" --segments seg demo.dmo --video v2.mp4 "${render[@]}"
timed "video join of the $shards segments alone" "$velkaram" video join seg/segment_*.mp4 -o v3.mp4
