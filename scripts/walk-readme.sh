#!/usr/bin/env bash
# Walks the README, in its order, as root of the fresh machine that it runs in, from the clone in
# the home of the user newcomer that holds it, with the lines that check-fresh-machine.sh read
# and put in /root/readme-lines.sh: newcomer runs the user's lines, and root's run as root (KIND
# own, the checking machine's release) or with sudo (other). On another architecture the test
# line alone runs, warnings fatal (native), or under an emulator (emulated). Each step that it
# finishes goes into /root/walk/steps, with its user, and "whole" at the end.
# Usage: walk-readme.sh KIND CMAKE RELEASE LIBC (the checking machine's versions of CMake, Debian
# and libc6)
set -euo pipefail

clone=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/common.sh
. "$clone/scripts/common.sh"
kind=$1 host_cmake=$2 host_release=$3 host_libc=$4
user=newcomer
home=/home/$user
golden="$clone/tests/data/transcript.golden"
logs=/root/walk
mkdir -p "$logs"
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
script_name="walk-readme, $release $(dpkg --print-architecture)"
started=$SECONDS

# The README's lines, as the host read them.
# shellcheck source=/dev/null
. /root/readme-lines.sh

# A login shell of WHO, in FOLDER, runs a line. Usage: as WHO FOLDER LINE
as() { runuser -l "$1" -c "set -o pipefail && cd $(printf %q "$2") && $3"; }
# Runs a line, its output kept in a log of its own, shown when it fails.
# Usage: step NAME WHO FOLDER LINE [yes] (yes answers yes to every question)
printf 'y\n%.0s' {1..100} >"$logs/yes"
step() {
    local step_started=$SECONDS status=0 answers=/dev/null
    if [[ ${5:-} == yes ]]; then answers=$logs/yes; fi
    say "$1, as $2 in $3: $4"
    as "$2" "$3" "$4" <"$answers" >"$logs/$1.log" 2>&1 || status=$?
    ((status == 0)) || { cat "$logs/$1.log" && fail "$1 failed, status $status: $4"; }
    say "$1: done in $((SECONDS - step_started)) s"
    echo "$1 $2" >>"$logs/steps"
}
whole() {
    echo whole >>"$logs/steps"
    say "passed in $((SECONDS - started)) s"
    exit 0
}
# Runs a line that the README runs as root: as root, or as the user with sudo before each apt-get
# of the line, else before the line. Usage: root_step NAME FOLDER LINE [yes]
root_step() {
    if [[ $by_root == yes ]]; then
        step "$1" root "$2" "$3" "${4:-}"
    elif [[ $3 == *apt-get* ]]; then
        step "$1" "$user" "$2" "${3//apt-get/sudo apt-get}" "${4:-}"
    else
        step "$1" "$user" "$2" "sudo $3" "${4:-}"
    fi
}
# Fails unless the user's shell finds PROGRAM first on the PATH, and man PAGE.
# Usage: found_first PROGRAM PAGE
found_first() {
    local found
    found=$(as "$user" "$home" "command -v grade-report; man -w grade-report" </dev/null) || true
    [[ $found == "$1"$'\n'"$2" ]] || fail "the user's shell finds, and man, ${found:-nothing}, not $1 and $2"
}

# Root's lines run as root on the checking machine's release, and under qemu-user, where a program
# runs with its caller's credentials whatever its set-user-ID bit, so that sudo cannot work.
by_root=yes
if [[ $kind == other || $kind == native ]]; then
    by_root=no
    echo "$user ALL=(ALL) NOPASSWD: ALL" >"/etc/sudoers.d/$user"
fi
say "on $(sed -n 's/^PRETTY_NAME=//p' /etc/os-release)"
root_step requirements "$home" "$requirements_line" yes

if [[ $kind == native || $kind == emulated ]]; then
    # The host holds this build's log and cache to no test skipped, but under an emulator, and
    # to warnings fatal and none given.
    step build-and-test "$user" "$clone" "export CXXFLAGS=-Werror && $test_line"
    if [[ $kind == emulated ]]; then
        step why-skipped "$user" "$clone" "$skips_line"
        grep -A1 ': Skipped$' "$logs/why-skipped.log" | grep -v -e '^--$' -e ': Skipped$' || true
    fi
    whole
fi

# A user who made their locale the usual way, which keeps it in the locale archive, and set it
# in their shell with LANGUAGE, as desktop sessions do; on other releases, no locale is set.
if [[ $kind == own ]]; then
    step user-locale root / "sed -i '/^# en_US.UTF-8 UTF-8$/s/^# //' /etc/locale.gen && locale-gen"
    echo 'export LC_ALL=en_US.UTF-8 LANGUAGE=en_US:en' >>"$home/.profile"
    # shellcheck disable=SC2016 # the user's shell expands them
    shell_locale=$(as "$user" "$home" 'echo "$LC_ALL $LANGUAGE $(locale charmap 2>&1)"' </dev/null)
    [[ $shell_locale == "en_US.UTF-8 en_US:en UTF-8" ]] ||
        fail "the user's shell is not in en_US.UTF-8 with LANGUAGE=en_US:en: $shell_locale"
fi

step build-and-run "$user" "$clone" "$run_line"
shows_report "$logs/build-and-run.log" || fail "the build-and-run line does not show the report"
step build-and-test "$user" "$clone" "$test_line"
step why-skipped "$user" "$clone" "$skips_line"
step source-status "$user" "$clone" "git status --porcelain --ignored"
[[ $(cat "$logs/source-status.log") == '!! build/' ]] ||
    fail "the README's lines left in the source:"$'\n'"$(cat "$logs/source-status.log")"

# Beside files that git does not track, the report kept as the README suggests and a folder, the
# tarball that the guide's release steps make holds the files that git tracks, the same bytes each
# time.
step untracked-files "$user" "$clone" "$keep_line && mkdir notes && echo draft >notes/todo"
step release-tarball "$user" "$clone" "$tarball_line"
tarballs=("$clone"/grade-report-*.tar.gz)
[[ ${#tarballs[@]} -eq 1 && -f ${tarballs[0]} ]] || fail "the tarball line made no one tarball"
tarball="$home/$(basename "${tarballs[0]}")"
mv "${tarballs[0]}" "$tarball"
step release-tarball-again "$user" "$clone" "$tarball_line"
same_bytes "the tarball line, run twice" "$tarball" "${tarballs[0]}"
folder=$(basename "$tarball" .tar.gz)
step tracked "$user" "$clone" "git ls-tree -r --name-only HEAD"
tar -tzf "$tarball" | sed -n "s|^$folder/\(.*[^/]\)$|\1|p" | sort >"$logs/in-tarball"
diff "$logs/in-tarball" <(sort "$logs/tracked.log") ||
    fail "the release tarball does not hold exactly the files that git tracks (<: only in it)"
# git before 2.38 compressed with gzip, and since with zlib: check-fresh-machine.sh compares the
# tar within on every release.
zcat "$tarball" | sha256sum | cut -d' ' -f1 >"$logs/tar"

# The host holds /usr/local after the walk to what it held before.
root_step cmake-install "$clone" "$install_line"
grep -qx /usr/local/bin/grade-report "$clone/build/install_manifest.txt" ||
    fail "the install's list does not name /usr/local/bin/grade-report"
root_step man-db "$home" "$man_line" yes
# Debian's /usr/local/man leads to /usr/local/share/man.
found_first /usr/local/bin/grade-report /usr/local/man/man1/grade-report.1
root_step removal "$clone" "$removal_line"
root_step removal-again "$clone" "$removal_line"
# Once root has removed its install and its list, the tree's owner installs in a prefix of their
# own, and removes that install.
root_step root-list "$clone" "$list_line"
step own-install "$user" "$clone" "$install_line --prefix ~/.local"
[[ -x $home/.local/bin/grade-report ]] || fail "the user's install wrote no ~/.local/bin/grade-report"
step own-removal "$user" "$clone" "$removal_line"
[[ ! -e $home/.local/bin/grade-report ]] || fail "the user's removal left ~/.local/bin/grade-report"

cmake_version=$(cmake_version)
# Added to another project, on a CMake older than the checking machine's, which CI checks so.
if dpkg --compare-versions "$cmake_version" lt "$host_cmake"; then
    step cmake-project "$user" "$clone" "bash scripts/check-cmake-project.sh"
fi
if ! dpkg --compare-versions "$cmake_version" ge "$packages_cmake"; then
    say "NOT making the packages: the README's presets need CMake $packages_cmake, and $release" \
        "has $cmake_version"
    whole
fi

root_step package-requirements "$home" "$deb_requirements_line" yes
step package-in-clone "$user" "$clone" "$deb_line"
step package-from-tarball "$user" "$home" "$unpack_line && $deb_line"
debs=("$clone"/dist/grade-report_*.deb)
from_tarball=("$home/$folder"/dist/grade-report_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} && ${#from_tarball[@]} -eq 1 && -f ${from_tarball[0]} ]] ||
    fail "the deb preset did not leave one package in each dist/"
same_bytes "the packages made in the clone and from the tarball" "${debs[0]}" "${from_tarball[0]}"
# check-reproducible.sh proves this on the checking machine's release, with its CMake.
if [[ $kind == other ]]; then
    mapfile -t exported < <(exported_build_variables)
    cp "${debs[0]}" "$logs/package.deb"
    step package-from-a-shell-that-exports "$user" "$clone" \
        "rm -rf build-deb && export $(printf '%q ' "${exported[@]}")&& $deb_line"
    same_bytes "the package made from a shell that exports ${exported[*]}" "$logs/package.deb" "${debs[0]}"
fi

# Over a package whose version named a commit after 1.0.0, which packages had before they took
# the release's version, the README's line installs this one without a question asked.
commit_version=1.0.0+git20261231.235959.52f87aa
package=$(dpkg-deb -f "${debs[0]}" Package)
dpkg-deb -R "${debs[0]}" "$logs/old"
sed -i "s/^Version: .*/Version: $commit_version/" "$logs/old/DEBIAN/control"
dpkg-deb --root-owner-group -b "$logs/old" "$logs/old.deb" >/dev/null
step old-package root / "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $logs/old.deb"
[[ $(dpkg-query -W -f='${Version}' "$package") == "$commit_version" ]] ||
    fail "$package $commit_version is not installed before the README's line"
root_step package-install "$clone" "$deb_install_line"
version=$(dpkg-query -W -f='${Version}' "$package")
[[ $version == "$(dpkg-deb -f "${debs[0]}" Version)" ]] || fail "after the README's line, $package $version is installed"
status=0
as "$user" "$home" /usr/bin/grade-report </dev/null >"$logs/installed.out" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "the installed /usr/bin/grade-report exited with status $status"
cmp "$logs/installed.out" "$golden" || fail "the installed /usr/bin/grade-report does not write the golden transcript"
# Beside the package, a CMake install comes first until it is removed.
root_step cmake-install-beside "$clone" "$install_line"
found_first /usr/local/bin/grade-report /usr/local/man/man1/grade-report.1
root_step removal-beside "$clone" "$removal_line"
found_first /usr/bin/grade-report /usr/share/man/man1/grade-report.1.gz

# The user commits a change to a document, with a time older than its parent's, as a rebase or
# a slow clock gives, and makes and installs the package again with the README's lines: the
# package of the same version replaces the installed one.
step later-commit "$user" "$clone" "echo 'A line of my own.' >>README.md && GIT_COMMITTER_DATE=\"\$((\$(git log -1 --format=%ct) - 60)) +0000\" git -c user.name=Newcomer -c user.email=newcomer@example.org commit -q -a -m 'A later commit, dated earlier'"
step package-of-later-commit "$user" "$clone" "$deb_line"
later=("$clone"/dist/grade-report_*.deb)
[[ ${#later[@]} -eq 1 && -f ${later[0]} ]] || fail "after a later commit, the deb preset left ${#later[@]} packages in dist/, not one"
root_step package-reinstall "$clone" "$deb_install_line" yes
zcat /usr/share/doc/grade-report/README.md.gz | cmp -s - "$clone/README.md" ||
    fail "after the later commit's package, the installed README is not the later commit's"
package_files "${later[0]}" >"$logs/package-files"
# The files of the package that are there, as files or links: before the purge, every one.
there() { while read -r file; do if [[ -e $file || -L $file ]]; then echo "$file"; fi; done <"$logs/package-files"; }
[[ -s $logs/package-files && $(there) == "$(cat "$logs/package-files")" ]] ||
    fail "before the purge, the package's files are not all there:"$'\n'"$(there)"
root_step package-purge "$clone" "$purge_line" yes
[[ -z $(there) ]] || fail "after the purge these remain:"$'\n'"$(there)"
[[ ! -e /usr/share/doc/grade-report ]] || fail "/usr/share/doc/grade-report remains after the purge"

# The package made on the checking machine's release is checked there by check-deb.sh, and the
# Windows zip made there is checked by check-windows.sh.
if [[ $kind == other ]]; then
    step check-deb root "$clone" "GRADE_REPORT_INSTALL_MISSING=yes bash scripts/check-deb.sh $(printf %q "${later[0]}")"
    floor=$(dpkg-deb -f "${later[0]}" Depends | sed -n 's/.*libc6 (>= \([^)]*\)).*/\1/p')
    if [[ $host_release == 12 && $(. /etc/os-release && echo "$VERSION_ID") == 13 ]]; then
        dpkg --compare-versions "$floor" gt "$host_libc" ||
            fail "the package made on Debian 13 depends on libc6 (>= $floor), which Debian 12's $host_libc satisfies"
    fi
else
    root_step windows-requirements "$home" "$windows_requirements_line" yes
    step windows-zip "$user" "$clone" "$windows_line"
    [[ -f $clone/$zip_name ]] || fail "the win32 preset made no $zip_name"
fi
whole
