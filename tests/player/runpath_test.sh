#!/usr/bin/env bash
# No program or library of ours looks for libraries in the folder it is started from:
# in every ELF file of the build, and of the folder `make dist` installs, each element
# of RUNPATH (or RPATH) is an absolute folder or one relative to the file ($ORIGIN),
# never empty (which the loader reads as the current folder) nor relative.
set -u
build=$(realpath "$1")
fail() { echo "FAIL: $*"; exit 1; }

# check ROOT: prints each offending file with its search path; counts the files seen.
check() {
    local root="$1" bad=0 seen=0 f paths
    while IFS= read -r -d '' f; do
        [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' \n')" = "7f454c46" ] || continue
        seen=$((seen + 1))
        paths=$(readelf -d "$f" 2>/dev/null | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
        [ -z "$(readelf -d "$f" 2>/dev/null | grep -E '\((RUN)?PATH\)')" ] && continue
        if [ -z "$paths" ] || awk -F: '{ for (i = 1; i <= NF; i++) if ($i !~ /^\// && $i !~ /^\$ORIGIN(\/|$)/) bad = 1 }
                                       END { exit !bad }' <<<"$paths"; then
            echo "searches the current or a relative folder: ${f#$root/}: [$paths]"
            bad=$((bad + 1))
        fi
    done < <(find "$root" -type f \( -perm -u+x -o -name "*.so*" \) -print0)
    echo "$root: $seen ELF files"
    [ "$seen" -gt 0 ] || return 1
    return "$bad"
}

check "$build" || fail "the build tree"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/dist" >/dev/null || fail "cmake --install"
check "$scratch/dist" || fail "the installed folder"
echo "ok"
