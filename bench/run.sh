#!/usr/bin/env bash
# Measures the start-up cost and size of the two programs that ship against floors linked the same
# way, and exits 1 when a program misses a goal (docs/maintaining.md, "Start-up benchmark").
# Usage: bench/run.sh [--quick]    (--quick times fewer runs)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
script_name=bench
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

runs=2000
warmup=200
if [[ ${1:-} == --quick ]]; then
    runs=300
    warmup=30
fi

need cmake:cmake make:make g++:g++ cc:gcc strip:binutils valgrind:valgrind hyperfine:hyperfine \
    dpkg-buildflags:dpkg-dev
work="$root/build-bench"
golden="$root/tests/data/transcript.golden"
mkdir -p "$work"

say "building the default program and the Debian package's"
cmake --fresh -S "$root" -B "$work/default" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/default" >/dev/null
(cd "$root" && cmake --preset deb --fresh -B "$work/deb") >/dev/null
cmake --build "$work/deb" >/dev/null

# The floors, with the transcript cut at each end of line. Every newline ends a line except the
# one that opens a rule, which a dash follows.
od -An -v -tu1 "$golden" | awk '
    { for (i = 1; i <= NF; ++i) bytes[n++] = $i }
    END {
        printf "static const unsigned char kTranscript[] = {"
        for (i = 0; i < n; ++i) printf "%s%d", (i ? "," : ""), bytes[i]
        printf "};\nstatic const size_t kLineEnds[] = {"
        sep = ""
        for (i = 0; i < n; ++i)
            if (bytes[i] == 10 && (i + 1 == n || bytes[i + 1] != 45)) { printf "%s%d", sep, i + 1; sep = "," }
        printf "};\n"
    }' >"$work/transcript.inc"
cc -O2 -static -I"$work" -o "$work/floor-static" "$root/bench/floor.c"
# The Debian package's floor is built with the flags of its program, dpkg-buildflags's.
flags() { dpkg-buildflags --get "$1"; }
# shellcheck disable=SC2046 # the flags are words
cc $(flags CPPFLAGS) $(flags CFLAGS) $(flags LDFLAGS) -I"$work" -o "$work/floor-dynamic" \
    "$root/bench/floor.c"

# As shipped: `cmake --install --strip` strips the default program, and the Debian package's
# installation strips its own as dh_strip does. The floors are stripped alike.
strip -o "$work/default.stripped" "$work/default/grade-report"
rm -rf "$work/deb-installed"
cmake --install "$work/deb" --prefix "$work/deb-installed" >/dev/null
cp "$work/deb-installed/bin/grade-report" "$work/deb.stripped"
strip --remove-section=.comment --remove-section=.note "$work/floor-dynamic"
strip "$work/floor-static"

for binary in default.stripped deb.stripped floor-static floor-dynamic; do
    "$work/$binary" >"$work/$binary.out" || fail "$binary exited with status $?"
    cmp -s "$work/$binary.out" "$golden" || fail "$binary does not write the golden transcript"
done

# Every program runs with an empty environment, which the C library's start-up reads.
instructions() {
    env -i "$(command -v valgrind)" --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 \
        >/dev/null | awk '/Collected :/ { print $NF }'
}

say "counting instructions (callgrind) and timing $runs runs of each (hyperfine -N)"
for binary in default.stripped deb.stripped floor-static floor-dynamic; do
    instructions "$work/$binary" >"$work/$binary.instructions"
done
programs=(default.stripped floor-static deb.stripped floor-dynamic)
env -i "$(command -v hyperfine)" -N --style=none --warmup "$warmup" --runs "$runs" --output=null \
    --export-csv "$work/wall.csv" "${programs[@]/#/--command-name=}" "${programs[@]/#/$work/}" \
    >/dev/null 2>"$work/hyperfine.log" || {
    cat "$work/hyperfine.log" >&2
    fail "hyperfine"
}

# The program, its floor, and its goals: at most this many times the floor's size, stripped, and
# its instructions. Both are measured against a floor linked the same way, so that a new release
# of the C library, which moves both, cannot by itself make a program miss its goal.
missed=0
while IFS=: read -r title program floor size_goal instructions_goal; do
    awk -F, -v title="$title" -v program="$program" -v floor="$floor" -v size_goal="$size_goal" \
        -v instructions_goal="$instructions_goal" -v ps="$(stat -c %s "$work/$program")" \
        -v fs="$(stat -c %s "$work/$floor")" -v pi="$(cat "$work/$program.instructions")" \
        -v fi="$(cat "$work/$floor.instructions")" '
        $1 == program { pw = $4 * 1e6 }
        $1 == floor { fw = $4 * 1e6 }
        END {
            printf "%s:\n  size, stripped:    %d bytes against the floor\047s %d, %.2fx (goal at most %.2fx)\n",
                title, ps, fs, ps / fs, size_goal
            printf "  instructions:      %d against the floor\047s %d, %.2fx (goal at most %.2fx)\n",
                pi, fi, pi / fi, instructions_goal
            printf "  wall time, median: %.0f us against the floor\047s %.0f us, %.2fx (not a goal: it varies with the machine\047s load)\n",
                pw, fw, pw / fw
            if (ps / fs > size_goal) { print "missed: " title " is over its goal of size"; missed = 1 }
            if (pi / fi > instructions_goal) { print "missed: " title " is over its goal of instructions"; missed = 1 }
            exit missed
        }' "$work/wall.csv" || missed=1
done <<'GOALS'
default (static):default.stripped:floor-static:2.10:6.50
Debian package (C library shared):deb.stripped:floor-dynamic:40.0:2.40
GOALS
((missed == 0)) || fail "a program missed its goal"
