#!/usr/bin/env bash
# Checks the Debian package: it holds the documents that packaging/documents names, compressed
# as dh_compress compresses them, and the changelog, and no other; lintian, with its informational
# and pedantic tags, reports nothing but the tags that the package overrides; hardening-check finds
# in its program every protection that this release's default dpkg-buildflags give. Then installs
# it with the README's line over a package whose version named a commit after 1.0.0, runs the
# installed program against the golden transcript, finds its manual page, purges it and checks
# that none of its files remain. Checks the given package, or builds one first. Needs root.
# Usage: scripts/check-deb.sh [PACKAGE]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
golden="$root/tests/data/transcript.golden"
work=$(mktemp -d)
installed=
# A failed check leaves the machine without the package, as it found it.
cleanup() {
    if [[ -n $installed ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$installed" >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

[[ $(id -u) -eq 0 ]] || fail "only root can install the package, which this check does"
# A version that a package made from a commit after 1.0.0 had.
commit_version=1.0.0+git20261231.235959.52f87aa
need lintian:lintian man:man-db dpkg-shlibdeps:dpkg-dev hardening-check:devscripts readelf:binutils

deb=$(package_to_check deb "$work/build.log" "${1:-}")
say "checking $(basename "$deb"), $(wc -c <"$deb") bytes"

# The documents that ship (packaging/documents), Debian's copyright file in the place of LICENSE,
# and the changelog, compressed as dh_compress compresses them: each over 4 KiB but the copyright
# file.
say "its documents"
docs=/usr/share/doc/$(dpkg-deb -f "$deb" Package)
{
    echo "$docs/copyright" && echo "$docs/changelog.gz"
    shipped_documents | while read -r document; do
        [[ $document != LICENSE ]] || continue
        name=$(basename "$document")
        if [[ $(wc -c <"$root/$document") -gt 4096 ]]; then name+=.gz; fi
        echo "$docs/$name"
    done
} >"$work/documents"
package_files "$deb" | grep "^$docs/" | sort >"$work/held"
lacks=$(sort "$work/documents" | comm -23 - "$work/held" | tr '\n' ' ')
extra=$(sort "$work/documents" | comm -13 - "$work/held" | tr '\n' ' ')
[[ -z $lacks ]] || fail "the package lacks ${lacks}which packaging/documents ships"
[[ -z $extra ]] || fail "the package holds ${extra}which packaging/documents does not ship"
say "$(tr '\n' ' ' <"$work/held")as packaging/documents has it"

say "lintian -I --pedantic"
status=0
tags=$(lintian -I --pedantic --fail-on error,warning,info,pedantic "$deb" 2>&1) || status=$?
# As root, it warns that it should not be run as root.
tags=$(grep -v 'running with root privileges is not recommended' <<<"$tags" || true)
[[ $status -eq 0 && -z $tags ]] || fail "lintian, status $status, reported:"$'\n'"$tags"

# hardening-check looks for each protection; where this release's defaults leave one out, so does
# the package. Its control-flow checks look for a mark on the whole program, x86's IBT and SHSTK
# and (Debian 13's) AArch64's BTI and PAC, which the linker sets only where every object has it:
# Debian's C library start files do not carry x86's, even on a release whose defaults give
# -fcf-protection (a plain C program built so lacks it too), and an x86 program cannot carry
# AArch64's. Neither is asked for. Stack clash protection shows as "unknown" where no function
# has a frame large enough to need it, which does not fail the check.
say "hardening-check"
usage=$(hardening-check --help 2>&1 || true)
knows() { [[ $usage == *"$1"* ]]; }
declare -A option_of=([bindnow]=--nobindnow [pie]=--nopie [fortify]=--nofortify
    [relro]=--norelro [stackprotector]=--nostackprotector)
options=(--nocfprotection)
if knows --nobranchprotection; then options+=(--nobranchprotection); fi
while read -r feature; do
    option=${option_of[$feature]:-}
    if [[ -n $option ]] && knows "$option"; then options+=("$option"); fi
done < <(dpkg-buildflags --query-features hardening |
    awk '/^Feature:/ { feature = $2 } /^Enabled: no/ { print feature }')
dpkg-deb -x "$deb" "$work/unpacked"
hardening-check "${options[@]}" "$work/unpacked/usr/bin/grade-report" ||
    fail "hardening-check ${options[*]}: a protection that this release's defaults give is missing"

# dpkg-shlibdeps misses a need without a symbol, as packed relocations are: see "Link options" in
# docs/maintaining.md.
say "the C library that the package declares against what its program needs"
needed=$(readelf -V "$work/unpacked/usr/bin/grade-report" | awk '
    $2 == "Name:" && $3 ~ /^GLIBC_2\./ { print substr($3, 7) }
    $2 == "Name:" && $3 == "GLIBC_ABI_DT_RELR" { print "2.36" }' | sort -V | tail -n 1)
[[ -n $needed ]] || fail "readelf finds no version of the C library that the program needs"
depends=$(dpkg-deb -f "$deb" Depends)
floor=$(sed -n 's/.*libc6 (>= \([^)]*\)).*/\1/p' <<<"$depends")
if [[ -z $floor ]] || ! dpkg --compare-versions "$floor" ge "$needed"; then
    fail "the package depends on '$depends', but its program needs libc6 $needed or later"
fi
say "it depends on libc6 (>= $floor); its program needs $needed"

# Over a package of the kind made before the Debian package took the release's version, which
# named the commit after the release's own, as the README installs it, without a question asked.
say "installing it with the README's line, over grade-report $commit_version"
package=$(dpkg-deb -f "$deb" Package)
installed=$package
mkdir -p "$work/old/DEBIAN" "$work/old/usr/bin" "$work/tree/dist"
printf '#!/bin/sh\necho "grade-report %s"\n' "$commit_version" >"$work/old/usr/bin/grade-report"
chmod 755 "$work/old/usr/bin/grade-report"
printf '%s\n' "Package: $package" "Version: $commit_version" \
    "Architecture: $(dpkg-deb -f "$deb" Architecture)" "Maintainer: $(dpkg-deb -f "$deb" Maintainer)" \
    "Description: grade report, as a commit after 1.0.0 made it" >"$work/old/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/old" "$work/old.deb" >/dev/null
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$work/old.deb" >/dev/null ||
    fail "apt-get install $work/old.deb"
cp "$deb" "$work/tree/dist/"
install_line=$(readme_command "$root/README.md" "The Debian package" 3)
(cd "$work/tree" && bash -c "$install_line") </dev/null >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "the README's line did not install it over $commit_version"; }
version=$(dpkg-query -W -f='${Version}' "$package")
[[ $version == "$(dpkg-deb -f "$deb" Version)" ]] ||
    fail "after the README's line, $package $version is installed"
/usr/bin/grade-report | cmp - "$golden" || fail "the installed program does not write the golden transcript"
page=$(man -w grade-report) || fail "man finds no manual page for grade-report"
[[ $page == /usr/share/man/man1/grade-report.1.gz ]] || fail "man finds $page, not the package's page"
say "it replaced $commit_version with $version; the installed program writes the golden" \
    "transcript; its manual page is $page"

say "purging it"
package_files "$deb" >"$work/files"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >/dev/null || fail "apt-get purge"
installed=
while read -r file; do
    [[ ! -e $file ]] || fail "$file remains after the purge"
done <"$work/files"
[[ ! -e /usr/share/doc/$package ]] || fail "/usr/share/doc/$package remains after the purge"
say "passed: none of its $(wc -l <"$work/files") files remain"
