#!/usr/bin/env bash
# The web page: built with Debian's emscripten (preset `web`) and driven in
# Debian's headless chromium (chromium-driver, python3-selenium; no browser
# is downloaded) by web/tests/page_test.py, which serves build/web from
# 127.0.0.1 and holds what the page lists, saves and patches to ardane's
# own output on the same files (ardane and the sample from the default
# build). The maps' screenshots are kept in build/web-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."

. .ci/install.sh
kit_install cmake ninja-build g++ libcli11-dev nlohmann-json3-dev libgcrypt20-dev zlib1g-dev \
  emscripten node-acorn chromium chromium-driver python3-selenium
# npm fetches the page's two libraries; Debian's, unless a node of another
# source that brings its own npm is there (Debian's npm conflicts with it).
command -v npm >/dev/null || kit_install npm

cmake --preset default >/dev/null
cmake --build --preset default
# emscripten runs its JavaScript tools with the system's node, which finds
# Debian's acorn there (the web preset sets it too).
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web

artifacts=build/web-artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts"
# The real images beside the repository, where they are kept (the check
# says so where they are not).
/usr/bin/python3 web/tests/page_test.py build/web build/default/ardane/ardane \
  build/default/share/ardanekit/sample "$artifacts" ../shared/testdata/real-images
