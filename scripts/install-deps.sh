#!/usr/bin/env bash
# Installs the Debian packages the build, the player and the tests need.
# Idempotent: prints nothing and touches nothing when everything is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3
  libsdl2-dev libsdl2-mixer-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libfltk1.3-dev libx11-dev
  libfreetype-dev libfontconfig-dev fonts-liberation2 fonts-dejavu-core
  zlib1g-dev libdeflate-dev libpng-dev libjpeg62-turbo-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libcairo2-dev libvorbis-dev
  libtinyxml2-dev
  # `velkaram build` checks shaders with glslangValidator.
  glslang-tools
  libsimdjson-dev
  xvfb xauth xdotool
  ffmpeg
  parallel
  vorbis-tools
  clang libclang-rt-14-dev
  # Only for `make compare`, which measures us against these.
  libassimp-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another apt (an unattended upgrade, a second terminal) may hold a lock: wait for it
# for up to five minutes instead of failing. dpkg's lock has apt's own timeout; the
# package lists' lock of `apt-get update` is waited for here.
lock_wait=(-o DPkg::Lock::Timeout=300)
for attempt in $(seq 60); do
  if out=$($sudo apt-get "${lock_wait[@]}" update -qq 2>&1); then break; fi
  if ! grep -qE 'Could not get lock|Unable to lock' <<<"$out" || [ "$attempt" -eq 60 ]; then
    printf '%s\n' "$out" >&2
    exit 1
  fi
  [ "$attempt" -eq 1 ] && echo "install-deps: another apt holds the package lists' lock; waiting for it" >&2
  sleep 5
done
$sudo apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
