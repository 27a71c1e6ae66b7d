#!/usr/bin/env bash
# Checks the CMake project as its users meet it: added to another project, and at the top level,
# in a source folder whose name holds ' and $, through the README's install and removal lines.
# Usage: scripts/check-cmake-project.sh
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

# Fails unless a program exits with status 0, writing the golden transcript. Usage: writes_golden PROGRAM
writes_golden() {
    local status=0
    "$1" >"$work/transcript" || status=$?
    [[ $status -eq 0 ]] || fail "$1 exited with status $status"
    cmp "$work/transcript" "$golden" || fail "$1 does not write the golden transcript"
}
# Whether the program, the page and the documents, these in the folder DOCS, lie under a prefix as
# the source has them. Usage: installed PREFIX [DOCS]
installed() {
    local docs=${2:-share/doc/grade-report} document
    [[ -x $1/bin/grade-report ]] && cmp -s "$1/share/man/man1/grade-report.1" "$root/man/grade-report.1" ||
        return
    while read -r document; do
        cmp -s "$1/$docs/$document" "$root/$document" || return
    done < <(shipped_documents)
}
# Fails unless a command fails and says, blanks and line ends aside, what it is given.
# Usage: refused WHAT SAYS COMMAND...
refused() {
    if "${@:3}" >"$work/refused.log" 2>&1; then fail "$1 was not refused"; fi
    tr -s ' \n' ' ' <"$work/refused.log" | grep -qF -- "$2" ||
        { cat "$work/refused.log" >&2; fail "$1 was refused without saying '$2'"; }
}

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
writes_golden "$build/grade-report/grade-report"
say "the parent builds grade-report, which writes the golden transcript"

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -z $build_type ]] || fail "the parent's empty build type became $build_type"
[[ ! -e $build/CPackConfig.cmake ]] || fail "the parent has a CPackConfig.cmake it did not ask for"
if make -C "$build" help | grep -q Experimental; then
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
installed "$work/installed" || fail "the parent's install of grade-report's files is not grade-report's"
writes_golden "$work/installed/bin/grade-report"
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
targets=$(make -C "$source/build" help)
if ! grep -qx '\.\.\. package' <<<"$targets" || grep -q 'package_source' <<<"$targets"; then
    fail "at the top level there is no package target, or a package_source one, which would pack the tree as it lies"
fi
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
# The README's install under a prefix, stripped, its documents in DOCS, then its removal, twice,
# which must leave in FOLDER only what it held before and folders.
# Usage: install_and_remove FOLDER PREFIX [DOCS]
install_and_remove() {
    local held
    held=$(holds "$1")
    readme_line "$install_line" --prefix "$2"
    if ! installed "$2" "${3:-}" || readelf -S "$2/bin/grade-report" | grep -q '\.symtab'; then
        fail "the install under $2 is not complete, or not stripped"
    fi
    readme_line "$removal_line"
    kept_only "$held" "$1" >/dev/null
    readme_line "$removal_line"
}

for name in "café" "it's \$HOME [x] #설치" "#]y[ "$'\xc7\xd0\xbb\xfd' "a[b" "\"quoted\" and 'single'"; do
    folder="$work/prefixes/$name"
    mkdir -p "$folder"
    echo other >"$folder/other"
    install_and_remove "$folder" "$folder/grade report"
done
say "the README's install, stripped, and its removal, twice, leave nothing that the install wrote" \
    "but its folders under prefixes with accents, Korean in UTF-8 and EUC-KR, spaces, quotes, \$," \
    "[, ], # and an unpaired bracket, and keep the file beside them"

# Links where the install writes, as Debian's /usr/local/man leads to share/man.
mkdir -p "$work/links/real" "$work/links/holds" "$work/links/bin" "$work/links/share/man"
ln -s real "$work/links/prefix"
ln -s ../bin "$work/links/holds/bin"
ln -s ../share "$work/links/holds/share"
install_and_remove "$work/links" "$work/links/prefix"
install_and_remove "$work/links" "$work/links/holds"
say "under a prefix that is a link, and one that holds links, the removal takes every file and" \
    "leaves the links"

# The list splits a path at a ';' and at a line end, so that the removal would take the user's
# file of the name before it.
mkdir "$work/unlistable"
echo mine >"$work/unlistable/c"
held=$(holds "$work/unlistable")
cp "$manifest" "$work/manifest-before"
for separator in ';' $'\n'; do
    prefix="$work/unlistable/c${separator}$work/unlistable/d"
    refused "the prefix $(printf %q "$prefix")" "holds a ';' or a line end" \
        bash -c "cd $(printf %q "$source") && $install_line$(printf ' %q' --prefix "$prefix")"
    cmp -s "$manifest" "$work/manifest-before" ||
        fail "the refused install of $(printf %q "$prefix") changed the list"
    readme_line "$removal_line"
    [[ $(holds "$work/unlistable") == "$held" && $(cat "$work/unlistable/c") == mine ]] ||
        fail "after the refused install and the removal, $work/unlistable holds"$'\n'"$(holds "$work/unlistable")"
    refused "the documents' folder $(printf %q "share/doc${separator}x")" "holds a ';' or a line end" \
        cmake -S "$source" -B "$work/refused" -G "Unix Makefiles" -DBUILD_TESTING=OFF \
        "-DCMAKE_INSTALL_DOCDIR=share/doc${separator}x"
done
say "a prefix or a documents' folder with a ';' or a line end is refused, and nothing written;" \
    "the file of that name beside it stays after the removal"

# Under a umask that keeps others out, as root's may be, the install's own folders and files are
# everyone's to read, as the packages' are, a folder above the prefix among them.
prefix="$work/umask/above/p"
mkdir -p "$prefix/share"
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
kept_only "$held" "$work/umask" >/dev/null
say "under umask 027 the folders that the install makes are rwxr-xr-x, its files readable by all;" \
    "a folder that was there keeps its mode, and stays with the other file it holds"

readme_line "$install_line" --prefix "$work/first"
readme_line "$install_line" --prefix "$work/latest"
grep -qF "$work/first/" "$manifest" && fail "a second install's list still names the first's files"
grep -qxF "$work/latest/bin/grade-report" "$manifest" || fail "the list does not name the latest install's files"
# The packages need a newer CMake than some releases have, as the README says.
needed=$(presets_cmake)
if dpkg --compare-versions "$(cmake_version)" ge "$needed"; then
    # With a date of its own, it needs no dpkg-parsechangelog to read the changelog's.
    SOURCE_DATE_EPOCH=1 cmake --build "$source/build" --target package >"$work/package.log" 2>&1 ||
        { cat "$work/package.log" >&2; fail "the package target failed"; }
    grep -qF "$work/latest/" "$manifest" && fail "a package made in the tree left the list as it was"
    say "each install, and a package made in the tree, rewrites the list"
else
    say "each install rewrites the list; NOT making a package, which needs CMake $needed"
fi

for stage in stage "$work/stage"; do
    staged=$stage
    [[ $stage == /* ]] || staged="$source/$stage"
    DESTDIR=$stage readme_line "$install_line" --prefix "$work/live"
    installed "$staged$work/live" || fail "the install with DESTDIR=$stage is not in $staged"
    [[ ! -e $work/live ]] || fail "the install with DESTDIR=$stage wrote to $work/live"
    grep -qxF "$work/live/bin/grade-report" "$manifest" ||
        fail "the list of an install with DESTDIR=$stage does not name the files without the stage"
done
say "a staged install, with a relative or absolute DESTDIR, lies in the stage; its list names the" \
    "files without it"

echo "News of the tree." >"$source/NEWS"
echo NEWS >>"$source/packaging/documents"
cmake --build "$source/build" >"$work/rebuild.log" 2>&1 ||
    { cat "$work/rebuild.log" >&2; fail "the tree does not build after packaging/documents changed"; }
readme_line "$install_line" --prefix "$work/edited"
cmp -s "$work/edited/share/doc/grade-report/NEWS" "$source/NEWS" ||
    fail "a document added to packaging/documents is not installed by the next build and install"
say "a document added to packaging/documents ships with the next build and install"

# The list's guards: a name that is no file of the source, and the licence, which ships in every
# copy, left out.
cp "$source/packaging/documents" "$work/documents"
for change in "s/^LICENSE\$/LICENCE/:names 'LICENCE', which is no file" "/^LICENSE\$/d:does not name LICENSE"; do
    sed -i "${change%%:*}" "$source/packaging/documents"
    refused "packaging/documents edited with ${change%%:*}" "${change#*:}" cmake "$source/build"
    cp "$work/documents" "$source/packaging/documents"
done
say "a packaging/documents that names no file, or not the licence, is refused"

cmake "$source/build" -DCMAKE_INSTALL_DOCDIR=share/doc/packages/grade-report >/dev/null ||
    fail "the project does not configure with CMAKE_INSTALL_DOCDIR"
mkdir "$work/docdir"
install_and_remove "$work/docdir" "$work/docdir/p" share/doc/packages/grade-report
say "CMAKE_INSTALL_DOCDIR names the documents' folder, whose files the removal takes away"

refused "configuring with the tests but without GoogleTest" "apt-get install libgtest-dev" \
    cmake -S "$root" -B "$work/no-gtest" -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
grep -qF -- -DBUILD_TESTING=OFF "$work/refused.log" ||
    fail "configuring without GoogleTest does not name -DBUILD_TESTING=OFF"
! grep -qiE 'download|FetchContent' "$work/refused.log" ||
    fail "configuring without GoogleTest tried to download something"
say "passed: configured with the tests but without GoogleTest, it stops and names libgtest-dev" \
    "and -DBUILD_TESTING=OFF"
