#!/usr/bin/env bash
# Installs the Debian packages the build, the player and the tests need.
# Idempotent: prints nothing and touches nothing when everything is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-mixer-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libfltk1.3-dev libx11-dev
  libfreetype-dev libfontconfig-dev fonts-liberation2 fonts-dejavu-core
  zlib1g-dev libdeflate-dev libpng-dev libjpeg62-turbo-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libcairo2-dev libvorbis-dev
  libtinyxml2-dev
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
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
