#!/usr/bin/env bash
# Checks the CMake project as its users meet it. Added to another project, it builds a program
# that writes the golden transcript; it leaves the parent's build type, packages, dashboard and
# tests alone unless asked for its tests, which then pass; and it adds nothing to the parent's
# install unless the parent sets GRADE_REPORT_INSTALL=ON, with which its program, manual page and
# documents, these in a folder of their own, are installed with the parent's files. Configured
# without GoogleTest, it stops with a message that says what to do.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
golden="$root/tests/data/transcript.golden"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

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
