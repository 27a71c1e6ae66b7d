# shellcheck shell=bash
# What the project's shell scripts share. Sourced by them, not run.

# Every script sorts, compares and matches text byte by byte, and reads the tools' messages as
# they are written, whatever the caller's locale; where a locale matters, the script names it.
export LC_ALL=C

# Messages, each line led by the script's name.
say() { printf '%s: %s\n' "${script_name:-$(basename "$0" .sh)}" "$*"; }
fail() {
    say "FAILED: $*" >&2
    exit 1
}

# The one way a script gets what it lacks. Run by hand, a script changes nothing on the machine:
# it stops, naming what is missing and the command that brings it. Only where its caller asks,
# with GRADE_REPORT_INSTALL_MISSING=yes (CI does), does it install packages, add an apt source or
# a dpkg architecture, or register a binary format, itself.
may_change_machine() { [[ ${GRADE_REPORT_INSTALL_MISSING:-} == yes ]]; }
# Usage: lacks WHAT COMMAND... (the words of a command line that root runs to bring it)
lacks() {
    fail "this needs $1. As root, this brings it:"$'\n'"    ${*:2}"$'\n'"or run the script as" \
        "root with GRADE_REPORT_INSTALL_MISSING=yes, and it does so itself"
}

# Installs packages with apt-get, from the sources the machine already has, without recommended
# packages, as a check needs only what it names and what that depends on (docs/maintaining.md,
# "CI", gives what the others would cost). The package lists are updated once in a run: once in a
# script, and once in all the scripts that CI starts, which share the file that
# GRADE_REPORT_APT_UPDATED names to mark that it was done.
# Usage: apt_install WHAT [APT-GET OPTION...] PACKAGE...
apt_install() {
    local what=$1
    shift
    may_change_machine || lacks "$what" "apt-get update && apt-get install --no-install-recommends $*"
    say "installing $*"
    if [[ -z ${apt_lists_updated:-} && ! -e ${GRADE_REPORT_APT_UPDATED:-/nonexistent} ]]; then
        apt-get update -qq || fail "apt-get update"
        apt_lists_updated=yes
        if [[ -n ${GRADE_REPORT_APT_UPDATED:-} ]]; then : >"$GRADE_REPORT_APT_UPDATED"; fi
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null ||
        fail "could not install $*"
}
# After a change to apt's sources or dpkg's architectures, the next install updates the lists.
apt_sources_changed() {
    apt_lists_updated=
    if [[ -n ${GRADE_REPORT_APT_UPDATED:-} ]]; then rm -f "$GRADE_REPORT_APT_UPDATED"; fi
}

# The archive that this machine takes a release (a codename, or one such as bookworm-backports)
# from, as its own apt configuration says; nothing when it has none.
release_archive() {
    # shellcheck disable=SC2016 # apt-get expands these itself
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null |
        awk -v release="$1" '$2 == release { print $1; exit }'
}

# Gets the package of each command, or file, that is missing (see lacks above).
# Usage: need COMMAND:PACKAGE... (a /path in place of a command is a file that must exist)
need() {
    local item thing package missing=() to_install=()
    for item in "$@"; do
        thing=${item%%:*}
        package=${item#*:}
        if [[ $thing == /* ]]; then
            [[ ! -e $thing ]] || continue
        else
            ! command -v "$thing" >/dev/null || continue
        fi
        missing+=("$thing")
        [[ " ${to_install[*]} " == *" $package "* ]] || to_install+=("$package")
    done
    if ((${#missing[@]})); then
        apt_install "$(printf '%s, ' "${missing[@]}" | sed 's/, $//')" "${to_install[@]}"
    fi
}

# The lines under a heading of any level of a README, up to the next heading; a line in a code
# block is never taken for a heading. Usage: readme_section README HEADING
readme_section() {
    awk -v heading="$2" '
        /^```/ { block = !block }
        /^#+ / && !block { found = substr($0, index($0, " ") + 1) == heading; next }
        found' "$1"
}

# The Nth sh block (the first by default) under a heading of a README, which must be a single
# line. Usage: readme_command README HEADING [N]
readme_command() {
    local command
    command=$(readme_section "$1" "$2" | awk -v wanted="${3:-1}" '
        /^```sh$/ { inside = ++blocks == wanted; next }
        inside && /^```$/ { exit }
        inside { print }')
    [[ -n $command && $command != *$'\n'* ]] ||
        fail "no one-line command as sh block ${3:-1} under the heading '$2' in $1"
    echo "$command"
}

# The first inline code span (`...`) in the text under a heading of a README, outside its blocks,
# that begins with PREFIX. Usage: readme_code README HEADING PREFIX
readme_code() {
    local code
    code=$(readme_section "$1" "$2" | awk -v prefix="$3" '
        /^```/ { block = !block; next }
        !block {
            n = split($0, parts, "`")
            for (i = 2; i < n; i += 2) if (index(parts[i], prefix) == 1) { print parts[i]; exit }
        }')
    [[ -n $code ]] || fail "no code span that begins with '$3' under the heading '$2' in $1"
    echo "$code"
}

# Whether a log ends with the report as the README's build-and-run line shows it, in UTF-8.
# Usage: shows_report LOG
shows_report() {
    local golden size
    golden="$(dirname "${BASH_SOURCE[0]}")/../tests/data/transcript.golden"
    size=$(iconv -f CP949 -t UTF-8 "$golden" | wc -c)
    cmp -s <(tail -c "$size" "$1") <(iconv -f CP949 -t UTF-8 "$golden")
}

# Whether a test log names no skipped test but those whose names hold one of the words given; it
# names the others on standard error. Usage: skips_no_test LOG [WORD...]
skips_no_test() {
    local skipped word
    skipped=$(grep '(Skipped)' "$1" || true)
    for word in "${@:2}"; do
        skipped=$(grep -vF -- "$word" <<<"$skipped" || true)
    done
    [[ -z $skipped ]] || { echo "$skipped" >&2 && false; }
}

# The documents that ship with the program, one a line, as packaging/documents names them from
# the top of the source, read as the build reads them. Usage: shipped_documents
shipped_documents() {
    cmake -P "$(dirname "${BASH_SOURCE[0]}")/../cmake/Documents.cmake"
}

# The files that the Windows zip holds in its folder: the program and the documents, one a line,
# sorted. Usage: zip_files
zip_files() {
    { echo grade-report.exe && shipped_documents; } | sort
}

# What a developer's shell may export that, were it to reach a package's build, would fail it or
# change what it makes, one NAME=VALUE a line: the package presets keep each of them out. The
# generator is one that no machine has, so that a build that took it fails wherever it runs.
# Usage: exported_build_variables
exported_build_variables() {
    printf '%s\n' CXX=clang++ CC=clang "CXXFLAGS=-O0 -g" CPPFLAGS=-DGRADE_REPORT_EXPORTED \
        LDFLAGS=-Wl,--build-id=none MAKEFLAGS=CXX_FLAGS=-O0 GNUMAKEFLAGS=CXX_FLAGS=-O0 \
        CMAKE_GENERATOR=grade-report-no-such-generator CMAKE_BUILD_TYPE=Debug \
        CMAKE_CXX_COMPILER_LAUNCHER=false CMAKE_CXX_LINKER_LAUNCHER=false CMAKE_COLOR_DIAGNOSTICS=ON \
        DESTDIR=/nonexistent/grade-report
}

# The version of a CMake: this machine's (cmake), or another's (chroot ROOT cmake).
# Usage: cmake_version COMMAND...
cmake_version() {
    "$@" --version | sed -n 's/^cmake version //p'
}

# The CMake that the README says the package presets need.
# Usage: presets_cmake
presets_cmake() {
    local version
    version=$(readme_section "$(dirname "${BASH_SOURCE[0]}")/../README.md" "The Debian package" |
        sed -n 's/.*CMake \([0-9][0-9.]*\) or later.*/\1/p' | head -n 1)
    [[ -n $version ]] || fail "the README does not say which CMake its package presets need"
    echo "$version"
}

# The files, not the folders, that a Debian package installs, one absolute path a line.
# Usage: package_files DEB
package_files() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }'
}

# Makes the package of a preset (deb or win32) in a source tree, and prints its path in the
# tree's dist/. Usage: make_package SOURCE_DIR PRESET LOG
make_package() {
    (cd "$1" && cmake --workflow --preset "$2" --fresh) >"$3" 2>&1 || {
        cat "$3" >&2
        fail "the $2 package did not build in $1"
    }
    # Each is named after the version that the preset's build was configured with.
    local version made
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/build-$2/CMakeCache.txt")
    case $2 in
        deb) made=("$1/dist/grade-report_${version}_"*.deb) ;;
        win32) made=("$1/dist/grade-report-$version-win32.zip") ;;
        *) fail "no package preset $2" ;;
    esac
    [[ -n $version && ${#made[@]} -eq 1 && -f ${made[0]} ]] ||
        fail "the $2 preset left no one package of version ${version:-unknown} in $1/dist"
    echo "${made[0]}"
}

# What making the packages of the presets given (deb, win32) needs, a line each, as need takes
# them. Usage: package_tools PRESET...
package_tools() {
    printf '%s\n' cmake:cmake make:make dpkg-buildflags:dpkg-dev file:file \
        strip-nondeterminism:strip-nondeterminism
    if [[ " $* " == *" deb "* ]]; then echo g++:g++; fi
    if [[ " $* " == *" win32 "* ]]; then echo i686-w64-mingw32-g++:g++-mingw-w64-i686; fi
}

# The package of a preset (deb or win32) that a check is to check: the one it was given, or one
# made in the project first. Usage: package_to_check PRESET LOG [PACKAGE]
package_to_check() {
    if [[ -n ${3:-} ]]; then
        [[ -f $3 ]] || fail "no package $3"
        realpath -- "$3"
    else
        local tools
        mapfile -t tools < <(package_tools "$1")
        need "${tools[@]}" >&2
        say "making the $1 package" >&2
        make_package "$(dirname "${BASH_SOURCE[0]}")/.." "$1" "$2"
    fi
}
