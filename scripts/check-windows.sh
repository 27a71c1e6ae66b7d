#!/usr/bin/env bash
# Checks the Windows zip, the given one or one cross-built first, and the program as unpacked
# from it: that it is a 32-bit x86 console program, and, run under Wine, that it writes the golden
# transcript in the platform's CR LF form.
# What it lacks it names, or, asked to with GRADE_REPORT_INSTALL_MISSING=yes, sets up itself as
# root (see scripts/common.sh).
# Usage: scripts/check-windows.sh [ZIP]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
golden="$root/tests/data/transcript.golden"
binfmt=/proc/sys/fs/binfmt_misc
started=$SECONDS
work=$(mktemp -d)
trap 'WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

wine32=$(dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null || true)
if ! command -v i686-w64-mingw32-g++ >/dev/null || ! command -v wine >/dev/null ||
    [[ $wine32 != *"ok installed"* ]]; then
    compilers="MinGW-w64's 32-bit x86 compiler and Wine, whose 32-bit half is of the i386 architecture"
    packages=(g++-mingw-w64-i686 wine wine32:i386)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        may_change_machine || lacks "$compilers" "dpkg --add-architecture i386 && apt-get update &&" \
            "apt-get install --no-install-recommends ${packages[*]}"
        dpkg --add-architecture i386
        apt_sources_changed
    fi
    apt_install "$compilers" "${packages[@]}"
fi

# Some kernels run no 32-bit x86 code at all. There, the 32-bit half of Wine runs under qemu's
# user-mode emulator, which the kernel is told to use for 32-bit x86 programs. qemu before 8 does
# not honour MAP_FIXED_NOREPLACE, which makes every Wine process start take a minute, so the
# emulator comes from backports where the release's own is older.
wine_starts() { timeout 60 /usr/lib/wine/wine --version >/dev/null 2>&1; }
qemu_major() { qemu-i386-static --version 2>/dev/null | sed -n 's/.*version \([0-9]*\)\..*/\1/p'; }

install_recent_qemu() {
    [[ $(qemu_major || true) -ge 8 ]] && return
    local codename backports archive source emulator
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    backports="$codename-backports"
    emulator="qemu-user-static 8 or later, from $backports"
    if [[ -z $(release_archive "$backports") ]]; then
        archive=$(release_archive "$codename")
        [[ -n $archive ]] || fail "no apt source for $codename to take $backports from"
        source="deb $archive $backports main"
        may_change_machine || lacks "$emulator" "echo '$source' >/etc/apt/sources.list.d/$backports.list" \
            "&& apt-get update && apt-get install --no-install-recommends -t $backports qemu-user-static"
        say "adding $backports from $archive to apt's sources"
        echo "$source" >/etc/apt/sources.list.d/"$backports".list
        apt_sources_changed
    fi
    apt_install "$emulator" -t "$backports" qemu-user-static
    [[ $(qemu_major || true) -ge 8 ]] || fail "no qemu-user-static of version 8 or later"
}

if ! wine_starts; then
    say "this kernel does not run 32-bit x86 programs; running Wine under qemu-i386"
    install_recent_qemu
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    registration=":qemu-i386:M::$magic:$mask:$(command -v qemu-i386-static):F"
    # A registration that does not start Wine is stale, for instance one made with an older qemu
    # (the F flag keeps the binary it was made with).
    may_change_machine || lacks "qemu-i386-static registered with the kernel for 32-bit x86 programs" \
        "{ mountpoint -q $binfmt || mount -t binfmt_misc binfmt_misc $binfmt; } &&" \
        "{ [ ! -e $binfmt/qemu-i386 ] || echo -1 >$binfmt/qemu-i386; } &&" \
        "echo '$registration' >$binfmt/register"
    mountpoint -q "$binfmt" || mount -t binfmt_misc binfmt_misc "$binfmt" ||
        fail "binfmt_misc is not available to hand 32-bit programs to qemu"
    [[ ! -e $binfmt/qemu-i386 ]] || echo -1 >"$binfmt/qemu-i386"
    echo "$registration" >"$binfmt/register"
    wine_starts || fail "Wine does not start under qemu-i386"
fi

zip=$(package_to_check win32 "$work/build.log" "${1:-}")
say "unpacking $(basename "$zip")"
(cd "$work" && cmake -E tar xf "$zip")
folder="$work/$(basename "$zip" .zip)"
# The program and the documents that ship (packaging/documents), and nothing else.
contents=$(cd "$folder" && find . -type f | sed 's|^\./||' | sort)
expected=$(zip_files)
[[ $contents == "$expected" ]] || fail "the zip lacks $(comm -13 <(echo "$contents") <(echo "$expected") |
    tr '\n' ' ')and holds $(comm -23 <(echo "$contents") <(echo "$expected") | tr '\n' ' ')beyond" \
    "the program and packaging/documents"
exe="$folder/grade-report.exe"
symbols=$(i686-w64-mingw32-nm "$exe" 2>&1 || true)
[[ $symbols == *"no symbols"* ]] || fail "the program in the zip is not stripped"

say "checking the kind of program"
headers=$(i686-w64-mingw32-objdump -p "$exe")
grep -q 'file format pei-i386' <<<"$headers" || fail "not a 32-bit x86 PE file"
grep -Eq '^Magic[[:space:]]+010b' <<<"$headers" || fail "not a PE32 image"
grep -Eq '^Subsystem[[:space:]]+00000003' <<<"$headers" || fail "not a console program"
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
[[ -n $dlls ]] || fail "no imports found"
while read -r dll; do
    case "${dll,,}" in
        kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | user32.dll | advapi32.dll) ;;
        *) fail "imports $dll, which is not a system DLL" ;;
    esac
done <<<"$dlls"
say "a 32-bit x86 console program importing $(tr "\n" " " <<<"$dlls")"

say "running under Wine"
prefix="$work/wine"
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
status=0
wine "$exe" >"$work/transcript" 2>"$work/wine.log" </dev/null || status=$?
wineserver -w

sed 's/$/\r/' "$golden" >"$work/transcript.expected"
if ! cmp "$work/transcript.expected" "$work/transcript"; then
    cat "$work/wine.log" >&2
    fail "the output differs from the golden transcript with CR LF line ends"
fi
[[ $status -eq 0 ]] || fail "exit status $status, not 0"
say "passed: $(wc -c <"$work/transcript") bytes as expected, exit status 0, in $((SECONDS - started)) s"
