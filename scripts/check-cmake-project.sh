#!/usr/bin/env bash
# Checks the CMake project as its users meet it. Added to another project, it builds a program
# that writes the golden transcript; it leaves the parent's build type, packages, dashboard and
# tests alone unless asked for its tests, which then pass; and it adds nothing to the parent's
# install unless the parent sets GRADE_REPORT_INSTALL=ON, with which its program, manual page and
# documents, these in a folder of their own, are installed with the parent's files. At the top
# level, in a source folder whose name holds ' and $, with the README's lines: the install,
# stripped, and its removal, run twice, which takes every file that the install wrote and nothing
# else, under prefixes named with the letters that the README allows, through links too; a
# prefix or a documents' folder with a ';' or a line end refused before anything is written;
# under umask 027 the install's folders are rwxr-xr-x and its files readable by all, and folders
# that were there keep their modes; each install, and a package made in the tree, rewrites
# CMake's list of the files installed; a staged install lies in its stage, and its list names the
# files without it; a document added to packaging/documents ships with the next build and install;
# CMAKE_INSTALL_DOCDIR names the documents' folder. Configured without GoogleTest, it stops with a
# message that says what to do.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
golden="$root/tests/data/transcript.golden"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"
# The caller's DESTDIR would stage every install here.
unset DESTDIR

need cmake:cmake make:make g++:g++ readelf:binutils /usr/include/gtest/gtest.h:libgtest-dev

say "a parent project that adds this one"
mkdir "$work/parent"
cat >"$work/parent/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.18...3.31)
project(parent LANGUAGES CXX)
include(GNUInstallDirs)
# A parent with tests and documents of its own, and no dashboard, that has set a variable of the
# name that CMake gives, from 3.21, to whether a project is the top one.
set(PROJECT_IS_TOP_LEVEL ON)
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
    count=$(cd "$build" && ctest -N | sed -n 's/^Total Tests: \([0-9][0-9]*\)$/\1/p')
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
    shipped_documents | sed 's|^|share/doc/grade-report/|'; } | sort)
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
done < <(shipped_documents)
cmp "$work/installed/share/man/man1/grade-report.1" "$root/man/grade-report.1" ||
    fail "the installed manual page is not grade-report's"
[[ $(cat "$work/installed/share/doc/parent/README.md") == parent ]] ||
    fail "installing grade-report overwrote the parent's README"
say "with GRADE_REPORT_INSTALL=ON it installs its program, page and documents, apart from the parent's"

cmake "$build" -DGRADE_REPORT_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j 2 >/dev/null || fail "the parent does not build grade-report's tests"
(cd "$build" && ctest --parallel 2 --output-on-failure) >"$work/ctest.log" ||
    { cat "$work/ctest.log" >&2; fail "grade-report's tests fail in the parent"; }
count=$(tests)
[[ $count -gt 0 ]] || fail "asked for, grade-report's tests are not in the parent"
say "asked for with GRADE_REPORT_BUILD_TESTS=ON, its $count tests are built and pass"

say "installing the project at the top level, and removing it with the README's line"
# The source as the tree holds it, in a folder whose name holds ' and $, on which a command that
# the shell reads unquoted fails, built where the README builds it.
source="$work/it's \$source"
mkdir "$source"
tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./dist -cf - . | tar -x -C "$source"
{ cmake -S "$source" -B "$source/build" -G "Unix Makefiles" -DBUILD_TESTING=OFF &&
    cmake --build "$source/build" -j 2; } >"$work/top.log" 2>&1 ||
    { cat "$work/top.log" >&2; fail "the project does not build at the top level"; }
install_line=$(readme_command "$root/README.md" Install)
removal_line=$(readme_command "$root/README.md" Install 2)
manifest="$source/build/install_manifest.txt"
# A line of the README, with more words where given, run where the README runs it.
# Usage: readme_line LINE [WORD...]
readme_line() {
    local line=$1
    if (($# > 1)); then line+=$(printf ' %q' "${@:2}"); fi
    (cd "$source" && bash -o pipefail -c "$line") >"$work/line.log" 2>&1 ||
        { cat "$work/line.log" >&2; fail "'$line' failed"; }
}
# Whether the program, stripped, the page and the documents, these in the folder DOCS of the
# prefix, lie under ROOT (the prefix, or where DESTDIR put it). Usage: installed ROOT [DOCS]
installed() {
    local docs=${2:-share/doc/grade-report} document
    [[ -x $1/bin/grade-report ]] && ! readelf -S "$1/bin/grade-report" | grep -q '\.symtab' &&
        cmp -s "$1/share/man/man1/grade-report.1" "$root/man/grade-report.1" || return
    while read -r document; do
        cmp -s "$1/$docs/$document" "$root/$document" || return
    done < <(shipped_documents)
}
# What a folder holds, one path a line, with its kind, its mode and where a link leads.
# Usage: holds FOLDER
holds() { (cd "$1" && find . -mindepth 1 -printf '%y %m %p %l\n' | sort); }
# Fails unless FOLDER holds all that it held before an install (HELD, as holds gave it), as it
# was, and beside it only folders, which the install made: none of the files that it wrote.
# Usage: kept_only HELD FOLDER
kept_only() {
    local now lost left
    now=$(holds "$2")
    lost=$(comm -23 <(echo "$1") <(echo "$now"))
    left=$(comm -13 <(echo "$1") <(echo "$now") | grep -v '^d ' || true)
    [[ -z $lost ]] || fail "the removal took away, or changed, what $2 held before:"$'\n'"$lost"
    [[ -z $left ]] || fail "the removal left in $2:"$'\n'"$left"
}
# Installs under a prefix with the README's line, removes the install with the README's line,
# twice, and checks that only what FOLDER held before stays, beside the folders that the install
# made. Usage: install_and_remove FOLDER PREFIX
install_and_remove() {
    local held
    held=$(holds "$1")
    readme_line "$install_line" --prefix "$2"
    installed "$2" || fail "the install under $2 is not complete, or not stripped"
    readme_line "$removal_line"
    kept_only "$held" "$1"
    readme_line "$removal_line"
}

# Under prefixes named with what the README allows, each in a folder of its own that holds a
# file of another's.
for name in "café" "it's \$HOME [x] #설치" "#]y[ "$'\xc7\xd0\xbb\xfd' "a[b" \
    "\"quoted\" and 'single'"; do
    folder="$work/prefixes/$name"
    mkdir -p "$folder"
    echo other >"$folder/other"
    install_and_remove "$folder" "$folder/grade report"
done
say "the README's install, stripped, and its removal, twice, leave nothing that the install wrote" \
    "but its folders under prefixes with accents, Korean in UTF-8 and EUC-KR, spaces, quotes, \$," \
    "[, ], # and an unpaired bracket, and keep the file beside them"

# A prefix that is a link, and one that holds links where the install writes, as Debian's
# /usr/local/man leads to share/man: every file goes, through the links, and the links stay.
mkdir -p "$work/links/real" "$work/links/holds" "$work/links/bin" "$work/links/share/man"
ln -s real "$work/links/prefix"
ln -s ../bin "$work/links/holds/bin"
ln -s ../share "$work/links/holds/share"
install_and_remove "$work/links" "$work/links/prefix"
install_and_remove "$work/links" "$work/links/holds"
say "under a prefix that is a link, and one that holds links, the removal takes every file and" \
    "leaves the links"

# The list that the removal reads splits a path at a ';' and at a line end: the install stops
# before it writes anything, so that the removal cannot take a path that it names, the user's
# file beside the prefix here.
unlistable="$work/unlistable"
mkdir "$unlistable"
echo mine >"$unlistable/c"
held=$(holds "$unlistable")
cp "$manifest" "$work/manifest-before"
for separator in ';' $'\n'; do
    prefix="$unlistable/c${separator}$unlistable/d"
    if (cd "$source" && bash -c "$install_line$(printf ' %q' --prefix "$prefix")") >"$work/line.log" 2>&1; then
        fail "the install took the prefix $(printf %q "$prefix")"
    fi
    tr -s ' \n' ' ' <"$work/line.log" | grep -qF "holds a ';' or a line end" ||
        { cat "$work/line.log" >&2; fail "the install refused $(printf %q "$prefix") without saying why"; }
    cmp -s "$manifest" "$work/manifest-before" ||
        fail "the refused install of $(printf %q "$prefix") changed the list"
    readme_line "$removal_line"
    [[ $(holds "$unlistable") == "$held" && $(cat "$unlistable/c") == mine ]] ||
        fail "after the refused install of $(printf %q "$prefix") and the removal, $unlistable holds"$'\n'"$(holds "$unlistable")"
done
for separator in ';' $'\n'; do
    if cmake -S "$source" -B "$work/refused" -G "Unix Makefiles" -DBUILD_TESTING=OFF \
        "-DCMAKE_INSTALL_DOCDIR=share/doc${separator}x" >"$work/line.log" 2>&1; then
        fail "the project configures with a documents' folder of $(printf %q "share/doc${separator}x")"
    fi
    tr -s ' \n' ' ' <"$work/line.log" | grep -qF "holds a ';' or a line end" ||
        { cat "$work/line.log" >&2; fail "configuring refused a documents' folder with $(printf %q "$separator") without saying why"; }
done
say "a prefix or a documents' folder with a ';' or a line end is refused, and nothing written;" \
    "the file of that name beside it stays after the removal"

# Folders that were there before keep their modes; under a umask that keeps others out, as
# root's may be, the install's own folders and files are everyone's to read, as the packages'
# are: a folder above the prefix among them.
prefix="$work/umask/above/p"
mkdir -p "$work/umask" "$prefix/share"
chmod 700 "$prefix/share"
echo other >"$prefix/share/other"
held=$(holds "$work/umask")
(umask 027 && readme_line "$install_line" --prefix "$prefix")
while read -r mode path; do
    wanted=644
    if [[ $path == above/p/share ]]; then
        wanted=700
    elif [[ -d $work/umask/$path || $path == above/p/bin/grade-report ]]; then
        wanted=755
    fi
    [[ $mode == "$wanted" ]] || fail "under umask 027 the install left $path $mode, not $wanted"
done < <(cd "$work/umask" && find . -mindepth 1 -printf '%m %P\n')
readme_line "$removal_line"
kept_only "$held" "$work/umask"
say "under umask 027 the folders that the install makes are rwxr-xr-x, its files readable by all;" \
    "a folder that was there keeps its mode, and stays with the other file it holds"

# The list holds the latest install alone: an install elsewhere, and a package made in the tree,
# rewrite it.
readme_line "$install_line" --prefix "$work/first"
readme_line "$install_line" --prefix "$work/latest"
grep -qF "$work/first/" "$manifest" && fail "a second install's list still names the first's files"
grep -qxF "$work/latest/bin/grade-report" "$manifest" || fail "the list does not name the latest install's files"
rm -r "$work/first" "$work/latest"
# The packages need a newer CMake than some releases have, as the README says.
needed=$(presets_cmake)
if dpkg --compare-versions "$(cmake_version cmake)" ge "$needed"; then
    # With a date of its own, it needs no dpkg-parsechangelog to read the changelog's.
    SOURCE_DATE_EPOCH=1 cmake --build "$source/build" --target package >"$work/package.log" 2>&1 ||
        { cat "$work/package.log" >&2; fail "the package target failed"; }
    grep -qF "$work/latest/" "$manifest" && fail "a package made in the tree left the list as it was"
    say "each install, and a package made in the tree, rewrites the list"
else
    say "each install rewrites the list; NOT making a package, which needs CMake $needed"
fi

# A staged install lies under its stage, relative to where it runs or absolute, and its list names
# the files as they would lie without it.
for stage in stage "$work/stage"; do
    staged=$stage
    [[ $stage == /* ]] || staged="$source/$stage"
    DESTDIR=$stage readme_line "$install_line" --prefix "$work/live"
    installed "$staged$work/live" || fail "the install with DESTDIR=$stage is not in $staged"
    [[ ! -e $work/live ]] || fail "the install with DESTDIR=$stage wrote to $work/live"
    grep -qxF "$work/live/bin/grade-report" "$manifest" ||
        fail "the list of an install with DESTDIR=$stage does not name the files without the stage"
    rm -r "$staged"
done
say "a staged install, with a relative or absolute DESTDIR, lies in the stage; its list names the" \
    "files without it"

# A document added to the list after the tree was configured ships with its next build and
# install.
echo "News of the tree." >"$source/NEWS"
echo NEWS >>"$source/packaging/documents"
cmake --build "$source/build" >"$work/rebuild.log" 2>&1 ||
    { cat "$work/rebuild.log" >&2; fail "the tree does not build after packaging/documents changed"; }
readme_line "$install_line" --prefix "$work/edited"
cmp -s "$work/edited/share/doc/grade-report/NEWS" "$source/NEWS" ||
    fail "a document added to packaging/documents is not installed by the next build and install"
say "a document added to packaging/documents ships with the next build and install"

# A folder of documents that is not named after the project.
cmake "$source/build" -DCMAKE_INSTALL_DOCDIR=share/doc/packages/grade-report >/dev/null ||
    fail "the project does not configure with CMAKE_INSTALL_DOCDIR"
mkdir "$work/docdir"
readme_line "$install_line" --prefix "$work/docdir/p"
installed "$work/docdir/p" share/doc/packages/grade-report ||
    fail "CMAKE_INSTALL_DOCDIR does not name the documents' folder"
readme_line "$removal_line"
kept_only "" "$work/docdir"
say "CMAKE_INSTALL_DOCDIR names the documents' folder, whose files the removal takes away"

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
