#!/bin/sh
# The patch core on image-sized buffers: the file-level patch against a BPS
# of the whole image, made and applied, with their sizes.
#   bench/patch.sh [BUILD_DIR]
# BUILD_DIR defaults to build/default (a release build: build it first).
# patchbench makes a buffer of image-like sectors (1,638,400 and 2,097,152
# bytes), cuts it into 64 files and edits five of them as a translation
# does; it prints each patch's size (plain, and its body under zlib -9),
# the time to make it and to apply it (best of 5), and checks every patch
# against its target. Then the peak resident memory of one run at each
# size.
set -eu
build=$(cd "${1:-build/default}" && pwd)

for size in 1638400 2097152; do
  "$build/bench/patchbench" "$size"
  echo
done

echo "peak resident memory (KiB), one run each (both patches made and applied):"
for size in 1638400 2097152; do
  rss=$(/usr/bin/time -f '%M' "$build/bench/patchbench" --runs 1 "$size" 2>&1 >/dev/null | tail -n 1)
  printf '%10d bytes  %8d KiB\n' "$size" "$rss"
done
