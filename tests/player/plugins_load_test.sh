#!/usr/bin/env bash
# Every plugin we ship loads (with every symbol bound at once) into both programs that
# load plugins: the player, which carries the core itself and exports it, and the tool,
# which links the shared core libraries. The player renders the sample demo, which
# uses the plugins' classes; the tool lists the plugins' classes.
set -u
player=$(realpath "$1")
tool=$(realpath "$2")
make_demo=$(realpath "$3")  # writes the sample demo's document: make_demo OUT.dmo PLUGIN_DIR
shift 3
fail() { echo "FAIL: $*"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/plugins" || fail "mkdir"
names=()
for plugin in "$@"; do
    cp "$plugin" "$scratch/plugins/" || fail "cp $plugin"
    names+=("$(basename "$plugin")")
done
[ "${#names[@]}" -gt 0 ] || fail "no plugins given"

"$make_demo" "$scratch/demo.dmo" "$scratch/plugins" >/dev/null || fail "cannot write the sample document"
cd "$scratch" || fail "cd"
log="$scratch/player.log"
VELKARAM_DEBUG=1 "$player" --render frames --fps 10 --frames 2 >"$log" 2>&1 || { cat "$log"; fail "the player cannot render"; }
grep "DLL_IFACE\|FACTORY: Failed" "$log" && fail "a plugin did not load into the player"
for name in "${names[@]}"; do
    grep -A1 -F "FACTORY: Loading plugin $name..." "$log" | grep -q "FACTORY: API version: 0.7" \
        || { cat "$log"; fail "$name did not load into the player"; }
done
[ "$(ls frames | wc -l)" -eq 2 ] || fail "the player wrote $(ls frames | wc -l) frames, not 2"

VELKARAM_DEBUG=1 "$tool" classes --plugins "$scratch/plugins" >"$scratch/classes.txt" 2>"$scratch/tool.log" \
    || { cat "$scratch/tool.log"; fail "velkaram classes"; }
grep "DLL_IFACE\|FACTORY: Failed" "$scratch/tool.log" && fail "a plugin did not load into the tool"
for name in "${names[@]}"; do
    grep -q ", from $name\$" "$scratch/classes.txt" || { cat "$scratch/classes.txt"; fail "the tool lists no class of $name"; }
done
echo "ok"
