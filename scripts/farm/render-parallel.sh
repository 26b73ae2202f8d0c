#!/usr/bin/env bash
# One `velkaram render` split into shards that GNU parallel runs as jobs, on this
# machine or on others over ssh; for a video, the shards' segments are then joined
# into one. Every argument reaches velkaram as it stands: the values given here go to
# the jobs through the environment, never through parallel's command template, where
# "{}" or "{= perl =}" inside a name would be replaced (even with -q), so no name can
# change the command that runs.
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
--replace) go to every shard. Exit code: 0 done, 2 usage, 130 stopped by Ctrl-C or
SIGTERM; when a shard or the join fails, its exit code (1 failure, 2 a render option
it refused), and the other shards are stopped.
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

# The command a job runs is fixed text: bash with the shard number ($0). What the
# user gave (velkaram, the document, the options, the segment folder) is read from
# the environment, quoted with %q, so parallel never sees it as part of a template.
quote_all() { local out="" a; for a in "$@"; do out+=" $(printf '%q' "$a")"; done; printf '%s' "$out"; }
prefix=()
[ "$xvfb" = 0 ] || prefix=(xvfb-run -a -s "-screen 0 1280x1024x24")
export VK_RENDER_HEAD VK_RENDER_TAIL VK_SHARDS="$shards" VK_SEGMENTS=""
VK_RENDER_HEAD="$(quote_all "${prefix[@]}" "$velkaram" render "$doc")"
VK_RENDER_TAIL="$(quote_all "${pass[@]}")"
run_shard='eval "set -- $VK_RENDER_HEAD"
set -- "$@" --shard "$0/$VK_SHARDS"
[ -z "$VK_SEGMENTS" ] || set -- "$@" --video "$VK_SEGMENTS/segment_$0.mp4"
eval "set -- \"\$@\" $VK_RENDER_TAIL"
exec "$@"'

par=(parallel -q --halt now,fail=1 --line-buffer --tag --tagstring "shard {}/$shards"
     --env VK_RENDER_HEAD --env VK_RENDER_TAIL --env VK_SHARDS --env VK_SEGMENTS)
for l in "${logins[@]}"; do par+=(--sshlogin "$l"); done
[ -z "$jobs" ] || par+=(-j "$jobs")

# Ctrl-C (or SIGTERM) reaches parallel too, which stops the shards and answers 255;
# the script answers 130, as velkaram does.
interrupted=0
trap 'interrupted=1' INT TERM
run_or_stop() {
  local status=0
  "$@" || status=$?
  if [ "$interrupted" != 0 ]; then
    echo "render-parallel.sh: interrupted" >&2
    exit 130
  fi
  [ "$status" = 0 ] || exit "$status"
}

if [ -z "$video" ]; then
  run_or_stop "${par[@]}" bash -c "$run_shard" {} ::: $(seq 1 "$shards")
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
VK_SEGMENTS="$segments"
run_or_stop "${par[@]}" bash -c "$run_shard" {} ::: $(seq 1 "$shards")
join=("$velkaram" video join)
for i in $(seq 1 "$shards"); do join+=("$segments/segment_$i.mp4"); done
join+=(-o "$video")
[ -z "$music" ] || join+=(--music "$music")
[ "$replace" = 0 ] || join+=(--replace)
run_or_stop "${join[@]}"
