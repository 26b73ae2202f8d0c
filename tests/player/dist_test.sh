#!/usr/bin/env bash
# The folder `make dist` lays out runs from wherever it is: installed from the build,
# moved elsewhere, its player renders a demo there and its tool inspects it, the tool
# on the core libraries beside it, the player on the core it carries (one copy of
# each, the plugins binding to it), with no trace of the build folders in what they load.
# The player with a demo appended plays alone, copied to an empty folder with only
# its music beside it.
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
         plugins/example.so plugins/picture.so plugins/shader.so; do
    [ -f "$dist/$f" ] || fail "$f is not in the folder"
    if readelf -d "$dist/$f" | grep -E "R(UN)?PATH" | grep -qF "$build"; then
        fail "$f still names the build folder: $(readelf -d "$dist/$f" | grep -E 'R(UN)?PATH')"
    fi
done
# Every core library of the tool resolves to the copy in the folder; the player needs
# none of them.
libs=$(ldd "$dist/velkaram" | grep libvk_) || fail "ldd velkaram"
[ "$(grep -c . <<<"$libs")" -eq 5 ] || fail "velkaram does not load the five core libraries: $libs"
grep -v -- "=> $dist/lib/" <<<"$libs" && fail "velkaram loads a core library from elsewhere"
ldd "$dist/halcyrne" | grep libvk_ && fail "the player names a core library"
# The plugins name none either: they bind to the core of the program that loads them,
# and the player needs no library in memory or in /proc to answer for a core name.
for f in plugins/example.so plugins/picture.so plugins/shader.so; do
    readelf -d "$dist/$f" | grep -E 'NEEDED.*\[libvk_' && fail "$f names a core library"
done
nm -D --undefined-only "$dist/halcyrne" | grep -w memfd_create && fail "the player loads libraries from memory"
# (A sanitizer build may name the sanitizer runtime's folder, nothing of ours.)
readelf -d "$dist/halcyrne" | grep -E "R(UN)?PATH" | grep -E "ORIGIN|$build" && fail "the player looks for libraries of ours"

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
grep -q "calling init: .*shader.so" "$log" || fail "the shader plugin was not loaded"
# The plugins bind to the player's own core: no core library is loaded from a file.
grep "calling init: .*libvk_" "$log" && fail "a core library was loaded beside the player's own core"
# The demo in one file: document, plugin list and plugin packed into an archive that is
# appended to the moved player, which then plays from an empty folder elsewhere.
printf '# the plugins the demo uses\nexample.so\npicture.so\nshader.so\n' >"$scratch/plugins.lst"
"$dist/velkaram" archive pack "$scratch/demo.316" "$dist/demo.dmo" "$scratch/plugins.lst" "$dist/plugins/example.so" \
    "$dist/plugins/picture.so" "$dist/plugins/shader.so" >/dev/null || fail "cannot pack the demo"
"$dist/velkaram" archive append "$dist/halcyrne" "$scratch/demo.316" -o "$dist/halcyrne-demo" >/dev/null \
    || fail "cannot append the archive to the player"
mkdir "$scratch/empty" "$scratch/tmp" && cd "$scratch/empty" || fail "cd"
TMPDIR="$scratch/tmp" "$dist/halcyrne-demo" --render frames --fps 10 --frames 3 >"$log" 2>&1 \
    || { cat "$log"; fail "the player with its demo appended cannot render"; }
[ "$(ls frames | wc -l)" -eq 3 ] || fail "the appended player wrote $(ls frames | wc -l) frames, not 3"
[ "$(ls "$scratch/empty")" = "frames" ] || fail "the appended player left files behind: $(ls "$scratch/empty")"
# The staging folder stays for the next run, without the libraries it held.
[ -d "$scratch/tmp/kosm316" ] || fail "the staging folder was removed"
[ -z "$(ls -A "$scratch/tmp/kosm316")" ] || fail "staged files were left behind: $(ls -A "$scratch/tmp/kosm316")"

# The one program alone: copied to an empty folder with nothing beside it but the music,
# started from there and from elsewhere, with no library of ours anywhere it could find.
mkdir "$scratch/alone" "$scratch/elsewhere" || fail "mkdir"
music="$(dirname "$(realpath "$0")")/../../demo/music/halcyrne.ogg"
cp "$dist/halcyrne-demo" "$music" "$scratch/alone/" || fail "cp"
rm -rf "$dist"
for where in alone elsewhere; do
    cd "$scratch/$where" || fail "cd"
    LD_DEBUG=files TMPDIR="$scratch/tmp" "$scratch/alone/halcyrne-demo" --render frames --fps 10 --frames 2 >"$log" 2>&1 \
        || { cat "$log"; fail "the program alone cannot render (from $where)"; }
    [ "$(ls frames | wc -l)" -eq 2 ] || fail "the program alone wrote $(ls frames | wc -l) frames, not 2"
    grep -q "calling init: .*example.so" "$log" || fail "the program alone did not load its plugin"
    grep "calling init: .*libvk_" "$log" && fail "the program alone loaded a core library from a file"
    rm -rf frames
done
[ "$(ls "$scratch/alone" | tr '\n' ' ')" = "halcyrne-demo halcyrne.ogg " ] || fail "left behind: $(ls "$scratch/alone")"
echo "ok"
