#!/usr/bin/env bash
# The kit without its tests (-DKIT_BUILD_TESTS=OFF): it builds, and
# `cmake --install` puts in the stripped programs, their pages and the
# bundled sample, byte for byte the sample of the default build with the
# tests.
set -euo pipefail
cd "$(dirname "$0")/../.."

. .ci/install.sh
kit_install cmake ninja-build g++ binutils libcli11-dev nlohmann-json3-dev libgcrypt20-dev zlib1g-dev

build=build/notests
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ -DKIT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j6
[ ! -e "$build/CTestTestfile.cmake" ] || { echo "FAIL: the build without tests has tests"; exit 1; }

prefix=$(mktemp -d)/prefix
trap 'rm -rf "$(dirname "$prefix")"' EXIT
sh .ci/install-check.sh "$build" "$prefix"

cmake --preset default >/dev/null
cmake --build --preset default
diff -r build/default/share/ardanekit/sample "$prefix/share/ardanekit/sample" >/dev/null \
  || { echo "FAIL: the sample of the build without tests differs from the default build's"; exit 1; }
echo "install without tests: the programs, the pages and the sample, as the default build makes them"
