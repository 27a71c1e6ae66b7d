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
# it stops, naming what is missing and the line that root runs to bring it. Only where its caller
# asks, with GRADE_REPORT_INSTALL_MISSING=yes (CI does), does it run that line itself.
# Usage: bring WHAT LINE... (the words of the line, joined with spaces)
bring() {
    local line=${*:2}
    [[ ${GRADE_REPORT_INSTALL_MISSING:-} == yes ]] ||
        fail "this needs $1. As root, this brings it:"$'\n'"    $line"$'\n'"or run the script as" \
            "root with GRADE_REPORT_INSTALL_MISSING=yes, and it does so itself"
    say "bringing $1: $line"
    DEBIAN_FRONTEND=noninteractive bash -c "$line" </dev/null >/dev/null || fail "could not bring $1"
}

# Installs packages with apt-get, from the sources that the machine has, without recommended
# packages, as a check needs only what it names and what that depends on (docs/maintaining.md,
# "CI", gives what the others would cost). apt's lists are updated once: GRADE_REPORT_APT_UPDATED,
# exported, tells this script and those that it or its caller starts later that they were.
# Usage: apt_install WHAT [APT-GET OPTION...] PACKAGE...
apt_install() {
    local line="apt-get install -y -qq --no-install-recommends ${*:2}"
    [[ ${GRADE_REPORT_APT_UPDATED:-} == yes ]] || line="apt-get update -qq && $line"
    bring "$1" "$line"
    export GRADE_REPORT_APT_UPDATED=yes
}

# The archive that this machine takes a release (a codename, or one such as bookworm-backports)
# from, as its own apt configuration says; nothing when it has none.
release_archive() {
    # shellcheck disable=SC2016 # apt-get expands these itself
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null |
        awk -v release="$1" '$2 == release { print $1; exit }'
}

# Gets the package of each command, or file, that is missing (see bring above).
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

# The one inline code span (`...`) outside the blocks under a heading of a README that matches a
# pattern whole, as [[ == ]] matches one. Usage: readme_code README HEADING PATTERN
readme_code() {
    local span found=()
    while IFS= read -r span; do
        # shellcheck disable=SC2053 # a pattern
        if [[ $span == $3 ]]; then found+=("$span"); fi
    done < <(readme_section "$1" "$2" | awk '/^```/ { block = !block; next }
        !block { n = split($0, parts, "`"); for (i = 2; i < n; i += 2) print parts[i] }')
    ((${#found[@]} == 1)) ||
        fail "${#found[@]} code spans, not one, match '$3' under the heading '$2' in $1: ${found[*]}"
    echo "${found[0]}"
}

# The lines of the README, and the guide's release tarball line, that a walk of the README runs,
# as assignments for it to source: read on the host, before any machine is made, they fail at the
# first that is missing. Usage: readme_lines README GUIDE
readme_lines() {
    local requirements_line unpack_line tarball_line run_line keep_line test_line skips_line \
        install_line man_line removal_line list_line deb_requirements_line deb_line \
        deb_install_line purge_line windows_requirements_line windows_line zip_name packages_cmake
    requirements_line=$(readme_command "$1" Requirements)
    unpack_line=$(readme_code "$1" Requirements "tar -xf grade-report-*.tar.gz && cd grade-report-*")
    tarball_line=$(readme_code "$2" "Making a release" "git archive *")
    run_line=$(readme_command "$1" "Build and run")
    keep_line=$(readme_code "$1" "Build and run" "./build/grade-report > *")
    test_line=$(readme_command "$1" "Build and test")
    skips_line=$(readme_code "$1" "Build and test" "(cd build && ctest -V)")
    install_line=$(readme_command "$1" Install)
    man_line=$(readme_code "$1" Install "apt-get install man-db")
    removal_line=$(readme_command "$1" Install 2)
    list_line=$(readme_code "$1" Install "rm -f build/install_manifest.txt")
    deb_requirements_line=$(readme_command "$1" "The Debian package" 1)
    deb_line=$(readme_command "$1" "The Debian package" 2)
    deb_install_line=$(readme_command "$1" "The Debian package" 3)
    purge_line=$(readme_code "$1" "The Debian package" "apt-get purge grade-report")
    windows_requirements_line=$(readme_code "$1" "The Windows zip" "apt-get install *mingw*")
    windows_line=$(readme_code "$1" "The Windows zip" "cmake --workflow --preset win32")
    zip_name=$(readme_code "$1" "The Windows zip" "dist/grade-report-*-win32.zip")
    packages_cmake=$(presets_cmake)
    declare -p requirements_line unpack_line tarball_line run_line keep_line test_line skips_line \
        install_line man_line removal_line list_line deb_requirements_line deb_line \
        deb_install_line purge_line windows_requirements_line windows_line zip_name packages_cmake
}

# Fails unless two files, not one, both there and not empty, are the same bytes.
# Usage: same_bytes WHAT FILE FILE
same_bytes() {
    [[ -s $2 && -s $3 && $(realpath -- "$2") != "$(realpath -- "$3")" ]] ||
        fail "$1: '$2' and '$3' are not two files to compare"
    cmp -- "$2" "$3" || fail "$1: they differ"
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

# What a folder holds, one path a line, with its kind, mode, owner and where a link leads.
# Usage: holds FOLDER
holds() { (cd "$1" && find . -mindepth 1 -printf '%y %m %u:%g %p %l\n' | sort); }
# Fails unless FOLDER holds all that it held before an install (HELD, as holds gave it), as it
# was, and beside it only folders, which the install made, and prints those. NOW, where given,
# is what holds gave for it since.
# Usage: kept_only HELD FOLDER [NOW]
kept_only() {
    local now=${3-} lost new left
    if (($# < 3)); then now=$(holds "$2"); fi
    lost=$(comm -23 <(echo "$1") <(echo "$now"))
    new=$(comm -13 <(echo "$1") <(echo "$now"))
    left=$(grep -v '^d ' <<<"$new" || true)
    [[ -z $lost ]] || fail "the removal took away, or changed, what $2 held before:"$'\n'"$lost"
    [[ -z $left ]] || fail "the removal left in $2:"$'\n'"$left"
    if [[ -n $new ]]; then awk -v top="$2" '{ sub(/^\./, top, $4); print $4 }' <<<"$new"; fi
}

# The documents that ship with the program, one a line, as packaging/documents names them from
# the top of the source, read as the build reads them. Usage: shipped_documents
shipped_documents() { cmake -P "$(dirname "${BASH_SOURCE[0]}")/../cmake/Documents.cmake"; }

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

# The version of the CMake on the PATH. Usage: cmake_version
cmake_version() { cmake --version | sed -n 's/^cmake version //p'; }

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
package_files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }'; }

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
