#!/usr/bin/env bash
# Follows the README on freshly installed machines, all at once: one of each Debian release that
# its requirements name, and one of this machine's release for i386. mmdebstrap bootstraps each
# from the archive that this machine's apt configuration uses, runs scripts/walk-readme.sh in it
# from a hook, and removes it. Each mmdebstrap runs in mount and process namespaces of its own,
# so that ending the check, however it ends, ends all that ran and was mounted in its machines.
# Hooks of the check's own, out of the walk's reach, record what each machine is and what its
# /usr/local holds; a machine counts as walked when those and the steps that its walk reports are
# what the README calls for, whatever mmdebstrap's status. Given suites, it walks those instead:
# testing tries the next release, and SUITE:ARCHITECTURE (bookworm:armhf) another architecture,
# under qemu-user where this machine cannot run it. Needs root.
# Usage: scripts/check-fresh-machine.sh [SUITE...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"
readme="$root/README.md"

[[ $(id -u) -eq 0 ]] || fail "only root can bootstrap a system and enter it"
need mmdebstrap:mmdebstrap git:git cmake:cmake
started=$SECONDS
work=$(mktemp -d)
binfmt=/proc/sys/fs/binfmt_misc
machines=()
# The namespaces of an mmdebstrap go when the unshare that made them is killed, with everything
# that ran or was mounted in them, so its tree is a plain folder here then.
cleanup() {
    # A signal in the middle would leave the trees.
    trap '' INT TERM
    if ((${#machines[@]})); then
        say "ending the machines" >&2
        kill -KILL "${machines[@]}" 2>/dev/null || true
    fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Every line that a walk runs, read once, here, before any machine is made.
readme_lines "$readme" "$root/docs/maintaining.md" >"$work/readme-lines.sh"
# shellcheck source=/dev/null
. "$work/readme-lines.sh"
own=$(. /etc/os-release && echo "$VERSION_CODENAME")
archive=$(release_archive "$own")
[[ -n $archive ]] || fail "this machine's apt configuration has no archive for $own"

# The releases that the README's requirements name, in its one sentence that does, each known
# here by its codename; each machine must be the release and architecture that it stands for.
sentence=$(readme_section "$readme" Requirements | grep '^On Debian ' || true)
[[ $sentence =~ ^On\ Debian\ [0-9]+((,\ [0-9]+)*\ or\ [0-9]+)?,\ as\ root:$ ]] ||
    fail "the README's requirements do not begin 'On Debian N, N or N, as root:', but: $sentence"
declare -A codename_of=([11]=bullseye [12]=bookworm [13]=trixie [14]=forky [15]=duke) number_of=()
suites=()
mapfile -t numbers < <(grep -oE '[0-9]+' <<<"$sentence")
for number in "${numbers[@]}"; do
    codename=${codename_of[$number]:-}
    [[ -n $codename ]] || fail "the README names Debian $number, whose codename this check does not know"
    suites+=("$codename")
    number_of[$codename]=$number
done
number_of[$own:i386]=$(. /etc/os-release && echo "$VERSION_ID")
suites+=("$own:i386")
if (($#)); then suites=("$@"); fi
packages_sentence=$(readme_section "$readme" "The Debian package" | grep -m 1 "CMake $packages_cmake or later" || true)

# Run by mmdebstrap as hooks of each machine, WALK_ROOT its root and WALK_OUT the folder for what
# they find: what the machine is (its VERSION_ID, architecture and CMake), the lines to walk, and
# what /usr/local holds before the walk and after it; and the walk, whose reports they copy out.
before_walk() {
    # shellcheck source=/dev/null disable=SC2031 # the machine's, in a shell of its own
    (. "$WALK_ROOT/etc/os-release" && echo "${VERSION_ID:-none}" \
        "$(chroot "$WALK_ROOT" dpkg --print-architecture)" \
        "$(chroot "$WALK_ROOT" apt-cache show --no-all-versions cmake | sed -n 's/^Version: \([^-]*\).*/\1/p')") \
        >"$WALK_OUT/machine"
    holds "$WALK_ROOT/usr/local" >"$WALK_OUT/usr-local.before"
    cp "$WALK_LINES" "$WALK_ROOT/root/readme-lines.sh"
}
walk() {
    local status=0
    # shellcheck disable=SC2086 # the emulator's personality and the checking machine's versions are words
    $WALK_PERSONALITY chroot "$WALK_ROOT" /usr/bin/env -i TERM=dumb PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        bash "$GRADE_REPORT_CLONE/scripts/walk-readme.sh" "$WALK_KIND" $WALK_HOST >"$WALK_OUT/walk.log" 2>&1 ||
        status=$?
    cp -R "$WALK_ROOT/root/walk/." "$WALK_OUT/" 2>/dev/null || true
    cp "$WALK_ROOT$GRADE_REPORT_CLONE/build/CMakeCache.txt" "$WALK_OUT/" 2>/dev/null || true
    holds "$WALK_ROOT/usr/local" >"$WALK_OUT/usr-local.after"
    return "$status"
}
# In a variable of its own: dash, which runs the hooks, drops the functions that bash exports.
WALK_HOOKS=$(declare -f before_walk walk holds)
export WALK_HOOKS

# Each step of a whole walk, in order, with the kinds of machine that walk it (o own, t other, n
# native, e emulated; p only where the packages are made, c only where the CMake project is
# checked) and its user (R for root's lines: root on o and e, newcomer with sudo elsewhere).
plan="requirements otne R;user-locale o root;build-and-run ot U;build-and-test otne U
why-skipped ote U;source-status ot U;untracked-files ot U;release-tarball ot U
release-tarball-again ot U;tracked ot U;cmake-install ot R;man-db ot R;removal ot R
removal-again ot R;root-list ot R;own-install ot U;own-removal ot U;cmake-project otc U
package-requirements otp R;package-in-clone otp U;package-from-tarball otp U
package-from-a-shell-that-exports tp U;old-package otp root;package-install otp R
cmake-install-beside otp R;removal-beside otp R;later-commit otp U;package-of-later-commit otp U
package-reinstall otp R;package-purge otp R;check-deb tp root;windows-requirements op R
windows-zip op U;whole otne"
# Usage: walk_steps KIND PACKAGES CMAKE_PROJECT (yes or no), as "name user;..."
walk_steps() {
    local letter=${1:0:1} r=newcomer name kinds who steps=()
    if [[ $1 == other ]]; then letter=t; fi
    if [[ $letter == [oe] ]]; then r=root; fi
    while read -r name kinds who; do
        if [[ $kinds == *$letter* && ($kinds != *p* || $2 == yes) && ($kinds != *c* || $3 == yes) ]]; then
            who=${who/R/$r}
            who=${who/U/newcomer}
            steps+=("$name${who:+ $who}")
        fi
    done < <(tr ';' '\n' <<<"$plan")
    (IFS=';' && echo "${steps[*]}")
}

# Each machine: the user, the clone in a folder named in Korean with a space, and the walk.
export GRADE_REPORT_SOURCE=$root GRADE_REPORT_CLONE="/home/newcomer/학생 성적/grade report"
host=$(printf '%q ' "$(cmake_version)" "$(. /etc/os-release && echo "${VERSION_ID:-}")" \
    "$(dpkg-query -W -f='${Version}' "libc6:$(dpkg --print-architecture)")")
declare -A kind_of=() architecture_of=()
for suite in "${suites[@]}"; do
    codename=${suite%%:*}
    architecture=${suite#"$codename"}
    architecture=${architecture#:}
    options=(--include=sudo) personality='' kind=other
    if [[ -z $architecture && $codename == "$own" ]]; then
        options=() kind=own
    elif [[ -n $architecture ]]; then
        # Another architecture needs arch-test for mmdebstrap, and, where this machine cannot
        # run its programs, an emulator registered for them, where sudo cannot work.
        need arch-test:arch-test
        options+=(--architectures="$architecture") kind=native
        if [[ $architecture == i386 ]]; then personality="setarch i686"; fi
        if ! arch-test -n "$architecture" >/dev/null 2>&1; then
            if ! arch-test "$architecture" >/dev/null 2>&1; then
                need qemu-arm-static:qemu-user-static update-binfmts:binfmt-support
                bring "qemu-user-static registered for $architecture programs" \
                    "{ mountpoint -q $binfmt || mount -t binfmt_misc binfmt_misc $binfmt; } &&" \
                    "update-binfmts --enable"
            fi
            arch-test "$architecture" >/dev/null || fail "this machine cannot run $architecture programs"
            options=(--architectures="$architecture") kind=emulated
        fi
    fi
    kind_of[$suite]=$kind
    architecture_of[$suite]=${architecture:-$(dpkg --print-architecture)}
    sources=()
    for suffix in "" -updates -security; do
        from=$(release_archive "$own$suffix")
        if [[ -n $from ]]; then sources+=("deb $from $codename$suffix main"); fi
    done
    mkdir "$work/$suite"
    # shellcheck disable=SC2016 # the hooks' shell expands them
    hooks=(--customize-hook='useradd --root "$1" -m -s /bin/bash newcomer'
        --customize-hook='git clone -q "$GRADE_REPORT_SOURCE" "$1$GRADE_REPORT_CLONE" &&
            chroot "$1" chown -R newcomer: /home/newcomer'
        --customize-hook='WALK_ROOT=$1 bash -c "eval \"\$WALK_HOOKS\" && before_walk"'
        --customize-hook='WALK_ROOT=$1 bash -c "eval \"\$WALK_HOOKS\" && walk"')
    say "checking $suite on a fresh machine; its walk is shown when every machine is done"
    # dpkg that skips syncing every file it writes, and apt that fetches no translated
    # descriptions, are done sooner; what they install is the same.
    unshare --mount --propagation private --pid --fork --kill-child \
        env TMPDIR="$work" WALK_OUT="$work/$suite" WALK_LINES="$work/readme-lines.sh" \
        WALK_KIND=$kind WALK_PERSONALITY="$personality" WALK_HOST="$host" \
        mmdebstrap --mode=root --variant=apt "${options[@]}" \
        --aptopt='APT::Install-Recommends "true"' --aptopt='Acquire::Languages "none"' \
        --dpkgopt=force-unsafe-io "${hooks[@]}" "$codename" /dev/null "${sources[@]}" \
        </dev/null >"$work/$suite.mmdebstrap.log" 2>&1 &
    machines+=($!)
done
# mmdebstrap's status is no judge: what each machine's hooks found is.
for machine in "${machines[@]}"; do wait "$machine" || true; done
machines=()

# Each machine judged by what its own hooks found.
problems=() tars=() able=() walked=()
for suite in "${suites[@]}"; do
    out=$work/$suite kind=${kind_of[$suite]} packages=no project=no
    printf '\n--- %s\n' "$suite"
    cat "$out/walk.log" 2>/dev/null || grep '^E: ' "$work/$suite.mmdebstrap.log" || true
    version="no machine" architecture='' cmake=''
    read -r version architecture cmake 2>/dev/null <"$out/machine" || true
    wanted="${number_of[$suite]:-$version} ${architecture_of[$suite]}"
    if [[ "$version $architecture" != "$wanted" ]]; then
        problems+=("$suite: the machine is Debian $version $architecture, not $wanted") && continue
    fi
    if dpkg --compare-versions "$cmake" ge "$packages_cmake"; then packages=yes; fi
    if dpkg --compare-versions "$cmake" lt "$(cmake_version)"; then project=yes; fi
    IFS=';' read -ra want <<<"$(walk_steps "$kind" "$packages" "$project")"
    got=()
    mapfile -t got 2>/dev/null <"$out/steps" || true
    for ((i = 0; i < ${#want[@]} || i < ${#got[@]}; ++i)); do [[ ${got[i]:-} == "${want[i]:-}" ]] || break; done
    if ((i < ${#want[@]} || i < ${#got[@]})); then
        why=$(sed -n 's/.*FAILED: //p' "$out/walk.log" | tail -n 1)
        problems+=("$suite: step $((i + 1)) of its walk was '${got[i]:-none}', not '${want[i]:-none}'${why:+: $why}")
        continue
    fi
    # The logs below are read only where the walk's copied test log shows every test passed.
    if ! grep -q ' tests passed, 0 tests failed out of [1-9]' "$out/build-and-test.log" 2>/dev/null; then
        problems+=("$suite: its test line's log, copied out, does not show the tests passed")
    elif [[ $kind != emulated ]] && ! skips_no_test "$out/build-and-test.log" 2>/dev/null; then
        problems+=("$suite: tests were skipped")
    fi
    if [[ $kind == native || $kind == emulated ]] && { ! grep -qx 'CMAKE_CXX_FLAGS:STRING=-Werror' \
        "$out/CMakeCache.txt" || grep -q 'warning:' "$out/build-and-test.log"; }; then
        problems+=("$suite: the test line did not build with warnings fatal, or warned")
    fi
    kept="its /usr/local was not listed before and after the walk"
    if [[ -s $out/usr-local.before && -s $out/usr-local.after ]]; then
        kept=$( (kept_only "$(cat "$out/usr-local.before")" "$suite's /usr/local" \
            "$(cat "$out/usr-local.after")") 2>&1) && kept=
    fi
    if [[ -n $kept ]]; then problems+=("$suite: ${kept#*FAILED: }"); fi
    if [[ $kind == own || $kind == other ]]; then
        tars+=("$(cat "$out/tar" 2>/dev/null || true)")
        if [[ $packages == yes ]]; then able+=("$version"); fi
    fi
    walked+=("$version $architecture")
done

# Walked as the README asks, where it names the releases: each of them and this machine's release
# for i386, the packages made on this machine's release and the newest, and on the releases that
# its sentence for them names.
if ((!$#)); then
    for wanted in "${numbers[@]/%/ $(dpkg --print-architecture)}" "${number_of[$own:i386]} i386"; do
        [[ " ${walked[*]/%/;} " == *" $wanted;"* ]] || problems+=("Debian $wanted was not walked whole")
    done
    for needed in "${number_of[$own:i386]}" "$(printf '%s\n' "${numbers[@]}" | sort -n | tail -n 1)"; do
        [[ " ${able[*]} " == *" $needed "* ]] ||
            problems+=("the README's '$packages_sentence' leaves Debian $needed unable to make the packages")
    done
    named=$(grep -oE '\(Debian [0-9, and]+ ha(s|ve) it\)' <<<"$packages_sentence" | grep -oE '[0-9]+' | sort -n | xargs)
    [[ $named == "$(printf '%s\n' "${able[@]}" | sort -n | xargs)" ]] ||
        problems+=("the README's '$packages_sentence' names Debian ${named:-none} as having that CMake; those that have it are ${able[*]:-none}")
fi
# The tar in the release tarball, named by every walk that made one, is the same on every release.
if ((${#tars[@]})) && [[ " ${tars[*]} " == *"  "* || $(printf '%s\n' "${tars[@]}" | sort -u | wc -l) -ne 1 ]]; then
    problems+=("the walks' release tarballs do not hold one tar, named by each walk that made one: ${tars[*]}")
fi
if ((${#problems[@]})); then
    printf '\n' >&2
    fail "the README does not hold on every fresh machine:"$'\n'"$(printf '  %s\n' "${problems[@]}")"
fi
if [[ -n ${GRADE_REPORT_WALKED:-} ]]; then printf '%s\n' "${walked[@]}" >"$GRADE_REPORT_WALKED"; fi
say "passed in $((SECONDS - started)) s on a fresh ${suites[*]}: ${walked[*]}"
