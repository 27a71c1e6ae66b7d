#!/usr/bin/env bash
# Checks the manual page: mandoc finds nothing to say of it, even of its style, and neither does
# groff as man runs it in the C locale, where it cannot draw Korean, or in a UTF-8 locale. In the
# C locale each word of every Korean prompt in the dialogue's table still shows as a word; in the
# UTF-8 locale the prompts show as the Korean itself. Rendered by mandoc, and by groff in either
# locale, the page quotes, on a line of its own, what the given program prints on a full disk.
# Usage: scripts/check-manual.sh PROGRAM
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
page="$root/man/grade-report.1"
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

program=${1:?usage: check-manual.sh PROGRAM}
need mandoc:mandoc man:man-db groff:groff-base

# man takes its output device from the locale, which LC_ALL or LC_CTYPE would set over LANG. Where
# a locale is missing, man falls back to C without a word, so the UTF-8 one must be there.
utf8=C.UTF-8
grep -qixE 'c\.utf-?8' < <(locale -a) || fail "this machine has no $utf8 locale"
man_in() { env -u LC_ALL -u LC_CTYPE LANG="$1" MANWIDTH=80 man --warnings -l "$page"; }

lint=$(mandoc -Tlint -W style "$page" 2>&1) || fail "mandoc: $lint"
[[ -z $lint ]] || fail "mandoc: $lint"
for locale in C "$utf8"; do
    warnings=$(man_in "$locale" 2>&1 >/dev/null) || fail "man in LANG=$locale: $warnings"
    [[ -z $warnings ]] || fail "groff in LANG=$locale: $warnings"
done
say "mandoc -Tlint -W style, and groff's warnings in LANG=C and LANG=$utf8, report nothing"

# Both renderers overstrike bold and underlined letters on a terminal, and indent; the text is
# what counts.
plain() { sed 's/.\x08//g; s/^ *//'; }

# The dialogue's table rows whose prompt is Korean, as the page writes them: item@prompt@values.
rows=$(awk '/^\.TS/ { table = 1; next } /^\.TE/ { table = 0 } table && /@.*\\\[u/' "$page")
[[ $(wc -l <<<"$rows") -eq 5 ]] ||
    fail "the page's table of prompts has not five Korean rows: $rows"
for locale in C "$utf8"; do
    rendered=$(man_in "$locale" 2>/dev/null | plain)
    while IFS=@ read -r item prompt values; do
        # The prompt's cell: what stands between the item and its values, on the row of both.
        cell=
        while IFS= read -r line; do
            if [[ $line == "$item  "*"  $values" ]]; then
                cell=${line#"$item"}
                cell=${cell%"$values"}
                break
            fi
        done <<<"$rendered"
        read -ra shown <<<"$cell"
        read -ra written <<<"$prompt"
        if [[ $locale == C ]]; then
            ((${#shown[@]} == ${#written[@]})) ||
                fail "in LANG=C the $item prompt, '$prompt', shows as '${shown[*]}'"
        else
            escaped=${prompt//'\[u'/'\u'}
            korean=$(env LC_ALL="$utf8" printf '%b' "${escaped//]/}")
            [[ ${shown[*]} == "$korean" ]] ||
                fail "in LANG=$utf8 the $item prompt shows as '${shown[*]}', not '$korean'"
        fi
    done <<<"$rows"
done
say "in LANG=C each word of the Korean prompts shows as a word; in LANG=$utf8 they show in Korean"

status=0
diagnostic=$("$program" 2>&1 >/dev/full) || status=$?
[[ $status -eq 1 && -n $diagnostic ]] || fail "on a full disk the program gave status $status and said '$diagnostic'"

for renderer in mandoc "groff in LANG=C" "groff in LANG=$utf8"; do
    case $renderer in
        mandoc) rendered=$(mandoc -Tutf8 "$page" 2>/dev/null | plain) ;;
        "groff in LANG=C") rendered=$(man_in C 2>/dev/null | plain) ;;
        *) rendered=$(man_in "$utf8" 2>/dev/null | plain) ;;
    esac
    grep -qxF -- "$diagnostic" <<<"$rendered" || fail "rendered by $renderer, the page does not quote '$diagnostic'"
done
say "passed: rendered by mandoc and by groff in both locales, the page quotes '$diagnostic'"
