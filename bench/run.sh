#!/usr/bin/env bash
# Measures the start-up cost of grade-report against a floor: a static C program that writes the
# same bytes with nothing else to do.
# Usage: bench/run.sh [--quick] [PROGRAM]
# PROGRAM is the build of grade-report to measure, for instance build-deb/grade-report; without
# it, the benchmark measures the default build, which it makes.
set -euo pipefail

runs=2000
warmup=200
if [[ "${1:-}" == "--quick" ]]; then
    runs=300
    warmup=30
    shift
fi
program=${1:-}

root=$(cd "$(dirname "$0")/.." && pwd)
work="$root/build-bench"
golden="$root/tests/data/transcript.golden"

for tool in hyperfine valgrind python3 cc; do
    if ! command -v "$tool" >/dev/null; then
        case "$tool" in
            cc) package=gcc ;;
            *) package=$tool ;;
        esac
        echo "installing $package" >&2
        apt-get install -y -qq "$package" >/dev/null || {
            apt-get update -qq && apt-get install -y -qq "$package" >/dev/null
        }
    fi
done

if [[ -z $program ]]; then
    cmake -S "$root" -B "$work" -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$work" >/dev/null
    program="$work/grade-report"
fi
[[ -x $program ]] || { echo "bench: $program is not a program" >&2; exit 1; }
mkdir -p "$work"

# The floor, with the transcript cut at each end of line. Every newline ends a line except the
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
cc -O2 -static -I"$work" -o "$work/floor" "$root/bench/floor.c"
floor="$work/floor"

for binary in "$program" "$floor"; do
    if ! "$binary" | cmp -s - "$golden"; then
        echo "bench: $binary does not write the golden transcript" >&2
        exit 1
    fi
done

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
        awk '/Collected :/ { print $NF }'
}
program_instructions=$(instructions "$program")
floor_instructions=$(instructions "$floor")

hyperfine -N --style=none --warmup "$warmup" --runs "$runs" --output=null \
    --export-json "$work/wall.json" "$program" "$floor" >/dev/null 2>"$work/hyperfine.log" || {
    cat "$work/hyperfine.log" >&2
    exit 1
}

default_build=$([[ $program == "$work/grade-report" ]] && echo 1 || echo 0)
python3 - "$work/wall.json" "$program_instructions" "$floor_instructions" "$runs" "$default_build" <<'PY'
import json, statistics, sys

results = json.load(open(sys.argv[1]))["results"]
program_instructions, floor_instructions, runs, default_build = (int(a) for a in sys.argv[2:6])

def quartiles(times):
    q1, median, q3 = statistics.quantiles(times, n=4)
    return q1 * 1e6, median * 1e6, q3 * 1e6

(p1, pm, p3), (f1, fm, f3) = (quartiles(r["times"]) for r in results)
ratio = program_instructions / floor_instructions
# The target is the default build's; other builds are measured to compare with it.
target = f" (target at most 4.0x: {'met' if ratio <= 4.0 else 'NOT met'})" if default_build else ""
print(f"instructions (callgrind): program {program_instructions}, floor {floor_instructions}, "
      f"ratio {ratio:.2f}x{target}")
print(f"wall time (hyperfine -N, {runs} runs): program median {pm:.0f} us (IQR {p1:.0f}-{p3:.0f}), "
      f"floor median {fm:.0f} us (IQR {f1:.0f}-{f3:.0f}), "
      f"ratio {pm / fm:.2f}x (spread {p1 / f3:.2f}x-{p3 / f1:.2f}x)")
PY
