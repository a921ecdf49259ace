#!/usr/bin/env bash
# The Windows package: cpack packs the Windows build's executables into a
# .zip. Runs after windows.sh, which makes that build; without it there is
# nothing to pack. The .zip must hold the eight .exe files and nothing else,
# and they must run from wherever it is unpacked.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${KIT_WINDOWS_BUILD:-build/windows}
case $build in /*) ;; *) build=$PWD/$build ;; esac
if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "zip: no Windows build in $build; nothing to pack"
  exit 0
fi
. .ci/install.sh
kit_install unzip

rm -rf "$build/packages"
(cd "$build" && cpack -B packages)
zip=$(ls "$build"/packages/ardanekit-*-windows.zip)

failed=0
fail() { echo "FAIL: $*"; failed=1; }

programs="d88dir progdisk lzfile lzmusic offsplit musicdat mdtsplit ardane"
have=$(unzip -Z1 "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort)
want=$(for p in $programs; do echo "bin/$p.exe"; done | sort)
[ "$have" = "$want" ] || fail "$zip holds: $(echo $have), expected: $(echo $want)"

# Unpacked anywhere, a program runs under wine: d88dir with no argument
# gives its usage and exit code 1.
if command -v wine >/dev/null 2>&1; then
  unpacked=$(mktemp -d)
  unzip -q "$zip" -d "$unpacked"
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
  unset DISPLAY
  code=0
  out=$(wine "$unpacked"/ardanekit-*-windows/bin/d88dir.exe </dev/null 2>&1) || code=$?
  [ "$code" = 1 ] || fail "d88dir.exe from the zip with no argument: exit $code ($out)"
  grep -q 'Usage: .*\[d88file\]' <<<"$out" || fail "d88dir.exe from the zip printed: $out"
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$unpacked"
fi

[ "$failed" -eq 0 ] || exit 1
echo "zip: $(basename "$zip") holds the eight programs"
