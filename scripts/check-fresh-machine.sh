#!/usr/bin/env bash
# Follows the README on freshly installed machines, as a newcomer would: the Debian releases that
# the README's requirements name ("On Debian 11, 12 or 13"), and this machine's release for i386,
# each bootstrapped once with mmdebstrap from the archives that this machine's apt configuration
# uses, all at the same time. What the README runs as root runs as root on this machine's release,
# and on another as an ordinary user with sudo, written as the README says. On each release, in
# the README's words and in this order:
#   - the requirements line, answered yes;
#   - on this machine's release, en_US.UTF-8 made with locale-gen, and the user's shell set to it,
#     with LANGUAGE, for every line the user runs; on another, no locale set;
#   - as an ordinary user, in their own clone, in a folder whose name holds Korean letters and a
#     space: the build-and-run line, which must show the report, then the build-and-test line,
#     which must pass with no test skipped;
#   - in that clone, with the report kept in it as the README suggests and a folder of notes, the
#     README's release tarball, twice: the same bytes, exactly the files that git tracks, and the
#     same tar on every release;
#   - the CMake install, found first on the PATH and its manual page by man (man-db installed as
#     the README says), then the README's removal, twice: none of the installed files left, and
#     all that /usr/local held as it was, beside empty folders that the install made; root's list
#     removed as the README says, then the user's own install in ~/.local and its removal;
#   - where the release's CMake is older than this machine's, check-cmake-project.sh as the user;
#   - where the release has the CMake that the README says the package presets need: the Debian
#     package's requirements line; the package made as the user, in the clone and in the tarball
#     unpacked as the README says in the user's home, a plain path, the same bytes; on another
#     release than this machine's, the same bytes again from a shell that exports its own
#     compiler, flags, generator, build type and launchers;
#   - the package installed, the installed program checked against the golden transcript; the
#     CMake install beside it, found first until it is removed; after a commit that changes a
#     document, dated before its parent, the package made and installed with the same lines,
#     which replaces the one of the same version; then purged, none of its files left;
#   - on this machine's release, the Windows zip's requirements and its making, as the README
#     says, and what the zip holds; on another, check-deb.sh on the package made there, and,
#     made on Debian 13, that it depends on a newer C library than this Debian 12 has.
# On i386, after the requirements line: the build-and-test line with warnings made fatal, no test
# skipped.
# Given suites (bash scripts/check-fresh-machine.sh testing), it checks those instead, one that is
# not this machine's release as another, and one given as SUITE:ARCHITECTURE as the i386 machine
# is; under an emulator (bookworm:armhf), the tests that cannot run there skip, and their reasons
# are shown. Needs root. Each machine has its own log, shown when all are done; the machines are
# removed, and what was mounted in them unmounted, whatever happens.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"
readme="$root/README.md"
golden="$root/tests/data/transcript.golden"

[[ $(id -u) -eq 0 ]] || fail "only root can bootstrap a system and enter it"
need mmdebstrap:mmdebstrap git:git iconv:libc-bin dpkg-deb:dpkg
started=$SECONDS

requirements_line=$(readme_command "$readme" Requirements)
unpack_line=$(readme_code "$readme" Requirements "tar -xf")
tarball_line=$(readme_code "$readme" Requirements "git archive")
run_line=$(readme_command "$readme" "Build and run")
keep_line=$(readme_code "$readme" "Build and run" "./build/grade-report >")
test_line=$(readme_command "$readme" "Build and test")
skips_line=$(readme_code "$readme" "Build and test" "(cd build && ctest -V")
install_line=$(readme_command "$readme" Install)
man_line=$(readme_code "$readme" Install "apt-get install")
removal_line=$(readme_command "$readme" Install 2)
list_line=$(readme_code "$readme" Install "rm build/install_manifest.txt")
deb_requirements_line=$(readme_command "$readme" "The Debian package" 1)
deb_line=$(readme_command "$readme" "The Debian package" 2)
deb_install_line=$(readme_command "$readme" "The Debian package" 3)
purge_line=$(readme_code "$readme" "The Debian package" "apt-get purge")
windows_requirements_line=$(readme_code "$readme" "The Windows zip" "apt-get install")
windows_line=$(readme_code "$readme" "The Windows zip" "cmake --workflow")
presets_cmake=$(presets_cmake)

own=$(. /etc/os-release && echo "$VERSION_CODENAME")
archive=$(release_archive "$own")
[[ -n $archive ]] || fail "this machine's apt configuration has no archive for $own"
work=$(mktemp -d)
children=()
# Each release runs as a job of its own, in a process group of its own (set -m), so that a signal
# here can end it with everything it started in its machine, and its own cleanup then runs.
cleanup() {
    local child
    if ((${#children[@]})); then
        say "interrupted: ending the check of every release" >&2
        for child in "${children[@]}"; do kill -TERM -- "-$child" 2>/dev/null || true; done
        wait || true
        show_logs >&2
    fi
    rm -rf "$work"
}
show_logs() {
    local suite
    for suite in "${suites[@]}"; do
        printf '\n--- %s\n' "$suite"
        cat "$work/$suite.log"
    done
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The releases that the README's requirements name, each by the codename that the archive gives
# its version now, as the Release files of the suites that hold released versions say: a new
# stable release changes nothing here until the README names it.
numbers=$(readme_section "$readme" Requirements | sed -n 's/^On Debian \([0-9][0-9 ,or]*\).*/\1/p' |
    head -n 1 | grep -oE '[0-9]+' || true)
[[ -n $numbers ]] || fail "the README's requirements name no release, as 'On Debian 12 or 13' does"
declare -A codename_of
for released in oldoldstable oldstable stable; do
    /usr/lib/apt/apt-helper download-file "${archive%/}/dists/$released/Release" \
        "$work/$released.Release" >>"$work/Release.log" 2>&1 || continue
    version=$(sed -n 's/^Version: \([0-9]*\).*/\1/p' "$work/$released.Release")
    codename_of[$version]=$(sed -n 's/^Codename: //p' "$work/$released.Release")
done
suites=()
for number in $numbers; do
    [[ -n ${codename_of[$number]:-} ]] || {
        cat "$work/Release.log" >&2
        fail "the README names Debian $number, which no released suite of $archive is"
    }
    suites+=("${codename_of[$number]}")
done
# And this machine's release for 32-bit x86, whose programs this machine runs natively.
suites+=("$own:i386")
# Or the suites given, such as testing, to try the next release, or bookworm:armhf, to try one
# for another architecture; a release that is not this machine's is checked as the README's other
# releases are.
if (($#)); then suites=("$@"); fi
# A machine of another architecture than this one's needs arch-test for mmdebstrap, and, where
# this machine cannot run its programs, an emulator registered for them.
for suite in "${suites[@]}"; do
    [[ $suite == *:* ]] || continue
    need arch-test:arch-test
    architecture=${suite#*:}
    arch-test "$architecture" >/dev/null 2>&1 && continue
    may_change_machine || lacks "qemu-user-static registered for $architecture programs" \
        "apt-get install --no-install-recommends qemu-user-static binfmt-support &&" \
        "{ mountpoint -q /proc/sys/fs/binfmt_misc || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc; } &&" \
        "update-binfmts --enable"
    apt_install "qemu-user-static" qemu-user-static binfmt-support
    mountpoint -q /proc/sys/fs/binfmt_misc || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    update-binfmts --enable
    arch-test "$architecture" >/dev/null || fail "this machine cannot run $architecture programs"
done


# What follows, up to check_release, works on the machine of the job that runs it.
mounted_in_machine() {
    awk -v machine="$machine/" 'index($2, machine) == 1 { found = 1 } END { exit !found }' \
        /proc/self/mounts
}
# The processes that run in the machine, which only this job started there.
machine_processes() {
    local process
    for process in /proc/[0-9]*; do
        if [[ $(readlink "$process/root" 2>/dev/null) == "$machine" ]]; then echo "${process#/proc/}"; fi
    done
}
# The machine's /dev is this machine's own, bound in: nothing is removed while anything is
# mounted. What an interrupted job left running in the machine is ended first, as it would keep
# its mounts busy; a mount still busy then is detached, to go when its last user has gone.
release_cleanup() {
    local processes tries=0
    mapfile -t processes < <(machine_processes)
    while ((${#processes[@]} && tries++ < 100)); do
        kill -KILL "${processes[@]}" 2>/dev/null || true
        sleep 0.1
        mapfile -t processes < <(machine_processes)
    done
    if mountpoint -q "$machine/proc"; then umount "$machine/proc" || umount -l "$machine/proc" || true; fi
    if mountpoint -q "$machine/dev"; then umount -R "$machine/dev" || umount -R -l "$machine/dev" || true; fi
    if mounted_in_machine; then
        say "FAILED: could not unmount everything in $machine; left it in place" >&2
        exit 1
    fi
    rm -rf --one-file-system "$base"
}
# A login shell of WHO on the machine, in FOLDER, runs a line. runuser is in /sbin on Debian 11,
# whose /usr is not merged.
# Usage: on_machine WHO FOLDER LINE
on_machine() {
    "${personality[@]}" chroot "$machine" /usr/bin/env -i TERM=dumb \
        PATH=/usr/sbin:/usr/bin:/sbin:/bin runuser -l "$1" -c "set -o pipefail && cd $(printf %q "$2") && $3"
}
# Runs a line, of the README or of a maintainer, and keeps its output in a log of its own, which
# is shown when it fails. Usage: readme_step NAME WHO FOLDER LINE [yes] (yes answers yes)
readme_step() {
    local step_started=$SECONDS status=0
    say "$1, as $2 in $3: $4"
    if [[ ${5:-} == yes ]]; then
        on_machine "$2" "$3" "$4" < <(yes) >"$logs/$1.log" 2>&1 || status=$?
    else
        on_machine "$2" "$3" "$4" </dev/null >"$logs/$1.log" 2>&1 || status=$?
    fi
    if ((status)); then
        cat "$logs/$1.log" >&2
        fail "$1 failed, status $status, on a fresh $codename: $4"
    fi
    say "$1: done in $((SECONDS - step_started)) s"
}
# Runs a line of the README that it runs as root: as root, or as the user with sudo, which the
# README puts before each apt-get of a line, or else before the line.
# Usage: admin_step NAME FOLDER LINE [yes]
admin_step() {
    if [[ $admin == root ]]; then
        readme_step "$1" root "$2" "$3" "${4:-}"
    elif [[ $3 == *apt-get* ]]; then
        readme_step "$1" "$user" "$2" "${3//apt-get/sudo apt-get}" "${4:-}"
    else
        readme_step "$1" "$user" "$2" "sudo $3" "${4:-}"
    fi
}
# Fails when any of the files that a list names, as the machine sees them, is there. The list's
# last line may have no line end, as an install's manifest has none.
# Usage: none_remain WHAT LIST
none_remain() {
    local file
    while read -r file || [[ -n $file ]]; do
        [[ ! -e $machine$file && ! -L $machine$file ]] || fail "$file remains after $1"
    done <"$2"
}

# What /usr/local holds, one path a line, with its kind, mode, owner and where a link leads.
usr_local() { chroot "$machine" find /usr/local -printf '%y %m %u:%g %p %l\n' | sort; }
# Fails unless the user's shell finds PROGRAM first on the PATH, and man a page that the latest
# CMake install listed, or else PAGE. Usage: found_first PROGRAM [PAGE]
found_first() {
    local program page
    program=$(on_machine "$user" "$home" "command -v grade-report" </dev/null) || true
    page=$(on_machine "$user" "$home" "man -w grade-report" </dev/null) ||
        fail "man finds no manual page for grade-report"
    [[ $program == "$1" ]] || fail "the user's shell finds ${program:-no grade-report}, not $1"
    # Debian's /usr/local/man leads to /usr/local/share/man.
    if [[ -n ${2:-} ]]; then
        [[ $page == "$2" ]] || fail "man finds $page, not $2"
    else
        grep -qxF "$(chroot "$machine" readlink -f "$page")" "$logs/installed-files" ||
            fail "man finds $page, which is not the page that the CMake install wrote"
    fi
    say "the user's shell finds $program first, and man $page"
}

# The number of the Debian release that an os-release file names. Usage: release_number FILE
release_number() { sed -n 's/^VERSION_ID="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$1"; }

# On a machine of another architecture, with the requirements installed: the README's test line,
# its warnings made fatal. Where this machine runs its programs through an emulator, a test that
# cannot run there skips, and the README's line that shows why is run too.
check_architecture() {
    readme_step build-and-test "$user" "$clone" "export CXXFLAGS=-Werror && $test_line"
    if arch-test -n "$architecture" >/dev/null 2>&1; then
        skips_no_test "$logs/build-and-test.log" || fail "tests were skipped on $architecture"
        say "no warning, $(grep 'tests passed' "$logs/build-and-test.log"), none skipped"
    else
        say "no warning, $(grep 'tests passed' "$logs/build-and-test.log"); under the emulator, these skip:"
        readme_step why-skipped "$user" "$clone" "$skips_line"
        grep -A1 ': Skipped$' "$logs/why-skipped.log" | grep -v -e '^--$' -e ': Skipped$' || true
    fi
    say "passed in $((SECONDS - release_started)) s"
}

# Checks one release, given by its suite, on a machine of its own; all it says goes to its log.
# Given as SUITE:ARCHITECTURE, it checks the README's test line on that architecture instead.
check_release() {
    # Globals of the job, not locals: its cleanup runs after this function has returned.
    suite=${1%%:*}
    release_started=$SECONDS
    # shellcheck disable=SC2034 # say's prefix
    script_name="check-fresh-machine, $1"
    codename=$suite
    # This machine's architecture, or another, which 32-bit x86 is to the kernel too.
    local architecture=${1#"$suite"}
    architecture=${architecture#:}
    personality=()
    if [[ $architecture == i386 ]]; then personality=(setarch i686); fi
    # This machine's release for its own architecture, or another.
    local own_release=no
    if [[ $codename == "$own" && -z $architecture ]]; then own_release=yes; fi
    user=newcomer
    admin=root
    local include=()
    if [[ $own_release == no ]]; then
        admin=sudo
        include=(--include=sudo)
    fi
    if [[ -n $architecture ]]; then include+=(--architectures="$architecture"); fi
    # Under qemu-user, as the kernel registers it, a program runs with the credentials of its
    # caller whatever its set-user-ID bit, so sudo cannot work there: root runs root's lines.
    if [[ -n $architecture ]] && ! arch-test -n "$architecture" >/dev/null 2>&1; then admin=root; fi
    base=$(mktemp -d)
    machine="$base/machine"
    logs="$base/logs"
    mkdir "$logs"

    trap release_cleanup EXIT
    trap 'exit 143' TERM

    # The suite, its updates and its security updates, each from the archive that this machine
    # uses for its own release's.
    local suffix from sources=()
    for suffix in "" -updates -security; do
        from=$(release_archive "$own$suffix")
        if [[ -n $from ]]; then sources+=("deb $from $suite$suffix main"); fi
    done

    say "bootstrapping a minimal $codename, which installs recommended packages as Debian does"
    # dpkg that skips syncing every file it writes, and apt that fetches no translated
    # descriptions, are done sooner; what they install is the same.
    mmdebstrap --mode=root --variant=apt \
        --aptopt='APT::Install-Recommends "true"' --aptopt='Acquire::Languages "none"' \
        --dpkgopt=force-unsafe-io "${include[@]}" "$suite" "$machine" "${sources[@]}" \
        >"$logs/bootstrap.log" 2>&1 || {
        cat "$logs/bootstrap.log" >&2
        fail "could not bootstrap $codename from ${sources[*]}; mmdebstrap said:"$'\n'"$(grep -E '^(E|W): ' "$logs/bootstrap.log" | tail -n 5)"
    }
    # The tests need the system's devices, a terminal and processes, as on any machine.
    mount --rbind /dev "$machine/dev"
    mount --make-rslave "$machine/dev"
    mount -t proc proc "$machine/proc"
    say "bootstrapped $(sed -n 's/^PRETTY_NAME=//p' "$machine/etc/os-release") in $((SECONDS - release_started)) s"

    # This machine's useradd, working on the new machine's files: a minimal Debian 13 has none.
    useradd --root "$machine" -m -s /bin/bash "$user"
    local home="/home/$user" owner
    owner=$(chroot "$machine" id -u "$user"):$(chroot "$machine" id -g "$user")
    if [[ $admin == sudo ]]; then
        echo "$user ALL=(ALL) NOPASSWD: ALL" >"$machine/etc/sudoers.d/$user"
        say "$user may run every command as root with sudo"
    fi

    admin_step requirements "$home" "$requirements_line" yes

    # In a folder named as Korean users name theirs, with a space, so that every line of the
    # README runs in a path that is neither ASCII nor one word.
    local clone="$home/학생 성적/grade report"
    git clone -q "$root" "$machine$clone"
    chown -R "$owner" "$machine$home/학생 성적"

    if [[ -n $architecture ]]; then
        check_architecture
        return
    fi

    # A user who made their locale the usual way, which keeps it in the locale archive, and set it
    # in their shell with LANGUAGE, as desktop sessions do.
    if [[ $own_release == yes ]]; then
        readme_step user-locale root / \
            "sed -i '/^# en_US.UTF-8 UTF-8$/s/^# //' /etc/locale.gen && locale-gen"
        echo 'export LC_ALL=en_US.UTF-8 LANGUAGE=en_US:en' >>"$machine$home/.profile"
        local shell_locale
        # shellcheck disable=SC2016 # the user's shell expands them
        shell_locale=$(on_machine "$user" "$home" 'echo "$LC_ALL $LANGUAGE $(locale charmap 2>&1)"' </dev/null)
        [[ $shell_locale == "en_US.UTF-8 en_US:en UTF-8" ]] ||
            fail "the user's shell is not in en_US.UTF-8 with LANGUAGE=en_US:en: $shell_locale"
        say "$user's shell has LC_ALL=en_US.UTF-8 LANGUAGE=en_US:en, made with locale-gen"
    fi

    readme_step build-and-run "$user" "$clone" "$run_line"
    shows_report "$logs/build-and-run.log" || {
        cat "$logs/build-and-run.log" >&2
        fail "the build-and-run line does not show the report"
    }
    readme_step build-and-test "$user" "$clone" "$test_line"
    skips_no_test "$logs/build-and-test.log" || fail "tests were skipped on the fresh machine"
    say "$(grep 'tests passed' "$logs/build-and-test.log"), none skipped"
    # The README's line that shows why a test skips; neither leaves anything in the source but the
    # build folder, which git ignores.
    readme_step why-skipped "$user" "$clone" "$skips_line"
    readme_step source-status "$user" "$clone" "git status --porcelain --ignored"
    [[ $(cat "$logs/source-status.log") == '!! build/' ]] ||
        fail "the README's lines left in the source:"$'\n'"$(cat "$logs/source-status.log")"
    say "the build and the tests leave nothing in the source but build/"

    # Files that git does not track: the report kept as the README suggests, and a folder.
    readme_step untracked-files "$user" "$clone" "$keep_line && mkdir notes && echo draft >notes/todo"
    readme_step release-tarball "$user" "$clone" "$tarball_line"
    local tarballs
    tarballs=("$machine$clone"/grade-report-*.tar.gz)
    [[ ${#tarballs[@]} -eq 1 && -f ${tarballs[0]} ]] || fail "the tarball line made no one tarball"
    mv "${tarballs[0]}" "$machine$home/"
    local tarball
    tarball="$machine$home/$(basename "${tarballs[0]}")"
    readme_step release-tarball-again "$user" "$clone" "$tarball_line"
    cmp "$tarball" "${tarballs[0]}" || fail "the tarball line made different bytes the second time"
    cp "$tarball" "$work/$suite.tar.gz"
    local folder
    folder=$(basename "$tarball" .tar.gz)
    # The clone is of the commit that HEAD names here.
    git -C "$root" ls-tree -r --name-only HEAD | sort >"$logs/tracked"
    # Its files, not its folders.
    tar -tzf "$tarball" | sed -n "s|^$folder/\(.*[^/]\)$|\1|p" | sort >"$logs/in-tarball"
    diff "$logs/in-tarball" "$logs/tracked" >&2 ||
        fail "the release tarball does not hold exactly the files that git tracks (<: only in it)"
    say "$(basename "$tarball") holds the $(wc -l <"$logs/tracked") files that git tracks, the same bytes twice"

    usr_local >"$logs/usr-local-before"
    admin_step cmake-install "$clone" "$install_line"
    cp "$machine$clone/build/install_manifest.txt" "$logs/installed-files"
    grep -qx /usr/local/bin/grade-report "$logs/installed-files" ||
        fail "the install's manifest does not list /usr/local/bin/grade-report"
    admin_step man-db "$home" "$man_line" yes
    found_first /usr/local/bin/grade-report
    admin_step removal "$clone" "$removal_line"
    none_remain "the removal" "$logs/installed-files"
    # All that /usr/local held stays as it was; only folders are new, which the install made.
    usr_local >"$logs/usr-local-after"
    local lost new left
    lost=$(comm -23 "$logs/usr-local-before" "$logs/usr-local-after")
    new=$(comm -13 "$logs/usr-local-before" "$logs/usr-local-after")
    left=$(grep -v '^d ' <<<"$new" || true)
    [[ -z $lost ]] || fail "the removal took away, or changed, what /usr/local held:"$'\n'"$lost"
    [[ -z $left ]] || fail "the removal left in /usr/local:"$'\n'"$left"
    say "none of the $(grep -c '' "$logs/installed-files") installed files remain; all that" \
        "/usr/local held is as it was, beside the empty folders that the install made:" \
        "$(awk '{ printf "%s ", $4 }' <<<"$new")"
    admin_step removal-again "$clone" "$removal_line"
    # The list is root's now: once root has removed it too, the tree's owner installs from the
    # tree in a prefix of their own, and removes that install.
    admin_step root-list "$clone" "$list_line"
    readme_step own-install "$user" "$clone" "$install_line --prefix ~/.local"
    [[ -x $machine$home/.local/bin/grade-report ]] || fail "the user's install wrote no ~/.local/bin/grade-report"
    readme_step own-removal "$user" "$clone" "$removal_line"
    [[ ! -e $machine$home/.local/bin/grade-report ]] || fail "the user's removal left ~/.local/bin/grade-report"
    say "after root's removal of its install and list, $user installs in ~/.local, and removes it"

    # Added to another project, on a CMake older than this machine's, which CI checks so.
    local cmake_version
    cmake_version=$(cmake_version chroot "$machine" cmake)
    if dpkg --compare-versions "$cmake_version" lt "$(cmake_version cmake)"; then
        readme_step cmake-project "$user" "$clone" "bash scripts/check-cmake-project.sh"
    fi

    # The package presets need a newer CMake than some releases have, as the README says.
    if ! dpkg --compare-versions "$cmake_version" ge "$presets_cmake"; then
        say "NOT making the packages: the README's presets need CMake $presets_cmake, and" \
            "$codename has $cmake_version"
        say "passed in $((SECONDS - release_started)) s"
        return
    fi

    admin_step package-requirements "$home" "$deb_requirements_line" yes
    readme_step package-in-clone "$user" "$clone" "$deb_line"
    readme_step package-from-tarball "$user" "$home" "$unpack_line && $deb_line"
    local unpacked="$home/$folder"
    local debs from_tarball
    debs=("$machine$clone"/dist/grade-report_*.deb)
    from_tarball=("$machine$unpacked"/dist/grade-report_*.deb)
    [[ ${#debs[@]} -eq 1 && -f ${debs[0]} && ${#from_tarball[@]} -eq 1 && -f ${from_tarball[0]} ]] ||
        fail "the deb preset did not leave one package in each dist/"
    cmp "${debs[0]}" "${from_tarball[0]}" ||
        fail "the packages made in the clone and from the release tarball differ"
    say "the package made in the clone and from the release tarball are the same $(wc -c <"${debs[0]}") bytes"
    # This machine's release is checked so by check-reproducible.sh, with this machine's CMake.
    if [[ $own_release == no ]]; then
        local exported
        mapfile -t exported < <(exported_build_variables)
        cp "${debs[0]}" "$logs/package.deb"
        readme_step package-from-a-shell-that-exports "$user" "$clone" \
            "rm -rf build-deb && export $(printf '%q ' "${exported[@]}")&& $deb_line"
        cmp "$logs/package.deb" "${debs[0]}" ||
            fail "the package made from a shell that exports ${exported[*]} differs"
        say "the same bytes from a shell that exports ${exported[*]}"
    fi

    package_files "${debs[0]}" >"$logs/package-files"
    admin_step package-install "$clone" "$deb_install_line" yes
    local status=0
    on_machine "$user" "$home" /usr/bin/grade-report </dev/null >"$logs/installed.out" 2>&1 || status=$?
    [[ $status -eq 0 ]] || fail "the installed /usr/bin/grade-report exited with status $status"
    cmp "$logs/installed.out" "$golden" ||
        fail "the installed /usr/bin/grade-report does not write the golden transcript"
    say "the installed /usr/bin/grade-report writes the golden transcript"
    # Beside the package, a CMake install comes first, until it is removed.
    admin_step cmake-install-beside "$clone" "$install_line"
    cp "$machine$clone/build/install_manifest.txt" "$logs/installed-files"
    found_first /usr/local/bin/grade-report
    admin_step removal-beside "$clone" "$removal_line"
    found_first /usr/bin/grade-report /usr/share/man/man1/grade-report.1.gz

    # The user commits a change to a document, with a time older than its parent's, as a rebase or
    # a slow clock gives, and makes and installs the package again with the README's lines: the
    # package of the same version replaces the installed one.
    readme_step later-commit "$user" "$clone" "echo 'A line of my own.' >>README.md && GIT_COMMITTER_DATE=\"\$((\$(git log -1 --format=%ct) - 60)) +0000\" git -c user.name=Newcomer -c user.email=newcomer@example.org commit -q -a -m 'A later commit, dated earlier'"
    readme_step package-of-later-commit "$user" "$clone" "$deb_line"
    local later
    later=("$machine$clone"/dist/grade-report_*.deb)
    [[ ${#later[@]} -eq 1 && -f ${later[0]} ]] ||
        fail "after a later commit, the deb preset left ${#later[@]} packages in dist/, not one"
    admin_step package-reinstall "$clone" "$deb_install_line" yes
    zcat "$machine/usr/share/doc/grade-report/README.md.gz" | cmp -s - "$machine$clone/README.md" ||
        fail "after the later commit's package, the installed README is not the later commit's"
    say "the later commit's package of the same version, $(dpkg-deb -f "${later[0]}" Version), replaced the installed one"
    debs=("${later[@]}")
    admin_step package-purge "$clone" "$purge_line" yes
    none_remain "the purge" "$logs/package-files"
    [[ ! -e $machine/usr/share/doc/grade-report ]] ||
        fail "/usr/share/doc/grade-report remains after the purge"
    say "none of the package's $(wc -l <"$logs/package-files") files remain"

    # CI checks the package made on this machine's release with check-deb.sh; the one made on
    # another release is checked there, with that release's lintian, hardening-check and default
    # build flags. The Windows zip is made on this machine's release.
    if [[ $own_release == no ]]; then
        readme_step check-deb root "$clone" "GRADE_REPORT_INSTALL_MISSING=yes bash scripts/check-deb.sh $(printf %q "${debs[0]#"$machine"}")"
        # The README: a package made on Debian 13 does not install on Debian 12.
        local floor libc
        floor=$(dpkg-deb -f "${debs[0]}" Depends | sed -n 's/.*libc6 (>= \([^)]*\)).*/\1/p')
        libc=$(dpkg-query -W -f='${Version}' "libc6:$(dpkg --print-architecture)")
        if [[ $(release_number /etc/os-release) == 12 &&
            $(release_number "$machine/etc/os-release") == 13 ]]; then
            dpkg --compare-versions "$floor" gt "$libc" ||
                fail "the package made on Debian 13 depends on libc6 (>= $floor), which this Debian 12's $libc satisfies"
            say "the package made here depends on libc6 (>= $floor), newer than this Debian 12's $libc"
        fi
    else
        admin_step windows-requirements "$home" "$windows_requirements_line" yes
        readme_step windows-zip "$user" "$clone" "$windows_line"
        local zips
        zips=("$machine$clone"/dist/grade-report-*-win32.zip)
        [[ ${#zips[@]} -eq 1 && -f ${zips[0]} ]] || fail "the win32 preset left no one zip in dist/"
        folder=$(basename "${zips[0]}" .zip)
        local held
        # By its plain name: cmake -E tar cannot read a path of Korean letters in the C locale.
        held=$(cd "$(dirname "${zips[0]}")" && cmake -E tar tf "$folder.zip" | sort | tr '\n' ' ')
        local expected
        expected=$(zip_files | sed "s|^|$folder/|" | tr '\n' ' ')
        [[ $held == "$expected" ]] ||
            fail "$(basename "${zips[0]}") holds $held, not the program and packaging/documents: $expected"
        say "$(basename "${zips[0]}") holds $held"
    fi

    say "passed in $((SECONDS - release_started)) s"
}

set -m
for suite in "${suites[@]}"; do
    say "checking $suite on a fresh machine; its log is shown when every release is done"
    check_release "$suite" </dev/null >"$work/$suite.log" 2>&1 &
    children+=($!)
done
failed=()
for i in "${!suites[@]}"; do
    wait "${children[$i]}" || failed+=("${suites[$i]}")
done
children=()
set +m
show_logs
((${#failed[@]} == 0)) || fail "the check of ${failed[*]} failed: its log above says why"
# git before 2.38 compressed with gzip, and since with zlib, so the tar within is compared.
releases=()
for suite in "${suites[@]}"; do
    if [[ -f $work/$suite.tar.gz ]]; then releases+=("$suite"); fi
done
for suite in "${releases[@]:1}"; do
    cmp <(zcat "$work/${releases[0]}.tar.gz") <(zcat "$work/$suite.tar.gz") ||
        fail "git archive made different release tarballs on ${releases[0]} and $suite"
done
if ((${#releases[@]} > 1)); then say "the release tarball holds the same tar on ${releases[*]}"; fi
say "passed in $((SECONDS - started)) s on a fresh ${suites[*]}"
