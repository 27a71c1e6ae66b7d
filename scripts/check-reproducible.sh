#!/usr/bin/env bash
# Proves the Debian package and the Windows zip reproducible: built from the committed tree as a
# release tarball holds it, with reprotest, as another user, and in other folders, locales,
# temporary folders and shells, every build must give the same bytes. Given a folder, it copies
# the two packages there, for the later checks. Needs root, as it builds as another user.
# Usage: scripts/check-reproducible.sh [FOLDER]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
# reprotest, interrupted, may leave its disorderfs mounted in the work folder.
cleanup() {
    awk -v work="$work/" 'index($2, work) == 1 && $3 ~ /^fuse/ { print $2 }' /proc/mounts |
        xargs -r -n 1 fusermount -uz
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

(($# <= 1)) || fail "usage: $0 [FOLDER]"
keep=${1:-}
[[ $(id -u) -eq 0 ]] || fail "only root can build as another user"
builder=nobody

need cmake:cmake make:make g++:g++ i686-w64-mingw32-g++:g++-mingw-w64-i686 file:file \
    dpkg-buildflags:dpkg-dev strip-nondeterminism:strip-nondeterminism git:git dpkg-deb:dpkg \
    reprotest:reprotest diffoscope:diffoscope-minimal faketime:faketime disorderfs:disorderfs \
    /usr/lib/locale/et_EE.utf8:locales-all

# What reprotest varies (its locales from locales-all), in the order of its list. Not user_group:
# reprotest 0.7.23 runs sudo -h localhost, which Debian 12's sudo refuses; the user is varied
# after reprotest instead.
variations=(environment build_path kernel aslr num_cpus time fileordering domain_host home locales
    exec_path timezone umask)
# Each of these needs what a container may forbid; without it the variation is left out, with a
# message, but not in CI. Usage: probe VARIATION WHAT-IT-NEEDS COMMAND...
probe() {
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

mkdir "$work/source" "$work/tmp" "$work/by-$builder"
git -C "$root" archive HEAD | tar -x -C "$work/source"
cp -a "$work/source" "$work/by-$builder/source"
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

# Under umask 077, with which mkdir makes folders rwx------, which the packages' must not be.
say "building both packages as the user $builder, under umask 077"
chown -R "$builder" "$work/by-$builder"
chmod 755 "$work"
for preset in deb win32; do
    package=$(cd "$work/by-$builder" && runuser -u "$builder" -- env -u SOURCE_DATE_EPOCH \
        HOME="$PWD" TMPDIR="$PWD" bash -c 'umask 077 && . source/scripts/common.sh && make_package "$@"' \
        make-package source "$preset" "$preset.log") ||
        fail "the $preset package did not build as the user $builder"
    control="$work/store/control/source-root/dist/$(basename "$package")"
    [[ -f $control ]] || fail "root's control build made no $(basename "$package")"
    cmp "$control" "$work/by-$builder/$package" ||
        fail "$(basename "$package") built by $builder differs from root's"
done
say "both packages built by $builder, under umask 077, are the same bytes as root's"

# In a folder named with Korean letters in EUC-KR bytes, in a UTF-8 locale, and one named with
# brackets, in the EUC-KR locale, each of which CPack could not work in or changed the program's
# bytes; from a shell that exports what a developer's may, with values that would fail the build
# or change what it makes; with a temporary folder named in Korean, or a plain one. CPack works
# there through a link in the temporary folder, or in /tmp where that is not plain.
mapfile -t exported < <(exported_build_variables)
folders=("$(printf '\xc7\xd0\xbb\xfd \xbc\xba\xc0\xfb')/grade report" "grades [2026]/grade report")
temporaries=("$work/임시 폴더" "$work/tmp-elsewhere")
locales=(C.UTF-8 ko_KR.EUC-KR)
for i in "${!folders[@]}"; do
    folder="$work/elsewhere/${folders[i]}"
    locale=${locales[i]}
    temporary=${temporaries[i]}
    [[ $(LC_ALL=$locale locale charmap 2>/dev/null) != ANSI_X3.4-1968 ]] ||
        fail "this machine lacks the locale $locale"
    mkdir -p "$folder" "$temporary"
    git -C "$root" archive HEAD | tar -x -C "$folder"
    say "building both packages in .../$(basename "$(dirname "$folder")")/grade report, in $locale," \
        "with TMPDIR=$temporary ${exported[*]}"
    for package in "${packages[@]}"; do
        name=$(basename "$package")
        preset=deb
        [[ $name != *.zip ]] || preset=win32
        rebuilt=$(export "${exported[@]}" LC_ALL="$locale" TMPDIR="$temporary" &&
            make_package "$folder" "$preset" "$work/elsewhere.log") ||
            fail "the $preset package did not build in $folder, in $locale"
        cmp "$package" "$rebuilt" ||
            fail "$name built in $folder, in $locale, differs from the control build's"
        grep -qF "package: $folder/dist/$name generated" "$work/elsewhere.log" ||
            fail "the $preset preset does not end by naming $folder/dist/$name:"$'\n'"$(tail -n 1 "$work/elsewhere.log")"
    done
done
for i in "${!temporaries[@]}"; do
    left=$(find "${temporaries[i]}" -mindepth 1 -maxdepth 1 | wc -l)
    [[ $left -eq $i ]] || fail "after two builds, $left folders are left in ${temporaries[i]}, not $i"
done
say "both packages are the same bytes in those folders, locales and shells, named in dist/;" \
    "one folder is left in the plain temporary folder, and none in the other"

if [[ -n $keep ]]; then
    mkdir -p "$keep"
    cp "${packages[@]}" "$keep/"
    say "copied both packages to $keep"
fi
say "passed: both packages are the same bytes, built with those variations"
