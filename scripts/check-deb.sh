#!/usr/bin/env bash
# Checks a Debian package as it lies: its documents, lintian with its informational and pedantic
# tags, hardening-check and the C library that it declares. It installs nothing: the fresh
# machines install, upgrade and purge the package.
# Usage: scripts/check-deb.sh PACKAGE
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

need lintian:lintian dpkg-shlibdeps:dpkg-dev hardening-check:devscripts readelf:binutils

deb=$(realpath -e -- "${1:?usage: $0 PACKAGE}") || fail "no package ${1:-}"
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
say "passed: it depends on libc6 (>= $floor); its program needs $needed"
