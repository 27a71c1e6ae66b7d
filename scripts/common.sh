# What the check scripts share. Sourced by them, not run.

# Messages, each line led by the script's name.
say() { printf '%s: %s\n' "$(basename "$0" .sh)" "$*"; }
fail() {
    say "FAILED: $*" >&2
    exit 1
}

# Makes the package of a preset (deb or win32) in a source tree and prints the path of the copy
# that it leaves in the tree's dist/. Usage: make_package SOURCE_DIR PRESET LOG
make_package() {
    (cd "$1" && cmake --workflow --preset "$2") >"$3" 2>&1 || {
        cat "$3" >&2
        fail "the $2 package did not build in $1"
    }
    local built
    built=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$3")
    [[ -n $built && -f "$1/dist/$(basename "$built")" ]] || fail "CPack left no $2 package in $1/dist"
    echo "$1/dist/$(basename "$built")"
}
