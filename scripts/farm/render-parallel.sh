#!/usr/bin/env bash
# One `velkaram render` split into shards that GNU parallel runs as jobs, on this
# machine or on others over ssh; for a video, the shards' segments are then joined
# into one. Every argument reaches velkaram as it stands: parallel quotes them (-q),
# so no name can change the command that runs.
set -euo pipefail

usage() {
  cat <<'USAGE'
Usage: render-parallel.sh -n N [-j J] [-S LOGIN]... [--velkaram PATH] [--xvfb]
                          [--segments DIR] [--music FILE]
                          DOC (--out DIR | --video OUT) [render options...]

Renders DOC as N shards (velkaram render --shard I/N), one GNU parallel job each.
With --out DIR the shards' frames go into DIR, which then holds what one render
would have written. With --video OUT every shard makes a segment, and the segments
are joined into OUT (velkaram video join) once all of them are done.

  -n, --shards N     the number of shards (required)
  -j, --jobs J       job slots on each host (default: one per core)
  -S, --sshlogin L   a host to run jobs on, as parallel reads it ("2/:" is two
                     slots on this machine, ":" this machine); may be repeated;
                     default ":". Other hosts need velkaram, DOC, its plugins and
                     the output folder under the same paths (a shared file system)
  --velkaram PATH    the velkaram to run (default: velkaram on PATH)
  --xvfb             run every shard under xvfb-run, for hosts without a display
  --segments DIR     with --video: keep the segments in DIR (default: a temporary
                     folder beside OUT, removed when the script ends)
  --music FILE       with --video: the music to add (default: the document's)
  -h, --help         show this text

Render options after DOC (--fps, --size, --from, --to, --frames, --plugins,
--replace) go to every shard. Exit code: 0 done, 2 usage; when a shard or the join
fails, its exit code (1 failure, 2 a render option it refused), and the other shards
are stopped.
USAGE
}

die_usage() { echo "render-parallel.sh: $1" >&2; echo "Try 'render-parallel.sh --help'." >&2; exit 2; }

shards="" jobs="" velkaram="velkaram" xvfb=0 segments="" music=""
logins=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    -n|--shards) [ $# -ge 2 ] || die_usage "$1 needs a value"; shards="$2"; shift 2 ;;
    -j|--jobs) [ $# -ge 2 ] || die_usage "$1 needs a value"; jobs="$2"; shift 2 ;;
    -S|--sshlogin) [ $# -ge 2 ] || die_usage "$1 needs a value"; logins+=("$2"); shift 2 ;;
    --velkaram) [ $# -ge 2 ] || die_usage "$1 needs a value"; velkaram="$2"; shift 2 ;;
    --xvfb) xvfb=1; shift ;;
    --segments) [ $# -ge 2 ] || die_usage "$1 needs a value"; segments="$2"; shift 2 ;;
    --music) [ $# -ge 2 ] || die_usage "$1 needs a value"; music="$2"; shift 2 ;;
    --) shift; break ;;
    -*) die_usage "unknown option \"$1\"" ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || die_usage "which document?"
doc="$1"; shift
[[ "$shards" =~ ^[1-9][0-9]*$ ]] || die_usage "-n takes the number of shards, 1 or more"
[ -z "$jobs" ] || [[ "$jobs" =~ ^[1-9][0-9]*$ ]] || die_usage "-j takes a number of job slots, 1 or more"
[ ${#logins[@]} -gt 0 ] || logins=(":")

. "$(cd "$(dirname "$0")" && pwd)/render-options.sh"
split_render_options "$@"
command -v parallel >/dev/null || { echo "render-parallel.sh: GNU parallel is not installed (Debian: apt-get install parallel)" >&2; exit 1; }

par=(parallel -q --halt now,fail=1 --line-buffer --tag --tagstring "shard {}/$shards")
for l in "${logins[@]}"; do par+=(--sshlogin "$l"); done
[ -z "$jobs" ] || par+=(-j "$jobs")
prefix=()
[ "$xvfb" = 0 ] || prefix=(xvfb-run -a -s "-screen 0 1280x1024x24")

if [ -z "$video" ]; then
  "${par[@]}" "${prefix[@]}" "$velkaram" render "$doc" --shard "{}/$shards" "${pass[@]}" ::: $(seq 1 "$shards")
  echo "render-parallel.sh: $shards shards rendered into $out_dir" >&2
  exit 0
fi

case "$video" in
  */*) video_dir="${video%/*}"; [ -n "$video_dir" ] || video_dir="/" ;;
  *) video_dir="." ;;
esac
if [ -z "$segments" ]; then
  segments="$(mktemp -d "$video_dir/.segments-XXXXXX")"
  trap 'rm -rf -- "$segments"' EXIT
else
  mkdir -p -- "$segments"
fi
"${par[@]}" "${prefix[@]}" "$velkaram" render "$doc" --shard "{}/$shards" --video "$segments/segment_{}.mp4" \
  "${pass[@]}" ::: $(seq 1 "$shards")
join=("$velkaram" video join)
for i in $(seq 1 "$shards"); do join+=("$segments/segment_$i.mp4"); done
join+=(-o "$video")
[ -z "$music" ] || join+=(--music "$music")
[ "$replace" = 0 ] || join+=(--replace)
"${join[@]}"
