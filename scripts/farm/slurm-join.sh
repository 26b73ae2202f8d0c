#!/usr/bin/env bash
# The join job that render-slurm.sh submits after the array job: joins the N segments
# and removes their folder when the script made it. Arguments: VELKARAM N SEGMENTS
# REMOVE [video join options...].
set -euo pipefail
[ $# -ge 4 ] || { echo "slurm-join.sh: submitted by render-slurm.sh, not run by hand" >&2; exit 2; }
velkaram="$1" shards="$2" segments="$3" remove="$4"
shift 4
list=()
for i in $(seq 1 "$shards"); do list+=("$segments/segment_$i.mp4"); done
"$velkaram" video join "$@" -- "${list[@]}"
if [ "$remove" = 1 ]; then rm -rf -- "$segments"; fi
