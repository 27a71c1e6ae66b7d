#!/usr/bin/env bash
# Proves the Debian package and the Windows zip reproducible with reprotest: builds both from the
# committed tree as a release tarball holds it (`git archive HEAD`), once as reprotest's control
# and once with every variation that it can make here, and fails unless both packages are the same
# bytes. Each package is built twice, no more. With a folder as its argument, it copies the two
# packages that it proved there, for later checks to use instead of building them again.
# Usage: check-reproducible.sh [FOLDER]. Installs what it lacks with apt-get (run it as root).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

(($# <= 1)) || fail "usage: $0 [FOLDER]"
keep=${1:-}

need git:git cmake:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev file:file \
    i686-w64-mingw32-g++:g++-mingw-w64-i686 reprotest:reprotest diffoscope:diffoscope-minimal \
    faketime:faketime disorderfs:disorderfs /usr/lib/locale/et_EE.utf8:locales-all

# What reprotest varies between its control build and the experiment, in the order of its list.
variations=(
    environment  # adds a variable to the environment
    build_path   # builds in another folder
    kernel       # another machine name from uname, through setarch
    aslr         # address space randomized in the experiment only
    num_cpus     # the control on 1 core, the experiment on more
    time         # the experiment's clock put forward, through faketime
    # user_group: reprotest 0.7.23 runs sudo -h localhost, which Debian 12's sudo refuses.
    fileordering # directory listings shuffled, through disorderfs
    domain_host  # another host and domain name, in a UTS namespace of its own
    home         # HOME in a folder that does not exist
    locales      # et_EE.UTF-8 (from locales-all) in place of C.UTF-8
    exec_path    # a folder added to PATH
    timezone     # TZ=GMT+12 against GMT-14
    umask        # 0002 against 0022
)
# Each of these needs the kernel to allow something that a container may forbid; without it the
# variation is left out, with a message, rather than the check failed. CI makes them all work.
probe() { # variation, what it needs, command
    if ! "${@:3}" >/dev/null 2>&1; then
        [[ ${CI:-} != true ]] || fail "$2 does not work, so $1 cannot be varied"
        say "NOT varying $1 here: $2 does not work"
        for i in "${!variations[@]}"; do
            [[ ${variations[i]} != "$1" ]] || unset 'variations[i]'
        done
    fi
}
mounts_disorderfs() {
    mkdir -p "$work/probe/under" "$work/probe/over"
    disorderfs -q "$work/probe/under" "$work/probe/over" && fusermount -u "$work/probe/over"
}
probe fileordering "mounting disorderfs (FUSE)" mounts_disorderfs
probe domain_host "unshare --uts" unshare -r --uts true
probe kernel "setarch --uname-2.6" setarch "$(uname -m)" --uname-2.6 true
probe aslr "setarch -R" setarch "$(uname -m)" -R true
list=$(
    IFS=,
    echo "${variations[*]}"
)

mkdir "$work/source" "$work/tmp"
git -C "$root" archive HEAD | tar -x -C "$work/source"
# The packages' date is the changelog's, as where no one sets SOURCE_DATE_EPOCH.
say "building both packages twice, varying $list"
env -u SOURCE_DATE_EPOCH TMPDIR="$work/tmp" reprotest --verbosity 1 --variations="$list" \
    --store-dir "$work/store" \
    -c 'cmake --workflow --preset deb --fresh && cmake --workflow --preset win32 --fresh' \
    "$work/source" 'dist/*.deb dist/*.zip' >"$work/reprotest.log" 2>&1 || {
    cat "$work/reprotest.log" >&2
    fail "the two builds' packages differ, or a build failed (reprotest's log is above)"
}

# reprotest compared whatever the pattern found; it must have found both packages, each the same.
packages=()
for pattern in '*.deb' '*.zip'; do
    # shellcheck disable=SC2206 # the pattern is to be expanded
    made=("$work"/store/control/source-root/dist/$pattern)
    [[ ${#made[@]} -eq 1 && -f ${made[0]} ]] || fail "the control build made no single $pattern"
    name=$(basename "${made[0]}")
    cmp "${made[0]}" "$work/store/experiment-1/source-root/dist/$name" ||
        fail "$name differs between the builds"
    say "$(sha256sum "${made[0]}" | cut -d' ' -f1)  $name, the same in both builds"
    packages+=("${made[0]}")
done

if [[ -n $keep ]]; then
    mkdir -p "$keep"
    cp "${packages[@]}" "$keep/"
    say "copied both packages to $keep"
fi
say "passed: both packages are the same bytes, built with those variations"
