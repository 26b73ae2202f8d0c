#!/usr/bin/env bash
# One `velkaram render` split into shards on a Slurm cluster: an array job of N tasks,
# one shard each, and for a video a join job that waits for the whole array and runs
# only when every task succeeded. Arguments reach the jobs as arguments (sbatch passes
# them to the job scripts as they stand), never through a command string.
set -euo pipefail

usage() {
  cat <<'USAGE'
Usage: render-slurm.sh -n N [--velkaram PATH] [--xvfb] [--segments DIR] [--music FILE]
                       [--logs DIR] [--sbatch OPTION]... [--wait]
                       DOC (--out DIR | --video OUT) [render options...]

Submits DOC's render as a Slurm array job of N tasks, task I rendering shard I/N
(velkaram render --shard I/N). With --out DIR the tasks' frames go into DIR, which
then holds what one render would have written. With --video OUT every task writes
a segment, and a second job, which depends on the whole array (afterok), joins them
into OUT (velkaram video join). The job ids are printed on stdout.

Every node must see velkaram, DOC, its plugins and the output folders under the
same paths (a shared file system); the jobs start in the current folder.

  -n, --shards N     the number of shards, and so of array tasks (required)
  --velkaram PATH    the velkaram the jobs run (default: the one on PATH here)
  --xvfb             run every task under xvfb-run, for nodes without a display
  --segments DIR     with --video: the folder for the segments, kept (default: a
                     new folder beside OUT that the join job removes when it is done)
  --music FILE       with --video: the music to add (default: the document's)
  --logs DIR         where the jobs' logs go (default: the current folder):
                     velkaram-render-JOB_TASK.log, velkaram-join-JOB.log
  --sbatch OPTION    an option for both sbatch calls (--partition=P, --time=...);
                     may be repeated
  --wait             wait for the jobs to end; the exit code is then the render's
  -h, --help         show this text

Render options after DOC (--fps, --size, --from, --to, --frames, --plugins,
--replace) go to every task. Exit code: 0 submitted (with --wait: done), 1 sbatch or
(with --wait) a job failed, 2 usage.
USAGE
}

die_usage() { echo "render-slurm.sh: $1" >&2; echo "Try 'render-slurm.sh --help'." >&2; exit 2; }

here="$(cd "$(dirname "$0")" && pwd)"
shards="" velkaram="" xvfb=0 segments="" music="" logs="." wait=0
sbatch_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    -n|--shards) [ $# -ge 2 ] || die_usage "$1 needs a value"; shards="$2"; shift 2 ;;
    --velkaram) [ $# -ge 2 ] || die_usage "$1 needs a value"; velkaram="$2"; shift 2 ;;
    --xvfb) xvfb=1; shift ;;
    --segments) [ $# -ge 2 ] || die_usage "$1 needs a value"; segments="$2"; shift 2 ;;
    --music) [ $# -ge 2 ] || die_usage "$1 needs a value"; music="$2"; shift 2 ;;
    --logs) [ $# -ge 2 ] || die_usage "$1 needs a value"; logs="$2"; shift 2 ;;
    --sbatch) [ $# -ge 2 ] || die_usage "$1 needs a value"; sbatch_options+=("$2"); shift 2 ;;
    --wait) wait=1; shift ;;
    --) shift; break ;;
    -*) die_usage "unknown option \"$1\"" ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || die_usage "which document?"
doc="$1"; shift
[[ "$shards" =~ ^[1-9][0-9]*$ ]] || die_usage "-n takes the number of shards, 1 or more"

. "$(cd "$(dirname "$0")" && pwd)/render-options.sh"
split_render_options "$@"
command -v sbatch >/dev/null || { echo "render-slurm.sh: sbatch is not on PATH; run this where Slurm jobs are submitted" >&2; exit 1; }
if [ -z "$velkaram" ]; then
  velkaram="$(command -v velkaram)" || { echo "render-slurm.sh: no velkaram on PATH; give --velkaram PATH" >&2; exit 1; }
fi
mkdir -p -- "$logs"

remove=0
if [ -n "$video" ]; then
  if [ -z "$segments" ]; then
    case "$video" in
      */*) video_dir="${video%/*}"; [ -n "$video_dir" ] || video_dir="/" ;;
      *) video_dir="." ;;
    esac
    segments="$(mktemp -d "$video_dir/.segments-XXXXXX")"
    remove=1
  else
    mkdir -p -- "$segments"
  fi
fi

# Without --wait the array is left to run; with it, the last job submitted is waited for.
array_wait=()
[ "$wait" = 0 ] || [ -n "$video" ] || array_wait=(--wait)
set +e
array=$(sbatch --parsable --job-name=velkaram-render --array="1-$shards" \
  --output="$logs/velkaram-render-%A_%a.log" "${sbatch_options[@]}" "${array_wait[@]}" \
  "$here/slurm-shard.sh" "$velkaram" "$shards" "$xvfb" "$segments" "$doc" "${pass[@]}")
status=$?
set -e
array="${array%%;*}"
if [ -z "$video" ]; then
  [ -n "$array" ] || { echo "render-slurm.sh: sbatch failed" >&2; exit 1; }
  echo "$array"
  if [ "$wait" = 1 ]; then
    [ "$status" = 0 ] || { echo "render-slurm.sh: a shard failed (logs: $logs/velkaram-render-${array}_*.log)" >&2; exit 1; }
    echo "render-slurm.sh: $shards shards rendered into $out_dir" >&2
  fi
  exit 0
fi
[ "$status" = 0 ] && [ -n "$array" ] || { echo "render-slurm.sh: sbatch failed" >&2; exit 1; }
echo "$array"

join_options=(-o "$video")
[ -z "$music" ] || join_options+=(--music "$music")
[ "$replace" = 0 ] || join_options+=(--replace)
join_wait=()
[ "$wait" = 0 ] || join_wait=(--wait)
set +e
join=$(sbatch --parsable --job-name=velkaram-join --dependency="afterok:$array" --kill-on-invalid-dep=yes \
  --output="$logs/velkaram-join-%j.log" "${sbatch_options[@]}" "${join_wait[@]}" \
  "$here/slurm-join.sh" "$velkaram" "$shards" "$segments" "$remove" "${join_options[@]}")
status=$?
set -e
join="${join%%;*}"
[ -n "$join" ] || { echo "render-slurm.sh: sbatch failed for the join job (the array job $array runs on)" >&2; exit 1; }
echo "$join"
if [ "$wait" = 1 ]; then
  [ "$status" = 0 ] || { echo "render-slurm.sh: the render failed (logs: $logs/velkaram-render-${array}_*.log, $logs/velkaram-join-$join.log)" >&2; exit 1; }
  echo "render-slurm.sh: $shards shards joined into $video" >&2
fi
