#!/usr/bin/env bash
# Follows the README on freshly installed machines, all at once: one of each Debian release that
# its requirements name, and one of this machine's release for i386. mmdebstrap bootstraps each
# from the archive that this machine's apt configuration uses, runs scripts/walk-readme.sh in it
# from a hook, and removes it. Each mmdebstrap runs in mount and process namespaces of its own,
# so that ending the check, however it ends, ends all that ran and was mounted in its machines.
# Given suites, it walks those instead: testing tries the next release, and SUITE:ARCHITECTURE
# (bookworm:armhf) another architecture, under qemu-user where this machine cannot run it.
# Needs root. Usage: scripts/check-fresh-machine.sh [SUITE...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"
readme="$root/README.md"

[[ $(id -u) -eq 0 ]] || fail "only root can bootstrap a system and enter it"
need mmdebstrap:mmdebstrap git:git cmake:cmake
started=$SECONDS
own=$(. /etc/os-release && echo "$VERSION_CODENAME")
archive=$(release_archive "$own")
[[ -n $archive ]] || fail "this machine's apt configuration has no archive for $own"
work=$(mktemp -d)
binfmt=/proc/sys/fs/binfmt_misc
machines=()
# The namespaces of an mmdebstrap go when the unshare that made them is killed, with everything
# that ran or was mounted in them, so its tree is a plain folder here then.
cleanup() {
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

# The releases that the README's requirements name, in its one sentence that does, each known
# here by its codename and released where the archive's Release file for it gives its version.
sentence=$(readme_section "$readme" Requirements | grep '^On Debian ' || true)
[[ $sentence =~ ^On\ Debian\ [0-9]+((,\ [0-9]+)*\ or\ [0-9]+)?,\ as\ root:$ ]] ||
    fail "the README's requirements do not begin 'On Debian N, N or N, as root:', but: $sentence"
declare -A codename_of=([11]=bullseye [12]=bookworm [13]=trixie [14]=forky [15]=duke)
suites=()
mapfile -t numbers < <(grep -oE '[0-9]+' <<<"$sentence")
for number in "${numbers[@]}"; do
    codename=${codename_of[$number]:-}
    [[ -n $codename ]] || fail "the README names Debian $number, whose codename this check does not know"
    /usr/lib/apt/apt-helper download-file "${archive%/}/dists/$codename/Release" "$work/$codename.Release" \
        >"$work/Release.log" 2>&1 || { cat "$work/Release.log" >&2 && fail "no Release file of $codename in $archive"; }
    grep -q "^Version: $number\." "$work/$codename.Release" ||
        fail "the README names Debian $number, which $archive has not released as $codename"
    suites+=("$codename")
done
suites+=("$own:i386")
if (($#)); then suites=("$@"); fi

# Each machine: the user, the clone in a folder named in Korean with a space, and the walk.
export GRADE_REPORT_SOURCE=$root GRADE_REPORT_CLONE="/home/newcomer/학생 성적/grade report"
host=$(printf '%q ' "$(cmake_version)" "$(. /etc/os-release && echo "${VERSION_ID:-}")" \
    "$(dpkg-query -W -f='${Version}' "libc6:$(dpkg --print-architecture)")")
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
    sources=()
    for suffix in "" -updates -security; do
        from=$(release_archive "$own$suffix")
        if [[ -n $from ]]; then sources+=("deb $from $codename$suffix main"); fi
    done
    # shellcheck disable=SC2016 # the hooks' shell expands them
    hooks=(--customize-hook='useradd --root "$1" -m -s /bin/bash newcomer'
        --customize-hook='git clone -q "$GRADE_REPORT_SOURCE" "$1$GRADE_REPORT_CLONE" &&
            chroot "$1" chown -R newcomer: /home/newcomer'
        --customize-hook="$personality chroot \"\$1\" /usr/bin/env -i TERM=dumb PATH=/usr/sbin:/usr/bin:/sbin:/bin \
            bash \"\$GRADE_REPORT_CLONE/scripts/walk-readme.sh\" $kind $host")
    say "checking $suite on a fresh machine; its log is shown when every machine is done"
    # dpkg that skips syncing every file it writes, and apt that fetches no translated
    # descriptions, are done sooner; what they install is the same.
    unshare --mount --propagation private --pid --fork --kill-child \
        env TMPDIR="$work" mmdebstrap --mode=root --variant=apt "${options[@]}" \
        --aptopt='APT::Install-Recommends "true"' --aptopt='Acquire::Languages "none"' \
        --dpkgopt=force-unsafe-io "${hooks[@]}" "$codename" /dev/null "${sources[@]}" \
        </dev/null >"$work/$suite.log" 2>&1 &
    machines+=($!)
done
failed=()
for i in "${!suites[@]}"; do
    wait "${machines[$i]}" || failed+=("${suites[$i]}")
done
machines=()
for suite in "${suites[@]}"; do
    printf '\n--- %s\n' "$suite"
    # mmdebstrap's own lines but its errors and warnings.
    grep -v '^I: ' "$work/$suite.log" || true
done
((${#failed[@]} == 0)) || fail "the walk on ${failed[*]} failed: its log above says why"
# Each walk names the tar in its release tarball, which must be the same on every release.
tars=$(sed -n 's/.*: the tar in the release tarball is \([0-9a-f]*\)$/\1/p' "$work"/*.log | sort -u)
[[ $(wc -l <<<"$tars") -eq 1 ]] || fail "git archive made other tars on other releases:"$'\n'"$tars"
say "passed in $((SECONDS - started)) s on a fresh ${suites[*]}"
