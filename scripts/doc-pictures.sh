#!/bin/sh
# Makes the pictures in docs/images from the sample demo: its timeline, three of its
# parameters' curves and its contact sheet. Run from the top of the tree after a build;
# it needs a display for the contact sheet (run under xvfb-run -a otherwise).
# Usage: scripts/doc-pictures.sh [BUILD_DIR]    (default build/release)
set -eu
build=${1:-build/release}
velkaram="$build/tools/velkaram/velkaram"
out=docs/images
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/demo/vk_demo_assets" "$work" >/dev/null
cp demo/halcyrne.json "$work/"
mkdir -p "$work/music" "$work/plugins"
cp demo/music/halcyrne.ogg "$work/music/"
cp "$build/plugins/example/example.so" "$build/plugins/picture/picture.so" "$build/plugins/shader/shader.so" \
  "$work/plugins/"
"$velkaram" build "$work/halcyrne.json" -o "$work/demo.dmo"
mkdir -p "$out"
"$velkaram" plot "$work/demo.dmo" --timeline -o "$out/timeline.png"
"$velkaram" plot "$work/demo.dmo" --param "Rings/ring 1/Transform/Position" --to 0:24 \
  -o "$out/curve-position.png"
"$velkaram" plot "$work/demo.dmo" --param "Glow/glow/Attributes/Density" --to 4s -o "$out/curve-density.png"
"$velkaram" plot "$work/demo.dmo" --param "Rings/ring 1/Attributes/Colour" --to 0:40 -o "$out/curve-colour.png"
"$velkaram" render "$work/demo.dmo" --contact-sheet "$out/contact-sheet.png" --thumb 192x144 --replace
