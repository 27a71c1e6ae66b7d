#!/usr/bin/env bash
# Checks the CMake project as its users meet it. Added to another project, it builds a program
# that writes the golden transcript; it leaves the parent's build type, packages, dashboard and
# tests alone unless asked for its tests, which then pass; and it adds nothing to the parent's
# install unless the parent sets GRADE_REPORT_INSTALL=ON, with which its program, manual page and
# documents, these in a folder of their own, are installed with the parent's files. At the top
# level, in a build folder whose name holds ' and $: CMAKE_INSTALL_DOCDIR names the documents'
# folder; the install makes its folders rwxr-xr-x whatever the umask, writes through no link at
# the names of its records, and stops before it installs anything where it cannot write them; the
# uninstall removes each file that is still what an install wrote, even one that stopped part way,
# and the folders that installs made, whatever bytes the prefix holds, staged or not, after two
# trees' installs into one prefix, after a package was made from the build; and it keeps, naming
# them, files that have changed or are reached through a link since, and whatever lies outside the
# prefix, whatever its record says. Configured without GoogleTest, it stops with a message that says what to do. The installs by
# another user need root; run by another user, it says that it leaves them out.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
golden="$root/tests/data/transcript.golden"
work=$(mktemp -d)
mounted=
trap 'if [[ -n $mounted ]]; then umount "$mounted"; fi; rm -rf "$work"' EXIT
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"
# The caller's DESTDIR would stage every install here.
unset DESTDIR

need cmake:cmake make:make g++:g++ /usr/include/gtest/gtest.h:libgtest-dev

say "a parent project that adds this one"
mkdir "$work/parent"
cat >"$work/parent/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES CXX)
include(GNUInstallDirs)
# A parent with tests and documents of its own, and no dashboard.
option(BUILD_TESTING "Build the tests" ON)
enable_testing()
file(WRITE "${CMAKE_BINARY_DIR}/README.md" "parent\n")
install(FILES "${CMAKE_BINARY_DIR}/README.md" DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_subdirectory("${GRADE_REPORT_SOURCE_DIR}" grade-report)
CMAKE
build="$work/build"
cmake -S "$work/parent" -B "$build" -G "Unix Makefiles" -DGRADE_REPORT_SOURCE_DIR="$root" >"$work/configure.log" ||
    { cat "$work/configure.log" >&2; fail "the parent does not configure"; }
cmake --build "$build" -j 2 >/dev/null || fail "the parent does not build"

status=0
"$build/grade-report/grade-report" >"$work/transcript" || status=$?
[[ $status -eq 0 ]] || fail "grade-report built by the parent exited with status $status"
cmp "$work/transcript" "$golden" || fail "grade-report built by the parent does not write the golden transcript"
say "the parent builds grade-report, which writes the golden transcript"

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -z $build_type ]] || fail "the parent's empty build type became $build_type"
[[ ! -e $build/CPackConfig.cmake ]] || fail "the parent has a CPackConfig.cmake it did not ask for"
targets=$(make -C "$build" help)
if grep -q Experimental <<<"$targets"; then
    fail "the parent has CTest's dashboard targets, which it did not ask for"
fi
tests() {
    local count
    count=$(ctest --test-dir "$build" -N | sed -n 's/^Total Tests: \([0-9][0-9]*\)$/\1/p')
    [[ -n $count ]] || fail "ctest lists no tests in $build"
    echo "$count"
}
count=$(tests)
[[ $count -eq 0 ]] || fail "the parent runs $count tests of grade-report, which it did not ask for"
say "its build type stays empty; no packages, no dashboard targets and no tests of grade-report"

# Installs the parent's build in a new folder, and prints the files there.
install_parent() {
    cmake --install "$build" --prefix "$work/$1" >/dev/null || fail "the parent does not install"
    (cd "$work/$1" && find . ! -type d | sed 's|^\./||' | sort)
}
files=$(install_parent installed-default)
[[ $files == share/doc/parent/README.md ]] ||
    fail "by default the parent installs more than its own README:"$'\n'"$files"
say "by default the parent installs its own README and none of grade-report's files"

# The option adds install rules and changes nothing that is built, so configuring again will do.
cmake "$build" -DGRADE_REPORT_INSTALL=ON >/dev/null ||
    fail "the parent does not configure with GRADE_REPORT_INSTALL=ON"
files=$(install_parent installed)
expected=$({ printf '%s\n' bin/grade-report share/doc/parent/README.md share/man/man1/grade-report.1 &&
    shipped_documents installed | sed 's|^|share/doc/grade-report/|'; } | sort)
[[ $files == "$expected" ]] ||
    fail "with GRADE_REPORT_INSTALL=ON the parent installs"$'\n'"$files"$'\n'"and not"$'\n'"$expected"
status=0
"$work/installed/bin/grade-report" >"$work/transcript" || status=$?
[[ $status -eq 0 ]] || fail "the installed grade-report exited with status $status"
cmp "$work/transcript" "$golden" ||
    fail "the installed grade-report does not write the golden transcript"
while read -r file; do
    cmp "$work/installed/share/doc/grade-report/$file" "$root/$file" ||
        fail "the installed share/doc/grade-report/$file is not grade-report's"
done < <(shipped_documents installed)
cmp "$work/installed/share/man/man1/grade-report.1" "$root/man/grade-report.1" ||
    fail "the installed manual page is not grade-report's"
[[ $(cat "$work/installed/share/doc/parent/README.md") == parent ]] ||
    fail "installing grade-report overwrote the parent's README"
say "with GRADE_REPORT_INSTALL=ON it installs its program, page and documents, apart from the parent's"

cmake "$build" -DGRADE_REPORT_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j 2 >/dev/null || fail "the parent does not build grade-report's tests"
ctest --test-dir "$build" --parallel 2 --output-on-failure >"$work/ctest.log" ||
    { cat "$work/ctest.log" >&2; fail "grade-report's tests fail in the parent"; }
count=$(tests)
[[ $count -gt 0 ]] || fail "asked for, grade-report's tests are not in the parent"
say "asked for with GRADE_REPORT_BUILD_TESTS=ON, its $count tests are built and pass"

say "installing and uninstalling the project at the top level"
# The source as the tree holds it, where the user nobody can read it too, and a build folder whose
# name holds ' and $, on which a command that the shell reads unquoted fails.
source="$work/source"
mkdir "$source"
tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./dist -cf - . | tar -x -C "$source"
# tar gives it the mode of the source's own folder, which a clone into a folder that mktemp made
# has rwx------.
chmod 755 "$source"
# Usage: build_tree SOURCE BUILD
build_tree() {
    { cmake -S "$1" -B "$2" -G "Unix Makefiles" -DBUILD_TESTING=OFF && cmake --build "$2" -j 2; } \
        >"$work/top.log" 2>&1 || { cat "$work/top.log" >&2; fail "the project does not build in $2"; }
}
top="$work/it's \$top"
build_tree "$source" "$top"
record="$top/install_record.txt"
# Files where no install below writes, which no uninstall may remove: at the real prefix of the
# staged installs, where each prefix ends if its path is cut at a byte beyond ASCII or at ';', and
# where a record names files that no install wrote.
decoy="$work/decoy"
mapfile -t decoys < <(printf '%s\n' bin/grade-report share/man/man1/grade-report.1 &&
    shipped_documents installed | sed 's|^|share/doc/grade-report/|')
for file in "${decoys[@]}"; do
    mkdir -p "$(dirname "$decoy/$file")"
    echo decoy >"$decoy/$file"
done
decoys_stay() {
    for file in "${decoys[@]}"; do
        [[ $(cat "$decoy/$file" 2>/dev/null) == decoy ]] ||
            fail "$1 removed or changed $decoy/$file"
    done
}
# Whether an install put the program, the page and the documents, these in the folder DOCS of the
# prefix, under ROOT (the prefix, or where DESTDIR put it). Usage: installed ROOT [DOCS]
installed() {
    local docs=${2:-share/doc/grade-report} document
    [[ -x $1/bin/grade-report && -f $1/share/man/man1/grade-report.1 ]] || return
    while read -r document; do
        cmp -s "$1/$docs/$document" "$root/$document" || return
    done < <(shipped_documents installed)
}
# Whether nothing is left of an install whose prefix it made, under ROOT, nor the records.
# Usage: uninstalled ROOT
uninstalled() {
    [[ ! -e $1 && ! -e $record && ! -e $top/install_manifest.txt ]]
}
# With the caller's DESTDIR, from the top build or the one given. Usage: install_under PREFIX [BUILD]
install_under() {
    cmake --install "${2:-$top}" --prefix "$1" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log" >&2; fail "the project does not install under $1"; }
}
# An install that must fail. Usage: install_fails PREFIX CASE
install_fails() {
    if cmake --install "$top" --prefix "$1" >"$work/install.log" 2>&1; then
        fail "$2: the install succeeded"
    fi
}
uninstall() { cmake --build "${1:-$top}" --target uninstall >"$work/uninstall.log" 2>&1; }
# Usage: uninstall_works CASE [BUILD]
uninstall_works() {
    uninstall "${2:-}" || { cat "$work/uninstall.log" >&2; fail "$1: the uninstall failed"; }
    decoys_stay "$1: the uninstall"
}
# Whether the last uninstall's, or install's, messages say TEXT; CMake breaks them into lines
# where it will.
uninstall_said() { tr -s ' \n' ' ' <"$work/uninstall.log" | grep -qF -- "$1"; }
install_said() { tr -s ' \n' ' ' <"$work/install.log" | grep -qF -- "$1"; }
# Usage: must_say TEXT CASE
must_say() {
    uninstall_said "$1" || fail "$2: the uninstall does not say '$1':"$'\n'"$(cat "$work/uninstall.log")"
}
# What lies in a folder, one path a line. Usage: contents FOLDER
contents() { (cd "$1" && find . -mindepth 1 | sort); }
# Installs under a prefix, runs a command if one is given, and uninstalls.
# Usage: round_trip PREFIX [DOCS [COMMAND...]]
round_trip() {
    install_under "$1"
    installed "$1" "${2:-}" || fail "the install under $1 is not complete"
    if (($# > 2)); then "${@:3}" >/dev/null || fail "${*:3} failed"; fi
    uninstall_works "the uninstall from $1"
    uninstalled "$1" || fail "the uninstall from $1 left files, folders that it made, or the records"
}

for prefix in "$work/p/café$decoy" "$work/p/it's \$HOME [x] #설치$decoy" \
    "$work/p/#]y[ "$'\xc7\xd0\xbb\xfd'"$decoy" "$work/p/a[b$decoy" "$work/p/c;d$decoy" \
    "$work/p//e/./f//"; do
    round_trip "$prefix"
done
say "the uninstall removes every installed file and folder, and no other, under prefixes with" \
    "accents, Korean in UTF-8 and EUC-KR, spaces, ', \$, [, ], #, an unpaired bracket, ;, // and ."
round_trip "$work/twice" share/doc/grade-report install_under "$work/twice"
(cd "$work" && install_under relative)
installed "$work/relative" || fail "the install with a relative prefix is not in $work/relative"
uninstall_works "the uninstall of a relative prefix"
uninstalled "$work/relative" || fail "the uninstall of a relative prefix left files or folders"
DESTDIR="$work/root-stage" install_under /
installed "$work/root-stage" || fail "the install to / under DESTDIR is not in $work/root-stage"
DESTDIR="$work/root-stage" uninstall_works "the uninstall from / under DESTDIR"
uninstalled "$work/root-stage" || fail "the uninstall from / under DESTDIR left files or folders"
uninstall_works "a second uninstall in a row"
must_say "No install from this build is left to undo" "a second uninstall in a row"
say "and after an install made twice, to a prefix relative to where it ran, and to / staged;" \
    "a second uninstall says that no install is left to undo"

# Files that are no longer what the install wrote: other bytes, a link in a file's place (to the
# same bytes), and files reached through a folder that has become a link (to the same bytes).
prefix="$work/changed"
install_under "$prefix"
echo other >"$prefix/bin/grade-report"
page="$prefix/share/man/man1/grade-report.1"
mv "$page" "$work/page"
ln -s "$work/page" "$page"
docs="$prefix/share/doc/grade-report"
mv "$docs" "$work/docs"
ln -s "$work/docs" "$docs"
uninstall_works "files that are no longer the install's"
for said in "Keeping $prefix/bin/grade-report: its bytes have changed" \
    "Keeping $page: it is no file that the install wrote" \
    "Keeping $docs/README.md: $docs leads to $work/docs now" "Keeping $docs: it is no folder now"; do
    must_say "$said" "files that are no longer the install's"
done
left=$(contents "$prefix" | tr '\n' ' ')
[[ $left == "./bin ./bin/grade-report ./share ./share/doc ./share/doc/grade-report ./share/man ./share/man/man1 ./share/man/man1/grade-report.1 " ]] ||
    fail "the uninstall of files that are no longer the install's left $left"
cmp -s "$work/page" "$root/man/grade-report.1" || fail "the uninstall removed $work/page through a link"
installed "$prefix" || fail "the uninstall removed files through links"
[[ ! -e $record ]] || fail "the uninstall that kept files it should keep left its record"
rm -r "$prefix" "$work/page" "$work/docs"
say "the uninstall keeps, naming why, a file of other bytes, a link in a file's place, and files" \
    "reached through a folder that has become a link, and removes the rest"

# A record that names files and a folder where the install did not write, one of them with its hash.
prefix="$work/outside"
install_under "$prefix"
echo victim >"$work/victim"
mkdir "$work/victim-folder"
printf 'wrote %s %s\nwriting %s\nfolder %s\n' "$(sha256sum <"$work/victim" | cut -d' ' -f1)" \
    "$work/victim" "$decoy/bin/grade-report" "$work/victim-folder" >>"$record"
uninstall_works "a record that names what lies outside the prefix"
[[ $(cat "$work/victim") == victim && -d $work/victim-folder ]] ||
    fail "the uninstall removed what its record named outside the prefix"
must_say "Keeping $work/victim: it lies neither in the prefix" "a record that names a file outside"
uninstalled "$prefix" || fail "the uninstall that kept what lies outside the prefix left the install"
say "whatever its record says, the uninstall removes nothing outside the prefix and the" \
    "documents' folder, and says so"

# An install that stops part way: a file where its documents' folder goes, and a full disk.
prefix="$work/part"
mkdir -p "$prefix/share"
echo in the way >"$prefix/share/doc"
install_fails "$prefix" "a file in the way of the documents' folder"
install_said "$prefix/share/doc is in the way" ||
    fail "the install does not say what is in the way:"$'\n'"$(cat "$work/install.log")"
[[ -f $prefix/bin/grade-report && -f $prefix/share/man/man1/grade-report.1 ]] ||
    fail "the install stopped before it wrote the program and the page, so this case shows nothing"
uninstall_works "after an install that stopped part way"
left=$(contents "$prefix" | tr '\n' ' ')
[[ $left == "./share ./share/doc " ]] || fail "the uninstall after an install that stopped left $left"
if [[ $(id -u) -eq 0 ]]; then
    full="$work/full"
    mkdir "$full"
    # The program alone is larger.
    mount -t tmpfs -o size=256k grade-report-full "$full"
    mounted=$full
    install_fails "$full/p" "a full disk"
    install_said "No space left on device" || fail "the install on a full disk does not say so"
    [[ -s $full/p/bin/grade-report ]] ||
        fail "the install on a full disk wrote no part of the program, so this case shows nothing"
    uninstall_works "after an install that filled the disk"
    must_say "Removed $full/p/bin/grade-report" "after an install that filled the disk"
    [[ -z $(contents "$full") ]] || fail "the uninstall after a full disk left $(contents "$full")"
    umount "$full"
    mounted=
    say "after an install that stopped part way, at a file in its way or on a full disk, the" \
        "uninstall removes what it wrote, the program it was writing included"
else
    say "after an install that stopped at a file in its way, the uninstall removes what it" \
        "wrote; NOT checking a full disk, which only root can mount"
fi

# Two trees, the second's README other bytes, installed into one new prefix, uninstalled the last first.
newer="$work/newer source"
cp -a "$source" "$newer"
echo "A line of the newer tree's." >>"$newer/README.md"
newer_top="$work/newer build"
build_tree "$newer" "$newer_top"
mkdir "$work/shared"
prefix="$work/shared/new/prefix"
install_under "$prefix"
install_under "$prefix" "$newer_top"
cmp -s "$prefix/share/doc/grade-report/README.md" "$newer/README.md" ||
    fail "the newer tree's install did not replace the README"
uninstall_works "the newer tree's uninstall" "$newer_top"
uninstall_works "the first tree's uninstall, after the newer tree's"
[[ -z $(contents "$work/shared") ]] ||
    fail "two trees' uninstalls left in the prefix they shared:"$'\n'"$(contents "$work/shared")"
say "installs from two trees into one new prefix, uninstalled the last first, leave nothing"

# Under a umask that keeps others out, as root's may be, the install's folders and files are
# everyone's to read, as the packages' are: here a folder above the prefix too.
prefix="$work/umask/p"
(umask 027 && install_under "$prefix")
while read -r mode path; do
    wanted=644
    if [[ -d $work/umask/$path || $path == p/bin/grade-report ]]; then wanted=755; fi
    [[ $mode == "$wanted" ]] || fail "under umask 027 the install made $path $mode, not $wanted"
done < <(cd "$work" && find umask -printf '%m %P\n')
uninstall_works "the uninstall of an install under umask 027"
[[ ! -e $work/umask ]] || fail "the uninstall left the folder that the install made above the prefix"
say "under umask 027, the install's folders are rwxr-xr-x and its files readable by all; the" \
    "uninstall removes the folders that it made above the prefix too"

# Folders there before the install, one empty and one that it writes into, stay.
prefix="$work/before"
mkdir -p "$prefix/bin" "$prefix/share/doc/grade-report"
install_under "$prefix"
uninstall_works "the uninstall from a prefix with folders of its own"
left=$(contents "$prefix" | tr '\n' ' ')
[[ $left == "./bin ./share ./share/doc ./share/doc/grade-report " ]] ||
    fail "the uninstall from a prefix with folders of its own left $left"
say "folders that were there before the install stay, empty or not; those it made go"

# cpack installs the files of the package that it makes in a folder of its own, and rewrites
# CMake's manifest with them.
round_trip "$work/p/then packed" share/doc/grade-report cmake --build "$top" --target package
say "a package made from the build after the install leaves the uninstall as it was"

if (cd "$work" && DESTDIR=not-recorded/../stage-dots cmake --install "$top" --prefix "$decoy") \
    >"$work/install.log" 2>&1 || ! install_said "with '..'" || [[ -e $work/stage-dots ]]; then
    cat "$work/install.log" >&2
    fail "an install with '..' in DESTDIR did not stop before installing"
fi
say "an install with '..' in DESTDIR, which its record cannot follow, stops before installing"

for name in install_record.txt install_manifest.txt install_record.txt.new; do
    echo victim >"$work/victim-$name"
    ln -s "$work/victim-$name" "$top/$name"
done
round_trip "$work/linked"
for name in install_record.txt install_manifest.txt install_record.txt.new; do
    [[ $(cat "$work/victim-$name") == victim ]] || fail "the install wrote through a link at $name"
done
say "an install replaces links at the names of its records, and writes through none of them"

# A relative DESTDIR is taken from where the install runs; the uninstall needs none.
staged="$work/stage$decoy"
(cd "$work" && DESTDIR=stage install_under "$decoy")
installed "$staged" || fail "the install with DESTDIR=stage is not in $work/stage"
(cd "$work" && DESTDIR=stage uninstall_works "the uninstall with the same relative DESTDIR")
[[ ! -e $work/stage ]] || fail "the uninstall with the same relative DESTDIR left staged files"
(cd "$work" && DESTDIR=stage install_under "$decoy")
make -C "$top" uninstall DESTDIR="$work/stage" >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log" >&2; fail "the uninstall with DESTDIR made absolute failed"; }
decoys_stay "the uninstall with DESTDIR made absolute"
[[ ! -e $work/stage ]] || fail "the uninstall with DESTDIR made absolute left staged files"
# CMake takes a '\' in DESTDIR for '/'.
DESTDIR="$work/stage\\x" install_under "$decoy"
installed "$work/stage/x$decoy" || fail "the install with DESTDIR=$work/stage\\x is not in $work/stage/x"
uninstall_works "the uninstall, without DESTDIR, of an install with a '\\' in DESTDIR"
[[ ! -e $work/stage ]] || fail "the uninstall without DESTDIR left staged files"
say "after a staged install, the uninstall with the same DESTDIR, relative from the same folder" \
    "or absolute, or with none, removes the staged files; the real prefix's files stay"

# A folder of documents that is not named after the project.
cmake "$top" -DCMAKE_INSTALL_DOCDIR=share/doc/packages/grade-report >/dev/null ||
    fail "the project does not configure with CMAKE_INSTALL_DOCDIR"
round_trip "$work/docdir" share/doc/packages/grade-report
cmake "$top" -UCMAKE_INSTALL_DOCDIR >/dev/null
say "CMAKE_INSTALL_DOCDIR names the folder of the documents, which the uninstall removes"

# Another user's install from the same tree: one that may not write in it, and then one after
# root's install, in a tree that the user owns.
if [[ $(id -u) -eq 0 ]]; then
    user=nobody
    as_user() { (cd "$work" && runuser -u "$user" -- "$@"); }
    chmod 755 "$work"
    mkdir "$work/$user"
    chown "$user" "$work/$user"
    if as_user cmake --install "$top" --prefix "$work/$user/p" >"$work/install.log" 2>&1; then
        fail "$user installed from a build folder that it may not write in"
    fi
    install_said "$record.new" ||
        fail "the install that cannot write its record does not say so:"$'\n'"$(cat "$work/install.log")"
    [[ ! -e $work/$user/p ]] || fail "the install that cannot write its record installed files"
    chown -R "$user" "$top"
    install_under "$work/root's"
    as_user cmake --install "$top" --prefix "$work/$user/p" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log" >&2; fail "$user's install after root's, from $user's tree, failed"; }
    installed "$work/$user/p" || fail "$user's install after root's is not complete"
    if as_user cmake --build "$top" --target uninstall >"$work/uninstall.log" 2>&1; then
        fail "$user's uninstall of root's install too succeeded"
    fi
    must_say "Could not remove:" "$user's uninstall of root's install"
    must_say "$work/root's/bin/grade-report" "$user's uninstall of root's install"
    [[ ! -e $work/$user/p && -e $record ]] ||
        fail "$user's uninstall left $user's files, or did not keep the record of root's"
    uninstall_works "root's uninstall after $user's"
    uninstalled "$work/root's" || fail "root's uninstall after $user's left files or the records"
    chown -R root "$top"
    say "an install that cannot write its record stops before it installs a file; in a tree of" \
        "the user $user's, $user installs after root, and uninstalls all that $user may remove," \
        "keeping the record for root's uninstall, which removes the rest"
else
    say "NOT checking installs by another user: only root can run them"
fi

say "configuring with the tests but without GoogleTest"
if cmake -S "$root" -B "$work/no-gtest" -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    >"$work/no-gtest.log" 2>&1; then
    fail "configuring succeeded without GoogleTest"
fi
message=$(tr -s ' \n' ' ' <"$work/no-gtest.log")
for advice in libgtest-dev -DBUILD_TESTING=OFF; do
    grep -qF -- "$advice" <<<"$message" || fail "the message does not name $advice: $message"
done
if grep -qiE 'download|FetchContent' "$work/no-gtest.log"; then
    fail "configuring tried to download something"
fi
say "passed: it stops and names libgtest-dev and -DBUILD_TESTING=OFF"
