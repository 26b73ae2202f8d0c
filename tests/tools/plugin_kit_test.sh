#!/usr/bin/env bash
# The plugin kit as a plugin author meets it: the build installed to a scratch prefix
# (as `cmake --install` or the -dev package lays it out), a project written by
# `velkaram new-plugin`, built against that prefix alone with CMake and with
# pkg-config, its class listed by the installed tool and drawn in a rendered frame.
# Usage: plugin_kit_test.sh BUILD_DIR CMAKE_GENERATOR
set -u
build=$(realpath "$1")
generator=$2
fail() { echo "FAIL: $*"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
tool="$prefix/velkaram"
[ -x "$tool" ] || tool="$prefix/bin/velkaram"
[ -x "$tool" ] || fail "no installed velkaram"

# Every kit header compiles by itself with the kit's include folder and nothing of the
# source tree: the kit holds the whole closure of what it offers.
kit="$prefix/include/velkaram"
[ -f "$kit/demosystem/PluginEntry.h" ] || fail "the kit's headers are not installed"
count=0
while IFS= read -r header; do
    rel=${header#"$kit"/}
    printf '#include "%s"\n#include "%s"\n' "$rel" "$rel" >"$scratch/one.cpp"
    c++ -std=c++20 -fsyntax-only -I"$kit" "$scratch/one.cpp" 2>"$scratch/cc.log" \
        || { cat "$scratch/cc.log"; fail "$rel does not compile with the kit alone"; }
    count=$((count + 1))
done < <(find "$kit" -name '*.h' | sort)
[ "$count" -gt 20 ] || fail "only $count kit headers"

# A new project; a folder that is not empty is refused and left as it was.
cd "$scratch" || fail "cd"
"$tool" new-plugin Disc -o proj >"$scratch/new.log" 2>&1 || { cat "$scratch/new.log"; fail "new-plugin"; }
for f in CMakeLists.txt README.md DiscEffect.h DiscEffect.cpp DiscPlugin.cpp Disc.json; do
    [ -s "proj/$f" ] || fail "new-plugin did not write $f"
done
ls -A proj | grep -q partial && fail "new-plugin left a temporary file"
mkdir taken && echo mine >taken/notes.txt
"$tool" new-plugin Disc -o taken >/dev/null 2>"$scratch/err.log"
[ $? -eq 1 ] || fail "new-plugin wrote into a folder that is not empty"
grep -q "not empty" "$scratch/err.log" || fail "new-plugin does not say why: $(cat "$scratch/err.log")"
[ "$(ls -A taken)" = "notes.txt" ] || fail "new-plugin changed the folder it refused: $(ls -A taken)"
"$tool" new-plugin "9lives" -o other >/dev/null 2>&1
[ $? -eq 2 ] || fail "new-plugin took a NAME that is no identifier"
[ -e other ] && fail "new-plugin made a folder for a refused NAME"
# Two projects get two class identifiers.
"$tool" new-plugin Disc -o proj2 >/dev/null 2>&1 || fail "new-plugin into a new folder"
[ "$(grep kIdent proj/DiscEffect.h)" != "$(grep kIdent proj2/DiscEffect.h)" ] || fail "two projects share a class identifier"

# Built as its README says, against the scratch prefix only.
cmake -S proj -B proj/build -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/cfg.log" 2>&1 \
    || { cat "$scratch/cfg.log"; fail "the project does not configure against the kit"; }
cmake --build proj/build >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; fail "the project does not build"; }
[ -f proj/build/Disc.so ] || fail "no Disc.so"
# Only the four entry points are exported.
exported=$(nm -D --defined-only proj/build/Disc.so | awk '$2 ~ /[TDBRVW]/ {print $3}' | c++filt | sort | tr '\n' ' ')
for entry in get_api_version get_classdesc get_classdesc_count get_dll_name; do
    grep -q "$entry" <<<"$exported" || fail "Disc.so does not export $entry: $exported"
done
[ "$(wc -w <<<"$exported")" -eq 4 ] || fail "Disc.so exports more than its entry points: $exported"
readelf -d proj/build/Disc.so | grep -E 'NEEDED.*\[libvk_' && fail "Disc.so names a core library"

# The configure-time checks: another plugin API, another kit version.
cp -r proj wrong && rm -rf wrong/build
sed -i 's/velkaram_require_plugin_api([0-9]*)/velkaram_require_plugin_api(999)/' wrong/CMakeLists.txt
cmake -S wrong -B wrong/build -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/wrong.log" 2>&1 \
    && fail "a project for another plugin API configures"
grep -q "plugin API version 999" "$scratch/wrong.log" || fail "the API check says: $(cat "$scratch/wrong.log")"
cp proj/CMakeLists.txt wrong/ && rm -rf wrong/build
sed -i 's/find_package(Velkaram [0-9.]* /find_package(Velkaram 99.0 /' wrong/CMakeLists.txt
cmake -S wrong -B wrong/build -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/wrong.log" 2>&1 \
    && fail "a project for kit 99.0 configures against this one"

# The same sources with pkg-config.
export PKG_CONFIG_PATH="$prefix/share/pkgconfig"
api=$(grep -o 'kPluginApiVersion = [0-9]*' "$kit/demosystem/PluginEntry.h" | grep -o '[0-9]*$')
[ "$(pkg-config --variable=plugin_api_version velkaram-plugin)" = "$api" ] || fail "pkg-config's API version"
mkdir pc
# shellcheck disable=SC2046
c++ -shared $(pkg-config --variable=plugin_cflags velkaram-plugin) -o pc/Disc.so proj/DiscEffect.cpp proj/DiscPlugin.cpp \
    $(pkg-config --cflags --libs velkaram-plugin) 2>"$scratch/pc.log" \
    || { cat "$scratch/pc.log"; fail "the project does not build with pkg-config's flags"; }
# (The linker's own markers of the data's end aside.)
[ "$(nm -D --defined-only pc/Disc.so | awk '$2 ~ /[TDBRVW]/ && $3 !~ /^(__bss_start|_edata|_end)$/' | wc -l)" -eq 4 ] \
    || fail "the pkg-config build exports more than its entry points: $(nm -D --defined-only pc/Disc.so)"

# The installed tool: the class from the project's build folder, and without --plugins,
# from an empty folder, the plugins installed beside it.
"$tool" classes Disc --plugins proj/build >"$scratch/classes.log" 2>&1 || { cat "$scratch/classes.log"; fail "classes Disc"; }
grep -q "Radius" "$scratch/classes.log" || fail "classes Disc shows no Radius: $(cat "$scratch/classes.log")"
"$tool" classes Disc --plugins pc >/dev/null 2>&1 || fail "the pkg-config build has no class Disc"
mkdir empty && cd empty || fail "cd"
"$tool" classes "Box effect" >"$scratch/installed.log" 2>&1 || { cat "$scratch/installed.log"; fail "the installed tool does not find the installed plugins"; }
grep -q "^plugins  $prefix/" "$scratch/installed.log" || fail "the plugin folder is not the installed one: $(head -3 "$scratch/installed.log")"
cd .. || fail "cd"

# Its description builds, and a frame shows the disc in the middle in its colour.
"$tool" build proj/Disc.json -o disc.dmo --plugins proj/build >"$scratch/b.log" 2>&1 || { cat "$scratch/b.log"; fail "build Disc.json"; }
"$tool" render disc.dmo --out frames --fps 10 --frames 1 --plugins proj/build >"$scratch/r.log" 2>&1 \
    || { cat "$scratch/r.log"; fail "render"; }
centre=$(python3 "$(dirname "$(realpath "$0")")/png_pixel.py" frames/frame_00000.png centre) || fail "cannot read the frame"
corner=$(python3 "$(dirname "$(realpath "$0")")/png_pixel.py" frames/frame_00000.png corner) || fail "cannot read the frame"
[ "$centre" = "51 204 255" ] || fail "the middle of the frame is $centre, not the disc's colour"
[ "$corner" = "0 0 0" ] || fail "the corner of the frame is $corner, not the background"
echo ok
