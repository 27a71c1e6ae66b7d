#!/usr/bin/env bash
# Checks the manual page: mandoc and groff find nothing to say of it, even of its style, and
# rendered by either it quotes, on a line of its own, what the given program prints on a full disk.
# Usage: scripts/check-manual.sh PROGRAM
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
page="$root/man/grade-report.1"
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

program=${1:?usage: check-manual.sh PROGRAM}
need mandoc:mandoc man:man-db groff:groff-base

lint=$(mandoc -Tlint -W style "$page" 2>&1) || fail "mandoc: $lint"
[[ -z $lint ]] || fail "mandoc: $lint"
warnings=$(man --warnings -l "$page" 2>&1 >/dev/null) || fail "man: $warnings"
[[ -z $warnings ]] || fail "groff: $warnings"
say "mandoc -Tlint -W style and groff's warnings report nothing"

status=0
diagnostic=$("$program" 2>&1 >/dev/full) || status=$?
[[ $status -eq 1 && -n $diagnostic ]] || fail "on a full disk the program gave status $status and said '$diagnostic'"

# Both renderers overstrike bold and underlined letters on a terminal, and indent; the text is
# what counts.
plain() { sed 's/.\x08//g; s/^ *//'; }
for renderer in mandoc groff; do
    case $renderer in
        mandoc) rendered=$(mandoc -Tutf8 "$page" 2>/dev/null | plain) ;;
        groff) rendered=$(MANWIDTH=80 man --warnings -l "$page" 2>/dev/null | plain) ;;
    esac
    grep -qxF -- "$diagnostic" <<<"$rendered" || fail "rendered by $renderer, the page does not quote '$diagnostic'"
done
say "passed: rendered by mandoc and by groff, the page quotes '$diagnostic'"
