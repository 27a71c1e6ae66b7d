#!/usr/bin/env bash
# Checks the CMake project as its users meet it. Added to another project, it builds a program
# that writes the golden transcript; it leaves the parent's build type, packages, dashboard and
# tests alone unless asked for its tests, which then pass; and it adds nothing to the parent's
# install unless the parent sets GRADE_REPORT_INSTALL=ON, with which its program, manual page and
# documents, these in a folder of their own, are installed with the parent's files. At the top
# level, in a build folder whose name holds ' and $: CMAKE_INSTALL_DOCDIR names the documents'
# folder; the install writes through no link at the names of its records, and stops before it
# installs anything where it cannot write them; and the uninstall removes what the install wrote
# and the folders that it made, and nothing else, whatever bytes the prefix holds, under the
# DESTDIR that the install used, even after a package was made from the build, and nothing at
# all where its record names what the install did not write or a folder has become a link.
# Configured without GoogleTest, it stops with a message that says what to do. The installs by
# another user need root; run by another user, it says that it leaves them out.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
golden="$root/tests/data/transcript.golden"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
expected="bin/grade-report
share/doc/grade-report/LICENSE
share/doc/grade-report/README.md
share/doc/parent/README.md
share/man/man1/grade-report.1"
[[ $files == "$expected" ]] ||
    fail "with GRADE_REPORT_INSTALL=ON the parent installs"$'\n'"$files"$'\n'"and not"$'\n'"$expected"
status=0
"$work/installed/bin/grade-report" >"$work/transcript" || status=$?
[[ $status -eq 0 ]] || fail "the installed grade-report exited with status $status"
cmp "$work/transcript" "$golden" ||
    fail "the installed grade-report does not write the golden transcript"
for file in README.md LICENSE; do
    cmp "$work/installed/share/doc/grade-report/$file" "$root/$file" ||
        fail "the installed share/doc/grade-report/$file is not grade-report's"
done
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
top="$work/it's \$top"
cmake -S "$source" -B "$top" -G "Unix Makefiles" -DBUILD_TESTING=OFF >"$work/top.log" ||
    { cat "$work/top.log" >&2; fail "the project does not configure"; }
cmake --build "$top" -j 2 >/dev/null || fail "the project does not build"
record="$top/install_record.txt"
# Files where no install below writes, which no uninstall may remove: at the real prefix of the
# staged install, where each prefix ends if its path is cut at a byte beyond ASCII or at ';', and
# where a folder of a prefix that has become a link leads.
decoy="$work/decoy"
decoys=(bin/grade-report share/man/man1/grade-report.1 share/doc/grade-report/README.md
    share/doc/grade-report/LICENSE)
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
    local docs=${2:-share/doc/grade-report}
    [[ -x $1/bin/grade-report && -f $1/share/man/man1/grade-report.1 ]] &&
        cmp -s "$1/$docs/README.md" "$root/README.md" && cmp -s "$1/$docs/LICENSE" "$root/LICENSE"
}
# Whether nothing is left of an install whose prefix it made, under ROOT, nor its records.
# Usage: uninstalled ROOT
uninstalled() {
    [[ ! -e $1 && ! -e $record && ! -e $top/install_manifest.txt ]]
}
# With the caller's DESTDIR.
install_under() {
    cmake --install "$top" --prefix "$1" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log" >&2; fail "the project does not install under $1"; }
}
uninstall() { cmake --build "$top" --target uninstall >"$work/uninstall.log" 2>&1; }
# Whether the last uninstall's, or install's, messages say TEXT; CMake breaks them into lines
# where it will.
uninstall_said() { tr -s ' \n' ' ' <"$work/uninstall.log" | grep -qF -- "$1"; }
install_said() { tr -s ' \n' ' ' <"$work/install.log" | grep -qF -- "$1"; }
# Installs under a prefix, runs a command if one is given, and uninstalls.
# Usage: round_trip PREFIX [DOCS [COMMAND...]]
round_trip() {
    install_under "$1"
    installed "$1" "${2:-}" || fail "the install under $1 is not complete"
    if (($# > 2)); then "${@:3}" >/dev/null || fail "${*:3} failed"; fi
    uninstall || { cat "$work/uninstall.log" >&2; fail "the uninstall from $1, in $top, failed"; }
    decoys_stay "the uninstall from $1"
    uninstalled "$1" || fail "the uninstall from $1 left files, folders that it made, or the records"
}
# Checks that the uninstall fails, says TEXT and removes nothing: no decoy, and not its record.
# Usage: refused TEXT CASE
refused() {
    if uninstall; then fail "$2: the uninstall succeeded"; fi
    uninstall_said "$1" ||
        fail "$2: the uninstall does not say '$1':"$'\n'"$(cat "$work/uninstall.log")"
    decoys_stay "$2: the uninstall"
    [[ -e $record ]] || fail "$2: the uninstall removed its record"
}
# As refused, and the install under ROOT must be whole. Usage: uninstall_refuses ROOT TEXT CASE
uninstall_refuses() {
    refused "$2" "$3"
    installed "$1" || fail "$3: the uninstall removed files"
}

for prefix in "$work/p/café$decoy" "$work/p/it's \$HOME [x] #설치$decoy" \
    "$work/p/#]y[ "$'\xc7\xd0\xbb\xfd'"$decoy" "$work/p/a[b$decoy" "$work/p//c/./d//"; do
    round_trip "$prefix"
done
say "the uninstall removes every installed file and folder, and no other, under prefixes with" \
    "accents, Korean in UTF-8 and EUC-KR, spaces, ', \$, [, ], #, an unpaired bracket, // and ."
round_trip "$work/twice" share/doc/grade-report install_under "$work/twice"
(cd "$work" && install_under relative)
installed "$work/relative" || fail "the install with a relative prefix is not in $work/relative"
uninstall || { cat "$work/uninstall.log" >&2; fail "the uninstall of a relative prefix failed"; }
uninstalled "$work/relative" || fail "the uninstall of a relative prefix left files or folders"
DESTDIR="$work/root-stage" install_under /
installed "$work/root-stage" || fail "the install to / under DESTDIR is not in $work/root-stage"
DESTDIR="$work/root-stage" uninstall ||
    { cat "$work/uninstall.log" >&2; fail "the uninstall from / under DESTDIR failed"; }
uninstalled "$work/root-stage" || fail "the uninstall from / under DESTDIR left files or folders"
say "and after an install made twice, to a prefix relative to where it ran, and to / staged"

# The record's lines after the four of its header come in pairs, a path and its folder, and it
# ends with a line "end". Usage: add_to_record FILE FOLDER
add_to_record() {
    { sed '$d' "$record" && printf 'file %s\nin %s\nend\n' "$1" "$2"; } >"$record.edit"
    mv "$record.edit" "$record"
}
# One install, and each case a changed copy of its record.
prefix="$work/p/café$decoy"
install_under "$prefix"
cp "$record" "$work/record"
record_as_written() { cp "$work/record" "$record"; }
sed -i '5s|^file /|file |' "$record"
uninstall_refuses "$prefix" "names no absolute path in its plain form" "a record line without its '/'"
record_as_written
echo victim >"$work/victim"
add_to_record "$work/victim" "$work"
uninstall_refuses "$prefix" "lies neither under the prefix" "a record line naming a file outside"
[[ $(cat "$work/victim") == victim ]] || fail "the uninstall removed a file outside the prefix"
record_as_written
add_to_record "$prefix/share" "$prefix"
uninstall_refuses "$prefix" "names a folder" "a record line naming a folder"
record_as_written
sed -i '1s|^prefix |Prefix |' "$record"
uninstall_refuses "$prefix" "does not begin with 'prefix '" "a record of another form"
record_as_written
sed -i '$d' "$record"
uninstall_refuses "$prefix" "ends before its line" "a record cut short"
record_as_written
sed -i "1s|\$|;$decoy|" "$record"
uninstall_refuses "$prefix" "at its ';'" "a prefix with ';'"
record_as_written
# A folder of the prefix that now leads to the decoy's, which holds files of the same names.
mv "$prefix/share/doc" "$work/doc"
ln -s "$decoy/share/doc" "$prefix/share/doc"
refused "has become a link" "a folder of the prefix replaced by a link"
rm "$prefix/share/doc"
mv "$work/doc" "$prefix/share/doc"
installed "$prefix" || fail "a folder of the prefix replaced by a link: the uninstall removed files"
rm -r "$prefix"
refused "None of the 4 files" "no file of the record there"
round_trip "$prefix"
if uninstall; then fail "with no record, the uninstall succeeded"; fi
uninstall_said "does not exist" || fail "with no record, the uninstall does not say that it has none"
say "the uninstall stops, removing nothing, on a record that names what is not a file of the" \
    "install, on a folder that has become a link, where no file is there, and without a record"

# Folders there before the install, one empty and one that it writes into, stay.
prefix="$work/before"
mkdir -p "$prefix/bin" "$prefix/share/doc/grade-report"
install_under "$prefix"
uninstall || { cat "$work/uninstall.log" >&2; fail "the uninstall from $prefix failed"; }
left=$(cd "$prefix" && find . | sort | tr '\n' ' ')
[[ $left == ". ./bin ./share ./share/doc ./share/doc/grade-report " ]] ||
    fail "the uninstall from a prefix with folders of its own left $left"
say "folders that were there before the install stay, empty or not; those it made go"

# cpack installs the files of the package that it makes in a folder of its own, and rewrites
# CMake's manifest with them.
round_trip "$work/p/then packed" share/doc/grade-report cmake --build "$top" --target package
say "a package made from the build after the install leaves the uninstall as it was"

# An install stops before it installs anything where its record could not say what it did.
mkdir "$record"
if cmake --install "$top" --prefix "$work/not-recorded" >"$work/install.log" 2>&1 ||
    ! install_said "is a folder, where a record goes" || [[ -e $work/not-recorded ]]; then
    cat "$work/install.log" >&2
    fail "an install with a folder at its record's name did not stop before installing"
fi
rmdir "$record"
if cmake --install "$top" --prefix "$work/semicolon;$decoy" >"$work/install.log" 2>&1 ||
    ! install_said "holds a ';'" || [[ -e $work/semicolon ]]; then
    cat "$work/install.log" >&2
    fail "an install with ';' in the prefix did not stop before installing"
fi
if (cd "$work" && DESTDIR=not-recorded/../stage-dots cmake --install "$top" --prefix "$decoy") \
    >"$work/install.log" 2>&1 ||
    ! install_said "holds '..'" || [[ -e $work/stage-dots ]]; then
    cat "$work/install.log" >&2
    fail "an install with '..' in DESTDIR did not stop before installing"
fi
say "an install stops before it installs anything with a folder at its record's name, ';' in" \
    "the prefix, or '..' in DESTDIR"

for name in install_record.txt install_manifest.txt install_record.txt.new; do
    echo victim >"$work/victim-$name"
    ln -s "$work/victim-$name" "$top/$name"
done
round_trip "$work/linked"
for name in install_record.txt install_manifest.txt install_record.txt.new; do
    [[ $(cat "$work/victim-$name") == victim ]] || fail "the install wrote through a link at $name"
done
say "an install replaces links at the names of its records, and writes through none of them"

# A relative DESTDIR is taken from where the install runs.
staged="$work/stage$decoy"
(cd "$work" && DESTDIR=stage install_under "$decoy")
installed "$staged" || fail "the install with DESTDIR=stage is not in $work/stage"
uninstall_refuses "$staged" "with DESTDIR=$work/stage" "staged, then uninstalled without DESTDIR"
(cd "$work" && DESTDIR=stage uninstall) ||
    { cat "$work/uninstall.log" >&2; fail "the uninstall with the same relative DESTDIR failed"; }
decoys_stay "the uninstall with the same relative DESTDIR"
uninstalled "$staged" || fail "the uninstall with the same relative DESTDIR left staged files"
(cd "$work" && DESTDIR=stage install_under "$decoy")
make -C "$top" uninstall DESTDIR="$work/stage" >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log" >&2; fail "the uninstall with DESTDIR made absolute failed"; }
decoys_stay "the uninstall with DESTDIR made absolute"
uninstalled "$staged" || fail "the uninstall with DESTDIR made absolute left staged files"
# CMake takes a '\' in DESTDIR for '/'.
DESTDIR="$work/stage\\x" install_under "$decoy"
installed "$work/stage/x$decoy" || fail "the install with DESTDIR=$work/stage\\x is not in $work/stage/x"
DESTDIR="$work/stage\\x" uninstall ||
    { cat "$work/uninstall.log" >&2; fail "the uninstall with a '\\' in DESTDIR failed"; }
decoys_stay "the uninstall with a '\\' in DESTDIR"
uninstalled "$work/stage/x$decoy" || fail "the uninstall with a '\\' in DESTDIR left staged files"
say "after a staged install, the uninstall with the same DESTDIR, relative from the same folder" \
    "or absolute, removes the staged files, and without it stops, naming it; the real prefix's" \
    "files stay"

# A folder of documents that is not named after the project.
cmake "$top" -DCMAKE_INSTALL_DOCDIR=share/doc/packages/grade-report >/dev/null ||
    fail "the project does not configure with CMAKE_INSTALL_DOCDIR"
round_trip "$work/docdir" share/doc/packages/grade-report
cmake "$top" -UCMAKE_INSTALL_DOCDIR >/dev/null
say "CMAKE_INSTALL_DOCDIR names the folder of the documents, which the uninstall removes"

# Another user's install from the same tree: one that may not write in it, and then its owner's.
if [[ $(id -u) -eq 0 ]]; then
    user=nobody
    as_user() { (cd "$work" && runuser -u "$user" -- "$@"); }
    chmod 755 "$work"
    mkdir "$work/$user"
    chown "$user" "$work/$user"
    if as_user cmake --install "$top" --prefix "$work/$user/p" >"$work/install.log" 2>&1; then
        fail "$user installed from a build folder that it may not write in"
    fi
    install_said "Nothing was installed" ||
        fail "the install that cannot write its record does not say so:"$'\n'"$(cat "$work/install.log")"
    [[ ! -e $work/$user/p ]] || fail "the install that cannot write its record installed files"
    chown -R "$user" "$top"
    install_under "$work/root's"
    as_user cmake --install "$top" --prefix "$work/$user/p" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log" >&2; fail "$user's install after root's, from $user's tree, failed"; }
    installed "$work/$user/p" || fail "$user's install after root's is not complete"
    as_user cmake --build "$top" --target uninstall >"$work/uninstall.log" 2>&1 ||
        { cat "$work/uninstall.log" >&2; fail "$user's uninstall after root's install failed"; }
    uninstalled "$work/$user/p" || fail "$user's uninstall after root's left files or the records"
    chown -R root "$top"
    say "an install that cannot write its record stops before it installs a file; in a tree of" \
        "the user $user's, $user installs and uninstalls after root has installed"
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
