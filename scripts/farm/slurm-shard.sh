#!/usr/bin/env bash
# One task of the array job that render-slurm.sh submits: shard SLURM_ARRAY_TASK_ID of
# N. Arguments: VELKARAM N XVFB SEGMENTS DOC [render options...]; SEGMENTS is empty
# for pictures, else the folder for the task's segment.
set -euo pipefail
[ $# -ge 5 ] || { echo "slurm-shard.sh: submitted by render-slurm.sh, not run by hand" >&2; exit 2; }
velkaram="$1" shards="$2" xvfb="$3" segments="$4" doc="$5"
shift 5
shard="${SLURM_ARRAY_TASK_ID:?slurm-shard.sh runs as a task of a Slurm array job}"
args=(render "$doc" --shard "$shard/$shards" "$@")
[ -z "$segments" ] || args+=(--video "$segments/segment_$shard.mp4")
echo "slurm-shard.sh: shard $shard/$shards on $(hostname)" >&2
if [ "$xvfb" = 1 ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$velkaram" "${args[@]}"
fi
exec "$velkaram" "${args[@]}"
