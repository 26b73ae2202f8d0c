#!/bin/sh
# Builds the sample demo's document from halcyrne.json in a scratch folder, with assets
# freshly written there, and removes the folder again.
# Usage: build_document.sh VK_DEMO_ASSETS VELKARAM OUT.dmo PLUGIN_DIR
set -eu
[ $# -eq 4 ] || { echo "usage: build_document.sh VK_DEMO_ASSETS VELKARAM OUT.dmo PLUGIN_DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" "$work"
cp "$here/halcyrne.json" "$work/"
"$2" build "$work/halcyrne.json" -o "$3" --plugins "$4"
