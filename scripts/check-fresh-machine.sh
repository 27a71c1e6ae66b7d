#!/usr/bin/env bash
# Follows the README on a freshly installed machine: bootstraps a minimal Debian of this
# machine's release with mmdebstrap, from the archives that this machine's apt configuration
# uses, puts a clone of the project in it, and there runs the README's requirements line
# (answered yes), its build-and-run line and its build-and-test line, as they stand and in that
# order. Passes when the run line shows the report and every test passes, none skipped.
# Needs root; removes the bootstrapped system, and unmounts what it mounted, whatever happens.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

[[ $(id -u) -eq 0 ]] || fail "only root can bootstrap a system and enter it"
need mmdebstrap:mmdebstrap git:git iconv:libc-bin
started=$SECONDS

work=$(mktemp -d)
machine="$work/machine"
mounted_in_machine() {
    awk -v machine="$machine/" 'index($2, machine) == 1 { found = 1 } END { exit !found }' /proc/self/mounts
}
# The machine's /dev is this machine's own, bound in: nothing is removed while anything is mounted.
cleanup() {
    if mountpoint -q "$machine/proc"; then umount "$machine/proc" || true; fi
    if mountpoint -q "$machine/dev"; then umount -R "$machine/dev" || true; fi
    if mounted_in_machine; then
        say "FAILED: could not unmount everything in $machine; left it in place" >&2
        exit 1
    fi
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

requirements_line=$(readme_command "$root/README.md" Requirements)
run_line=$(readme_command "$root/README.md" "Build and run")
test_line=$(readme_command "$root/README.md" "Build and test")

codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=()
for suite in "$codename" "$codename-updates" "$codename-security"; do
    archive=$(release_archive "$suite")
    if [[ -n $archive ]]; then sources+=("deb $archive $suite main"); fi
done
((${#sources[@]})) || fail "this machine's apt configuration has no archive for $codename"

say "bootstrapping a minimal $codename, which installs recommended packages as Debian does"
# dpkg that skips syncing every file it writes installs in half the time; what it installs is the
# same.
mmdebstrap --quiet --mode=root --variant=apt \
    --aptopt='APT::Install-Recommends "true"' --dpkgopt=force-unsafe-io "$codename" "$machine" "${sources[@]}" \
    >"$work/bootstrap.log" 2>&1 || {
    cat "$work/bootstrap.log" >&2
    fail "could not bootstrap $codename from ${sources[*]}: is the archive reachable?"
}

# The tests need the system's devices, a terminal and processes, as on any machine.
mount --rbind /dev "$machine/dev"
mount --make-rslave "$machine/dev"
mount -t proc proc "$machine/proc"
git clone -q "$root" "$machine/root/grade-report"

say "bootstrapped in $((SECONDS - started)) s"

# A login shell of root on the new machine, in the clone.
on_machine() {
    chroot "$machine" /usr/bin/env -i HOME=/root TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -o pipefail -c "cd /root/grade-report && $1"
}

say "requirements: $requirements_line"
on_machine "$requirements_line" < <(yes) >"$work/requirements.log" 2>&1 || {
    cat "$work/requirements.log" >&2
    fail "the requirements line failed"
}

say "requirements installed at $((SECONDS - started)) s"

say "build and run: $run_line"
on_machine "$run_line" >"$work/run.log" 2>&1 || {
    cat "$work/run.log" >&2
    fail "the build-and-run line failed"
}
shows_report "$work/run.log" || {
    cat "$work/run.log" >&2
    fail "the build-and-run line does not show the report"
}

say "built and run at $((SECONDS - started)) s"

say "build and test: $test_line"
on_machine "$test_line" >"$work/test.log" 2>&1 || {
    cat "$work/test.log" >&2
    fail "the build-and-test line failed"
}
skips_no_test "$work/test.log" || fail "tests were skipped on the fresh machine"
summary=$(grep 'tests passed' "$work/test.log")
say "passed in $((SECONDS - started)) s: the report shown; $summary, none skipped"
