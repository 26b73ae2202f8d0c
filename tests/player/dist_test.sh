#!/usr/bin/env bash
# The folder `make dist` lays out runs from wherever it is: installed from the build,
# moved elsewhere, its player renders a demo there and its tool inspects it, each on
# the core libraries beside it (one copy of each, the plugin included) and with no
# trace of the build folders in what they load.
set -u
build=$(realpath "$1")
make_demo=$(realpath "$2")   # writes the sample demo's document: make_demo OUT.dmo PLUGIN_DIR
plugin_dir=$(realpath "$3")  # a folder with the sample demo's plugins
fail() { echo "FAIL: $*"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/installed" >/dev/null || fail "cmake --install"
mv "$scratch/installed" "$scratch/moved"
dist="$scratch/moved"
for f in halcyrne velkaram lib/libvk_support.so lib/libvk_platform_core.so lib/libvk_platform.so lib/libvk_demosystem.so lib/libvk_model.so \
         plugins/example.so plugins/picture.so; do
    [ -f "$dist/$f" ] || fail "$f is not in the folder"
    if readelf -d "$dist/$f" | grep -E "R(UN)?PATH" | grep -qF "$build"; then
        fail "$f still names the build folder: $(readelf -d "$dist/$f" | grep -E 'R(UN)?PATH')"
    fi
done
# Every core library resolves to the copy in the folder.
for program in halcyrne velkaram; do
    libs=$(ldd "$dist/$program" | grep libvk_) || fail "ldd $program"
    [ "$(grep -c . <<<"$libs")" -eq 5 ] || fail "$program does not load the five core libraries: $libs"
    grep -v -- "=> $dist/lib/" <<<"$libs" && fail "$program loads a core library from elsewhere"
done

"$dist/velkaram" --version | grep -qE "^velkaram [0-9]" || fail "the moved tool does not start"
"$make_demo" "$dist/demo.dmo" "$plugin_dir" >/dev/null || fail "cannot write the sample document"
"$dist/velkaram" inspect "$dist/demo.dmo" --plugins "$dist/plugins" >/dev/null || fail "the moved tool cannot inspect the demo"

# The player finds demo.dmo and plugins/ in the current directory.
cd "$dist" || fail "cd"
log="$scratch/render.log"
LD_DEBUG=files ./halcyrne --render frames --fps 10 --frames 3 >"$log" 2>&1 || { cat "$log"; fail "the moved player cannot render"; }
[ "$(ls frames | wc -l)" -eq 3 ] || fail "the moved player wrote $(ls frames | wc -l) frames, not 3"
grep -q "calling init: .*example.so" "$log" || fail "the example plugin was not loaded"
grep -q "calling init: .*picture.so" "$log" || fail "the picture plugin was not loaded"
for lib in support platform_core platform demosystem model; do
    inits=$(grep "calling init: .*/libvk_$lib.so" "$log")
    [ "$(grep -c . <<<"$inits")" -eq 1 ] || fail "libvk_$lib.so is not loaded exactly once: $inits"
    grep -qF "calling init: $dist/lib/libvk_$lib.so" <<<"$inits" || fail "libvk_$lib.so comes from elsewhere: $inits"
done
# The demo in one file: document, plugin list and plugin packed into an archive that is
# appended to the moved player, which then plays from an empty folder elsewhere.
printf '# the plugins the demo uses\nexample.so\npicture.so\n' >"$scratch/plugins.lst"
"$dist/velkaram" archive pack "$scratch/demo.316" "$dist/demo.dmo" "$scratch/plugins.lst" "$dist/plugins/example.so" \
    "$dist/plugins/picture.so" >/dev/null || fail "cannot pack the demo"
"$dist/velkaram" archive append "$dist/halcyrne" "$scratch/demo.316" -o "$dist/halcyrne-demo" >/dev/null \
    || fail "cannot append the archive to the player"
mkdir "$scratch/empty" "$scratch/tmp" && cd "$scratch/empty" || fail "cd"
TMPDIR="$scratch/tmp" "$dist/halcyrne-demo" --render frames --fps 10 --frames 3 >"$log" 2>&1 \
    || { cat "$log"; fail "the player with its demo appended cannot render"; }
[ "$(ls frames | wc -l)" -eq 3 ] || fail "the appended player wrote $(ls frames | wc -l) frames, not 3"
[ "$(ls "$scratch/empty")" = "frames" ] || fail "the appended player left files behind: $(ls "$scratch/empty")"
echo "ok"
