# What the check scripts say, each line led by the script's name. Sourced by them, not run.
say() { printf '%s: %s\n' "$(basename "$0" .sh)" "$*"; }
fail() {
    say "FAILED: $*" >&2
    exit 1
}
