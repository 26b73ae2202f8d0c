#!/usr/bin/env bash
# Builds the comparison's "before": the tree at REVISION (e.g. main's commit before a
# change) in FOLDER, with this tree's bench/ laid over it so that both sides are timed
# by the same harness, and makes there the tool, the plugins and bench_compare.
#   bench/build-before.sh REVISION FOLDER
# Then: bench_compare --before FOLDER/build/release/bench/bench_compare
#                     --before-tool FOLDER/build/release/tools/velkaram/velkaram ...
set -euo pipefail
rev=${1:?REVISION}
dir=${2:?FOLDER}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$dir"
# Only when the revision changed: the sources are unpacked anew (and rebuilt).
if [ "$(cat "$dir/.revision" 2>/dev/null)" != "$(git -C "$here" rev-parse "$rev")" ]; then
  rm -rf "$dir/src-tree"
  mkdir -p "$dir/src-tree"
  git -C "$here" archive "$rev" | tar -x -C "$dir/src-tree"
  git -C "$here" rev-parse "$rev" > "$dir/.revision"
fi
cp "$here"/bench/*.cpp "$here"/bench/*.h "$here"/bench/CMakeLists.txt "$dir/src-tree/bench/"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
[ -f "$dir/src-tree/build/release/build.ninja" ] ||
  cmake -S "$dir/src-tree" -B "$dir/src-tree/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build "$dir/src-tree/build/release" -j "${JOBS:-2}" --target velkaram vk_plugins bench_compare
