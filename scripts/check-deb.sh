#!/usr/bin/env bash
# Checks the Debian package with lintian, installs it as a user would, runs the installed program
# against the golden transcript, finds its manual page, then purges it and checks that none of its
# files remain. Checks the given package, or builds one first. Installs what it needs with apt-get
# (run it as root). Usage: scripts/check-deb.sh [PACKAGE]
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

need lintian:lintian man:man-db dpkg-shlibdeps:dpkg-dev

deb=$(package_to_check deb "$work/build.log" "${1:-}")
say "checking $(basename "$deb"), $(wc -c <"$deb") bytes"

say "lintian"
lintian --fail-on error,warning --display-info "$deb" || fail "lintian found errors or warnings"

say "installing it"
package=$(dpkg-deb -f "$deb" Package)
installed=$package
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null || fail "apt-get install"
/usr/bin/grade-report | cmp - "$golden" || fail "the installed program does not write the golden transcript"
page=$(man -w grade-report) || fail "man finds no manual page for grade-report"
[[ $page == /usr/share/man/man1/grade-report.1.gz ]] || fail "man finds $page, not the package's page"
say "the installed program writes the golden transcript; its manual page is $page"

say "purging it"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' >"$work/files"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >/dev/null || fail "apt-get purge"
installed=
while read -r file; do
    [[ ! -e $file ]] || fail "$file remains after the purge"
done <"$work/files"
[[ ! -e /usr/share/doc/$package ]] || fail "/usr/share/doc/$package remains after the purge"
say "passed: none of its $(wc -l <"$work/files") files remain"
