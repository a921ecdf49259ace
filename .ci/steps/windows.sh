#!/usr/bin/env bash
# The Windows programs: cross-built with mingw-w64 and the whole suite run
# against the .exe files under wine (CTest starts each test through wine).
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$(date +%s)

. .ci/install.sh
kit_install cmake ninja-build g++ libgtest-dev mingw-w64 wine wine64 googletest locales \
  libcli11-dev nlohmann-json3-dev libgcrypt20-dev libgcrypt-mingw-w64-dev \
  zlib1g-dev libz-mingw-w64-dev

# The Windows programs read paths in the ANSI code page, which for the game's
# users is code page 932; wine takes it from a Japanese locale, and needs the
# host to have that locale to name the files in it (UTF-8 on disk).
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
export LC_ALL=ja_JP.UTF-8

# No display and no desktop integration: console programs only. The prefix
# lives in the build folder, so a fresh build gets a fresh prefix.
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build/windows/wineprefix"
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

cmake --preset windows
cmake --build --preset windows

# One wine server for the whole run, with wine's own services started
# before the tests: started by a test, they would live on with the test's
# output pipes open and CTest would wait for them. A server that already
# runs for this prefix is used as it is, and left running.
if wineserver -p </dev/null >/dev/null 2>&1; then
  trap 'wineserver -k || true' EXIT
fi
wine wineboot </dev/null >/dev/null 2>&1 || true

ctest --preset windows

# The same inputs through the Linux and the Windows programs: the same bytes
# out, the same exit codes, the same files.
cmake --preset default >/dev/null
cmake --build --preset default
.ci/windows-same-output.sh build/default build/windows

echo "windows: built and tested in $(( $(date +%s) - started )) s"
