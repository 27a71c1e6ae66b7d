#!/usr/bin/env bash
# Builds the Debian package and the Windows zip twice, from two clones at paths of different
# lengths and at different times, and checks that the packages, and the programs in them, are
# bit-identical. Needs what their builds need: see docs/maintaining.md.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

need git:git cmake:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev i686-w64-mingw32-g++:g++-mingw-w64-i686

build_packages() { # clone
    git clone -q "$root" "$1"
    local deb zip
    deb=$(make_package "$1" deb "$1.deb.log")
    zip=$(make_package "$1" win32 "$1.win32.log")
    mkdir "$1.unpacked"
    dpkg-deb -x "$deb" "$1.unpacked/deb"
    (cd "$1.unpacked" && cmake -E tar xf "$zip")
}

say "building in two clones"
build_packages "$work/a"
sleep 2
build_packages "$work/clone-at-a-longer-path"

for built in "$work"/a/dist/*.deb "$work"/a/dist/*.zip; do
    name=$(basename "$built")
    cmp "$built" "$work/clone-at-a-longer-path/dist/$name" || fail "$name differs between the builds"
    say "$(sha256sum "$built" | cut -d' ' -f1)  $name, the same in both"
done
diff -r "$work/a.unpacked" "$work/clone-at-a-longer-path.unpacked" ||
    fail "the packages' contents differ"
say "passed: both packages and everything in them are bit-identical"
