#!/usr/bin/env bash
# The Debian packages as a user meets them: installed with apt into a pristine Debian 12
# made with debootstrap, then the tool's version and manual page, the installed sample
# demo rendered by the tool and played by the player, a plugin written by
# `velkaram new-plugin`, built against the installed kit, listed by the tool and drawn
# in a frame; finally the packages are purged and nothing of theirs may be left.
# Needs root (debootstrap, chroot, mounts) and Debian's mirror.
# Usage: test-deb.sh BUILD_DIR   (the folder `make deb` made the packages in)
# MIRROR overrides the mirror; the minbase download is kept as BUILD_DIR/debootstrap/
# bookworm-minbase.tgz, and every run unpacks a new system from it.
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
mirror=${MIRROR:-http://deb.debian.org/debian}
fail() { echo "test-deb: FAIL: $*" >&2; exit 1; }
step() { echo "test-deb: $*"; }

[ "$(id -u)" -eq 0 ] || exec sudo -E bash "$0" "$@"
debootstrap=$(command -v debootstrap || echo /usr/sbin/debootstrap)
[ -x "$debootstrap" ] || fail "debootstrap is not installed (apt-get install debootstrap)"
mapfile -t debs < <(find "$build" -maxdepth 1 -name 'velkaram*.deb' | sort)
[ ${#debs[@]} -eq 2 ] || fail "expected the two packages in $build, found: ${debs[*]:-none}"

cache="$build/debootstrap/bookworm-minbase.tgz"
if [ ! -s "$cache" ]; then
    step "downloading a minimal Debian 12 (once, into $cache)"
    mkdir -p "$(dirname "$cache")"
    work=$(mktemp -d)
    "$debootstrap" --variant=minbase --make-tarball="$cache.partial" bookworm "$work" "$mirror" >/dev/null
    mv "$cache.partial" "$cache"
    rm -rf "$work"
fi

root=$(mktemp -d /var/tmp/velkaram-test-deb.XXXXXX)
chmod 755 "$root"  # the chroot's /, which apt's own user must pass through
cleanup() {
    for m in dev/pts dev sys proc; do mountpoint -q "$root/$m" && umount -l "$root/$m"; done
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT
step "making a pristine Debian 12 in $root"
"$debootstrap" --variant=minbase --unpack-tarball="$cache" bookworm "$root" "$mirror" >"$root.log" 2>&1 \
    || { cat "$root.log"; fail "debootstrap"; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# A user's PATH on Debian, which holds /usr/games.
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/games \
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive SDL_AUDIODRIVER=dummy "$@"; }

# What is ours: every file and link the packages hold.
ours=$(for d in "${debs[@]}"; do dpkg-deb -c "$d"; done | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|')
[ -n "$ours" ] || fail "the packages hold no files"
grep -v '^/usr/' <<<"$ours" && fail "files outside /usr"
# No file names the folders it was built in.
source_dir=$(cd "$here/.." && pwd)
unpacked="$root.unpacked"
for d in "${debs[@]}"; do dpkg-deb -x "$d" "$unpacked"; done
named=$(grep -rlF -e "$source_dir" -e "$build" "$unpacked" || true)
rm -rf "$unpacked"
[ -z "$named" ] || fail "these files name the build: ${named//$unpacked/}"

step "installing ${debs[*]##*/} with apt"
mkdir -p "$root/tmp/debs"
cp "${debs[@]}" "$root/tmp/debs/"
in_root apt-get update -q >/dev/null
# The packages with what they depend on and recommend (Mesa, and for the kit CMake and
# a compiler); Xvfb to draw on, man-db for man.
inside=()
for d in "${debs[@]}"; do inside+=("/tmp/debs/${d##*/}"); done
in_root apt-get install -y -q "${inside[@]}" xvfb xauth man-db >"$root/tmp/apt.log" 2>&1 \
    || { tail -30 "$root/tmp/apt.log"; fail "apt-get install"; }
xrun=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

step "velkaram --version, man -w"
in_root velkaram --version | grep -qE '^velkaram [0-9]' || fail "velkaram --version"
in_root man -w velkaram | grep -q '/usr/share/man/man1/velkaram.1' || fail "man -w velkaram"
in_root man -w 6 halcyrne | grep -q '/usr/share/man/man6/halcyrne.6' || fail "man -w 6 halcyrne"
in_root bash -c '. /usr/share/bash-completion/completions/velkaram; COMP_WORDS=(velkaram new); COMP_CWORD=1; _velkaram;
                  echo "${COMPREPLY[*]}"' | grep -qx 'new-plugin' || fail "bash completion of a command"

step "the installed sample demo, rendered by the tool and played by the player"
mkdir -p "$root/tmp/t"
in_root bash -c "cd /tmp/t && ${xrun[*]@Q} velkaram render /usr/share/velkaram/demo/demo.dmo --out demo-frames --fps 10 --frames 3" \
    >"$root/tmp/render.log" 2>&1 || { cat "$root/tmp/render.log"; fail "velkaram render of the sample demo"; }
[ "$(ls "$root/tmp/t/demo-frames" | wc -l)" -eq 3 ] || fail "the sample demo's render wrote $(ls "$root/tmp/t/demo-frames")"
in_root bash -c "cd /usr/share/velkaram/demo && ${xrun[*]@Q} halcyrne --render /tmp/t/player-frames --fps 10 --frames 2" \
    >"$root/tmp/player.log" 2>&1 || { cat "$root/tmp/player.log"; fail "halcyrne in the sample demo's folder"; }
[ "$(ls "$root/tmp/t/player-frames" | wc -l)" -eq 2 ] || fail "the player wrote $(ls "$root/tmp/t/player-frames")"
# From a folder of its own, without --plugins: the plugins installed beside the tool.
in_root bash -c 'cd /tmp/t && velkaram classes' >"$root/tmp/classes.log" 2>&1 || fail "velkaram classes"
grep -qE '^plugins  /usr/lib/([a-z0-9_-]+/)?velkaram/plugins$' "$root/tmp/classes.log" || fail "classes: $(head -2 "$root/tmp/classes.log")"
grep -q 'Box effect' "$root/tmp/classes.log" && grep -q 'Picture' "$root/tmp/classes.log" \
    || fail "velkaram classes does not list the installed plugins' classes"

step "a plugin from velkaram new-plugin, built against the installed kit"
in_root bash -c 'cd /tmp/t && velkaram new-plugin Disc -o disc && cd disc && cmake -B build && cmake --build build' \
    >"$root/tmp/plugin.log" 2>&1 || { cat "$root/tmp/plugin.log"; fail "new-plugin and its build"; }
in_root bash -c 'cd /tmp/t/disc && velkaram classes --plugins build' >"$root/tmp/classes.log" 2>&1 \
    || { cat "$root/tmp/classes.log"; fail "velkaram classes --plugins build"; }
grep -q '^"Disc"  effect' "$root/tmp/classes.log" \
    || fail "velkaram classes does not list Disc: $(cat "$root/tmp/classes.log")"
in_root bash -c "cd /tmp/t/disc && velkaram build Disc.json -o disc.dmo --plugins build &&
                 ${xrun[*]@Q} velkaram render disc.dmo --out frames --fps 10 --frames 1 --plugins build" \
    >"$root/tmp/disc.log" 2>&1 || { cat "$root/tmp/disc.log"; fail "build and render of a description with Disc"; }
centre=$(python3 "$here/../tests/tools/png_pixel.py" "$root/tmp/t/disc/frames/frame_00000.png" centre)
[ "$centre" = "51 204 255" ] || fail "the frame's middle is $centre, not the disc's colour"

step "purging the packages"
in_root apt-get purge -y -q velkaram velkaram-dev >"$root/tmp/apt.log" 2>&1 || { tail -20 "$root/tmp/apt.log"; fail "apt-get purge"; }
left=""
while IFS= read -r f; do
    [ -e "$root$f" ] || [ -L "$root$f" ] && left+=" $f"
done <<<"$ours"
[ -z "$left" ] || fail "left behind:$left"
stray=$(cd "$root" && find usr \( -iname '*velkaram*' -o -iname '*halcyrne*' \) | head)
[ -z "$stray" ] || fail "left under /usr: $stray"
step "ok"
