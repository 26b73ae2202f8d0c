#!/usr/bin/env bash
# `make test-farm`: the Slurm recipe on a Slurm of one node, set up here for the test
# alone. Installs Debian's slurm-wlm and munge when they are missing, starts munged,
# slurmctld and slurmd with every file under a temporary folder (nothing in /etc is
# touched, nothing listens beyond loopback), renders the sample demo in 4 shards as
# pictures and as a video, compares them with single renders, and stops the daemons.
# Usage: test-slurm.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: test-slurm.sh BUILD_DIR" >&2; exit 2; }
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
velkaram="$build/tools/velkaram/velkaram"
[ -x "$velkaram" ] || { echo "test-slurm.sh: build velkaram first ($velkaram)" >&2; exit 1; }

missing=()
for p in slurm-wlm munge; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "test-slurm.sh: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # Debian starts the packages' own daemons on install where it can; they are not
  # used here (and are stopped by policy in containers).
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

tmp="$(mktemp -d /tmp/velkaram-farm-XXXXXX)"
chmod 755 "$tmp"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  if [ "${KEEP:-0}" = 1 ]; then echo "test-slurm.sh: kept $tmp"; else rm -rf -- "$tmp"; fi
}
trap cleanup EXIT

# A free port on loopback, twice: the controller's and the node daemon's.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
ctld_port="$(free_port)"
slurmd_port="$(free_port)"
[ "$ctld_port" != "$slurmd_port" ] || slurmd_port=$((slurmd_port + 1))
node="$(hostname -s)"
user="$(id -un)"

mkdir -p "$tmp/munge" "$tmp/state" "$tmp/spool" "$tmp/log"
chmod 700 "$tmp/munge"
dd if=/dev/urandom of="$tmp/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$tmp/munge/munge.key"
munged --key-file="$tmp/munge/munge.key" --socket="$tmp/munge/munge.socket" --pid-file="$tmp/munge/munged.pid" \
  --log-file="$tmp/log/munged.log" --seed-file="$tmp/munge/munged.seed" --force
for _ in $(seq 50); do [ -s "$tmp/munge/munged.pid" ] && break; sleep 0.1; done
pids+=("$(cat "$tmp/munge/munged.pid")")

cat > "$tmp/slurm.conf" <<CONF
ClusterName=velkaram-farm-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$tmp/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=farm Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$tmp/slurm.conf"
slurmctld -D -f "$SLURM_CONF" >"$tmp/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$node" >"$tmp/log/slurmd.out" 2>&1 &
pids+=($!)
ready=0
for _ in $(seq 60); do
  if sinfo -h -o '%T' 2>/dev/null | grep -qx 'idle'; then ready=1; break; fi
  sleep 0.5
done
if [ "$ready" = 0 ]; then
  echo "test-slurm.sh: the Slurm of one node did not come up; its logs:" >&2
  tail -n 20 "$tmp"/log/* >&2 || true
  exit 1
fi
echo "test-slurm.sh: Slurm is up:"
sinfo

# The sample demo, with its plugins and music beside it, as the player finds them.
demo="$tmp/demo"
mkdir -p "$demo/plugins"
cp "$build/plugins/example/example.so" "$build/plugins/picture/picture.so" "$build/plugins/shader/shader.so" \
  "$demo/plugins/"
cp "$root/demo/music/halcyrne.ogg" "$demo/"
sh "$root/demo/build_document.sh" "$build/demo/vk_demo_assets" "$velkaram" "$demo/demo.dmo" "$demo/plugins" >/dev/null
render=(--fps 10 --frames 24 --size 320x180)

cd "$demo"
echo "test-slurm.sh: single renders"
xvfb-run -a -s "-screen 0 1280x1024x24" "$velkaram" render demo.dmo --out single "${render[@]}" 2>single.log
xvfb-run -a -s "-screen 0 1280x1024x24" "$velkaram" render demo.dmo --video single.mp4 "${render[@]}" 2>>single.log

echo "test-slurm.sh: pictures in 4 shards as an array job"
start=$(date +%s.%N)
bash "$here/render-slurm.sh" -n 4 --velkaram "$velkaram" --xvfb --logs logs --wait demo.dmo --out sharded "${render[@]}"
echo "test-slurm.sh: took $(python3 -c "print(round($(date +%s.%N) - $start, 1))") s"
failed=0
if diff -r single sharded >/dev/null; then
  echo "test-slurm.sh: PASS: the $(ls sharded | wc -l) pictures equal the single render's byte for byte"
else
  echo "test-slurm.sh: FAIL: the pictures differ from the single render's"; failed=1
fi

echo "test-slurm.sh: a video in 4 shards as an array job and a join job after it"
start=$(date +%s.%N)
bash "$here/render-slurm.sh" -n 4 --velkaram "$velkaram" --xvfb --logs logs --wait demo.dmo --video joined.mp4 "${render[@]}"
echo "test-slurm.sh: took $(python3 -c "print(round($(date +%s.%N) - $start, 1))") s"
probe() {
  ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$1"
  ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"
  ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$1"
}
echo "single: $(probe single.mp4 | tr '\n' ' ')"
echo "joined: $(probe joined.mp4 | tr '\n' ' ')"
min_psnr=$(ffmpeg -v error -i joined.mp4 -i single.mp4 -lavfi '[0:v][1:v]psnr=stats_file=psnr.log' -f null - &&
  python3 -c '
import math
v = [float(f.split(":")[1]) if f.split(":")[1] != "inf" else math.inf
     for line in open("psnr.log") for f in line.split() if f.startswith("psnr_avg:")]
print(min(v), len(v))')
echo "joined against single: lowest frame PSNR, frames: $min_psnr"
if [ "$(probe joined.mp4 | sed -n 1p)" = "$(probe single.mp4 | sed -n 1p)" ] &&
   [ "$(probe joined.mp4 | sed -n 3p)" = "aac" ] &&
   python3 -c "import sys; v=float('$min_psnr'.split()[0]); sys.exit(0 if v >= 40 else 1)"; then
  echo "test-slurm.sh: PASS: the joined video has the single render's frames, size and sound"
else
  echo "test-slurm.sh: FAIL: the joined video differs from the single render"; failed=1
fi
echo "test-slurm.sh: the jobs' logs:"
for f in logs/*; do echo "== $f"; cat "$f"; done | grep -v ' frame [0-9]* of ' || true
exit "$failed"
