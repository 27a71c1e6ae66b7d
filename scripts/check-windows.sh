#!/usr/bin/env bash
# Checks the Windows zip, the given one or one cross-built first, and the program as unpacked
# from it: that it is a 32-bit x86 console program, and, run under Wine, that it writes the golden
# transcript in the platform's CR LF form.
# Installs what it needs with apt-get (run it as root); fails loudly when something cannot be had.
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

if [[ $(id -u) -ne 0 ]] && ! command -v wine >/dev/null; then
    fail "Wine is missing and only root can install it"
fi

wine32=$(dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null || true)
if ! command -v i686-w64-mingw32-g++ >/dev/null || ! command -v wine >/dev/null ||
    [[ $wine32 != *"ok installed"* ]]; then
    dpkg --add-architecture i386
    apt_sources_changed
    apt_install g++-mingw-w64-i686 wine wine32:i386
fi

# Some kernels run no 32-bit x86 code at all. There, the 32-bit half of Wine runs under qemu's
# user-mode emulator, which the kernel is told to use for 32-bit x86 programs. qemu before 8 does
# not honour MAP_FIXED_NOREPLACE, which makes every Wine process start take a minute, so the
# emulator comes from backports where the release's own is older.
wine_starts() { timeout 60 /usr/lib/wine/wine --version >/dev/null 2>&1; }
qemu_major() { qemu-i386-static --version 2>/dev/null | sed -n 's/.*version \([0-9]*\)\..*/\1/p'; }


install_recent_qemu() {
    [[ $(qemu_major || true) -ge 8 ]] && return
    local codename backports archive
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    backports="$codename-backports"
    if [[ -z $(release_archive "$backports") ]]; then
        archive=$(release_archive "$codename")
        [[ -n $archive ]] || fail "no apt source for $codename to take $backports from"
        say "adding $backports from $archive to apt's sources"
        echo "deb $archive $backports main" >/etc/apt/sources.list.d/"$backports".list
        apt_sources_changed
    fi
    apt_install -t "$backports" qemu-user-static
    [[ $(qemu_major || true) -ge 8 ]] || fail "no qemu-user-static of version 8 or later"
}

[[ -e $binfmt/register ]] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
if ! wine_starts; then
    say "this kernel does not run 32-bit x86 programs; running Wine under qemu-i386"
    [[ -e $binfmt/register ]] || fail "binfmt_misc is not available to hand 32-bit programs to qemu"
    install_recent_qemu
    # A registration that does not start Wine is stale, for instance one made with an older qemu
    # (the F flag keeps the binary it was made with).
    [[ -e $binfmt/qemu-i386 ]] && echo -1 >"$binfmt/qemu-i386"
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":qemu-i386:M::$magic:$mask:$(command -v qemu-i386-static):F" >"$binfmt/register"
    wine_starts || fail "Wine does not start under qemu-i386"
fi

zip=$(package_to_check win32 "$work/build.log" "${1:-}")
say "unpacking $(basename "$zip")"
(cd "$work" && cmake -E tar xf "$zip")
folder="$work/$(basename "$zip" .zip)"
contents=$(cd "$folder" && find . -type f | sort | tr '\n' ' ')
[[ $contents == "./LICENSE ./README.md ./grade-report.exe " ]] || fail "the zip holds $contents"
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
