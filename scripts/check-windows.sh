#!/usr/bin/env bash
# Checks a Windows zip and the program as unpacked from it: a 32-bit x86 console program that,
# run under Wine, writes the golden transcript in the platform's CR LF form.
# Usage: scripts/check-windows.sh ZIP
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
golden="$root/tests/data/transcript.golden"
binfmt=/proc/sys/fs/binfmt_misc
started=$SECONDS
work=$(mktemp -d)
trap 'WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

# Wine's 32-bit half is of the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    bring "the i386 architecture, for Wine's 32-bit half" "dpkg --add-architecture i386"
    unset GRADE_REPORT_APT_UPDATED
fi
need i686-w64-mingw32-g++:g++-mingw-w64-i686 wine:wine /usr/lib/wine/wine:wine32:i386

# Some kernels run no 32-bit x86 code at all. There, the 32-bit half of Wine runs under qemu's
# user-mode emulator, which the kernel is told to use for 32-bit x86 programs. qemu before 8 does
# not honour MAP_FIXED_NOREPLACE, which makes every Wine process start take a minute, so the
# emulator comes from backports where the release's own is older.
wine_starts() { timeout 60 /usr/lib/wine/wine --version >/dev/null 2>&1; }
qemu_major() { qemu-i386-static --version 2>/dev/null | sed -n 's/.*version \([0-9]*\)\..*/\1/p'; }

if ! wine_starts; then
    say "this kernel does not run 32-bit x86 programs; running Wine under qemu-i386"
    if [[ $(qemu_major || true) -lt 8 ]]; then
        backports="$(. /etc/os-release && echo "$VERSION_CODENAME")-backports"
        if [[ -z $(release_archive "$backports") ]]; then
            archive=$(release_archive "${backports%-backports}")
            [[ -n $archive ]] || fail "no apt source to take $backports from"
            bring "$backports, from $archive, among apt's sources" \
                "echo 'deb $archive $backports main' >/etc/apt/sources.list.d/$backports.list"
            unset GRADE_REPORT_APT_UPDATED
        fi
        apt_install "qemu-user-static 8 or later, from $backports" -t "$backports" qemu-user-static
        [[ $(qemu_major || true) -ge 8 ]] || fail "no qemu-user-static of version 8 or later"
    fi
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    registration=":qemu-i386:M::$magic:$mask:$(command -v qemu-i386-static):F"
    # A registration that does not start Wine is stale, for instance one made with an older qemu
    # (the F flag keeps the binary it was made with).
    bring "qemu-i386-static registered with the kernel for 32-bit x86 programs" \
        "{ mountpoint -q $binfmt || mount -t binfmt_misc binfmt_misc $binfmt; } &&" \
        "{ [ ! -e $binfmt/qemu-i386 ] || echo -1 >$binfmt/qemu-i386; } &&" \
        "echo '$registration' >$binfmt/register"
    wine_starts || fail "Wine does not start under qemu-i386"
fi

zip=$(realpath -e -- "${1:?usage: $0 ZIP}") || fail "no zip ${1:-}"
say "unpacking $(basename "$zip")"
(cd "$work" && cmake -E tar xf "$zip")
folder="$work/$(basename "$zip" .zip)"
# The program and the documents that ship (packaging/documents), and nothing else.
contents=$(cd "$folder" && find . -type f | sed 's|^\./||' | sort)
expected=$({ echo grade-report.exe && shipped_documents; } | sort)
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
