#!/usr/bin/env bash
# Measures the start-up cost and size of the two programs that ship, the default (static) build
# and the Debian package's (the C library shared), each against a floor linked the same way: a C
# program that writes the same bytes in the same writes and does nothing else.
# Instruction counts and sizes repeat from run to run, so they gate: the benchmark exits 1 when a
# program misses a goal. Wall times vary with the machine's load and are shown only. What it
# measures, and why so, docs/maintaining.md says ("Start-up benchmark").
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
    python3:python3 dpkg-buildflags:dpkg-dev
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
env -i "$(command -v hyperfine)" -N --style=none --warmup "$warmup" --runs "$runs" --output=null \
    --export-json "$work/wall.json" "$work/default.stripped" "$work/floor-static" \
    "$work/deb.stripped" "$work/floor-dynamic" >/dev/null 2>"$work/hyperfine.log" || {
    cat "$work/hyperfine.log" >&2
    fail "hyperfine"
}

python3 - "$work" <<'PY' || fail "a program missed its goal"
import json, os, statistics, sys

work = sys.argv[1]
def instructions(name):
    return int(open(os.path.join(work, name + ".instructions")).read())

wall = {os.path.basename(r["command"]): r["times"] for r in json.load(open(os.path.join(work, "wall.json")))["results"]}
def median_us(name):
    return statistics.median(wall[name]) * 1e6

def size(name):
    return os.path.getsize(os.path.join(work, name))

# The program, its floor, and its goals: at most this many times the floor's size, stripped, and
# its instructions. Both are measured against a floor linked the same way, so that a new release
# of the C library, which moves both, cannot by itself make a program miss its goal.
builds = [
    ("default (static)", "default.stripped", "floor-static", 2.10, 6.50),
    ("Debian package (C library shared)", "deb.stripped", "floor-dynamic", 40.0, 2.40),
]
missed = []
for title, program, floor, max_size_ratio, max_ratio in builds:
    size_ratio = size(program) / size(floor)
    ratio = instructions(program) / instructions(floor)
    print(f"{title}:")
    print(f"  size, stripped:    {size(program):,} bytes against the floor's {size(floor):,}, "
          f"{size_ratio:.2f}x (goal at most {max_size_ratio:.2f}x)")
    print(f"  instructions:      {instructions(program):,} against the floor's {instructions(floor):,}, "
          f"{ratio:.2f}x (goal at most {max_ratio:.2f}x)")
    print(f"  wall time, median: {median_us(program):.0f} us against the floor's {median_us(floor):.0f} us, "
          f"{median_us(program) / median_us(floor):.2f}x (not a goal: it varies with the machine's load)")
    if size_ratio > max_size_ratio:
        missed.append(f"{title} is {size_ratio:.2f}x the floor's size")
    if ratio > max_ratio:
        missed.append(f"{title} runs {ratio:.2f}x the floor's instructions")
for miss in missed:
    print(f"missed: {miss}, over its goal")
sys.exit(1 if missed else 0)
PY
