#!/usr/bin/env bash
# Checks the manual page: no warning from mandoc or groff; the same text to every reader, in the C
# locale and in UTF-8, read directly and through man-db's cache in either order; and the
# diagnostic that the given program prints on a full disk quoted on a line of its own.
# Usage: scripts/check-manual.sh PROGRAM
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
page="$root/man/grade-report.1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

program=${1:?usage: check-manual.sh PROGRAM}
need mandoc:mandoc man:man-db groff:groff-base iconv:libc-bin

# man takes its output device from the locale, which LC_ALL or LC_CTYPE would set over LANG. Where
# a locale is missing, man falls back to C without a word, so the UTF-8 one must be there.
utf8=C.UTF-8
grep -qixE 'c\.utf-?8' < <(locale -a) || fail "this machine has no $utf8 locale"

# The page installed in a manual hierarchy of its own, whose formatted pages man-db keeps in a
# cache of its own, as it keeps those of /usr/share/man in /var/cache/man. man-db writes a cached
# page only where the width is the usual 80 columns.
mandir="$work/share/man"
cache="$work/cache"
install -D -m 644 "$page" "$mandir/man1/grade-report.1"
printf 'MANDATORY_MANPATH %s\nMANDB_MAP %s %s\n' "$mandir" "$mandir" "$cache" >"$work/manpath.config"
in_locale() { env -u LC_ALL -u LC_CTYPE -u LC_MESSAGES LANG="$1" MANWIDTH=80 "${@:2}"; }
man_l() { in_locale "$1" man --warnings -l "$page"; }
man_cached() { in_locale "$1" env MANPATH="$mandir" man --warnings -C "$work/manpath.config" grade-report; }
clear_cache() {
    rm -rf "$cache"
    mkdir -p "$cache/cat1"
    # man-db writes the cache as the user man where it can change to that user.
    if id man >/dev/null 2>&1 && [[ $(id -u) -eq 0 ]]; then chown -R man "$cache"; fi
}

lint=$(mandoc -Tlint -W style "$page" 2>&1) || fail "mandoc: $lint"
[[ -z $lint ]] || fail "mandoc: $lint"

# Both renderers overstrike bold and underlined letters on a terminal; the text is what counts.
# A UTF-8 rendering's typographic hyphens, dashes and quotes read as their ASCII forms.
plain() { sed 's/.\x08//g'; }
as_ascii() { iconv -f UTF-8 -t ASCII//TRANSLIT; }

# Renders the page one way (a command and its locale), fails on any warning, and keeps the text.
# Usage: read_page NAME HOW LOCALE
read_page() {
    local status=0
    "$2" "$3" >"$work/$1.raw" 2>"$work/$1.err" || status=$?
    [[ $status -eq 0 && ! -s $work/$1.err ]] ||
        fail "man, read $1, gave status $status and warned: $(cat "$work/$1.err")"
    plain <"$work/$1.raw" >"$work/$1"
}

read_page "with -l in LANG=C" man_l C
reference="$work/with -l in LANG=C"
# The page holds no question mark of its own, so one in a rendering stands for a character that
# could not be shown.
! grep -n '?' "$reference" || fail "in LANG=C the page shows '?' in place of a character"

# The dialogue's table, as the page writes it: item@prompt@values, one row for each of the five.
# Its first table; the first line with three cells is the heading.
rows=$(awk '/^\.TS/ { table = 1; next } /^\.TE/ { exit }
    table && split($0, cells, "@") == 3 && ++rows > 1' "$page")
[[ $(wc -l <<<"$rows") -eq 5 ]] || fail "the page's table of prompts has not five rows: $rows"
while IFS=@ read -r item prompt values; do
    sed 's/^ *//; s/   */  /g' "$reference" | grep -qxF -- "$item  $prompt  $values" ||
        fail "in LANG=C the $item prompt, '$prompt', does not show on its row"
done <<<"$rows"
say "mandoc and groff report nothing; in LANG=C each prompt shows in Latin letters, and no '?'"

read_page "with -l in LANG=$utf8" man_l "$utf8"
readings=("with -l in LANG=$utf8")
for order in "$utf8 C" "C $utf8"; do
    clear_cache
    for locale in $order; do
        name="through the cache in LANG=$locale, after LANG=${order%% *}"
        [[ $locale != "${order%% *}" ]] || name="through the cache in LANG=$locale, first"
        read_page "$name" man_cached "$locale"
        readings+=("$name")
    done
    [[ -n $(find "$cache" -type f) ]] || fail "man-db kept no formatted page in its cache"
done
for name in "${readings[@]}"; do
    cmp -s <(as_ascii <"$work/$name") "$reference" || {
        diff <(as_ascii <"$work/$name") "$reference" >&2 || true
        fail "read $name, the page shows other text than with -l in LANG=C (the difference is above)"
    }
done
say "the page reads the same with -l in LANG=$utf8 and through man-db's cache in either order"

status=0
diagnostic=$("$program" 2>&1 >/dev/full) || status=$?
[[ $status -eq 1 && -n $diagnostic ]] || fail "on a full disk the program gave status $status and said '$diagnostic'"

mandoc -Tutf8 "$page" 2>/dev/null | plain >"$work/by mandoc"
for name in "by mandoc" "with -l in LANG=C" "with -l in LANG=$utf8"; do
    sed 's/^ *//' "$work/$name" | grep -qxF -- "$diagnostic" ||
        fail "rendered $name, the page does not quote '$diagnostic'"
done
say "passed: rendered by mandoc and by groff in both locales, the page quotes '$diagnostic'"
