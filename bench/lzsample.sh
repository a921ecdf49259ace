#!/bin/sh
# The packer on the bundled sample's files, in one run.
#   bench/lzsample.sh [BUILD_DIR [WORK_DIR]]
# BUILD_DIR defaults to build/default (a release build: build it first; its
# share/ardanekit/sample holds the sample). Each file of the sample is packed as it
# is, and OPENING.TXT once more as the text lzfile unpacks from it; for
# each, lzpack prints the sizes, MB/s and times (best of 5) of the classic
# encoder, Smallest and Fast, the positions over which Smallest's ways
# stayed apart, and whether the last group is whole. Then the peak resident
# memory of one Smallest run on each.
set -eu
build=$(cd "${1:-build/default}" && pwd)
work=${2:-${TMPDIR:-/tmp}/kit-bench-lzsample}
rm -rf "$work"
mkdir -p "$work"
cp "$build"/share/ardanekit/sample/* "$work/"
cd "$work"
cp OPENING.TXT OPENING.UNPACKED
"$build/lzss/lzfile" OPENING.UNPACKED >/dev/null

for f in *; do
  "$build/bench/lzpack" --runs 5 "$f"
  echo
done

echo "peak resident memory (KiB) of one Smallest run:"
for f in *; do
  rss=$(/usr/bin/time -f 'rss %M' "$build/bench/lzpack" --only smallest "$f" 2>&1 | sed -n 's/^rss //p')
  printf '%-16s %10d %10s\n' "$f" "$(wc -c <"$f")" "$rss"
done
