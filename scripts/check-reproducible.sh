#!/usr/bin/env bash
# Builds the Debian package and the Windows zip twice, from two clones at paths of different
# lengths and at different times, and checks that the packages, and the programs in them, are
# bit-identical. Needs what their builds need: see the README's Packages section.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$root/scripts/messages.sh"

build_packages() { # clone
    git clone -q "$root" "$1"
    for preset in deb win32; do
        (cd "$1" && cmake --workflow --preset "$preset" >"$1.$preset.log" 2>&1) || {
            cat "$1.$preset.log" >&2
            fail "the $preset package did not build in $1"
        }
    done
    mkdir "$1.unpacked"
    dpkg-deb -x "$1"/dist/*.deb "$1.unpacked/deb"
    (cd "$1.unpacked" && cmake -E tar xf "$1"/dist/*.zip)
}

say "building in two clones"
build_packages "$work/a"
sleep 2
build_packages "$work/clone-at-a-longer-path"

for built in "$work"/a/dist/*; do
    name=$(basename "$built")
    cmp "$built" "$work/clone-at-a-longer-path/dist/$name" || fail "$name differs between the builds"
    say "$(sha256sum "$built" | cut -d' ' -f1)  $name, the same in both"
done
diff -r "$work/a.unpacked" "$work/clone-at-a-longer-path.unpacked" ||
    fail "the packages' contents differ"
say "passed: both packages and everything in them are bit-identical"
