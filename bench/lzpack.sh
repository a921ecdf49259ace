#!/bin/sh
# The packer against the classic 1989 encoder, on two corpora, in one run.
#   bench/lzpack.sh [BUILD_DIR [WORK_DIR]]
# BUILD_DIR defaults to build/default (a release build: build it first).
# Corpora:
#   plain.bin  the 64 MiB corpus of bench/lzcorpus (text-like lines,
#              binary records, random stretches)
#   text.bin   the English texts under /usr/share/common-licenses (the
#              regular files, by name), joined and repeated to 1 MiB or more
# For each, lzpack prints the sizes, the ratios to the classic encoder, MB/s
# and times (best of 3) of classic, Smallest and Fast, each stream decoded
# again and compared. Then the peak resident memory of one Smallest and one
# Fast run on each corpus, against the input's and the stream's sizes (the
# packer keeps the data, the stream and a fixed amount).
set -eu
build=$(cd "${1:-build/default}" && pwd)
work=${2:-${TMPDIR:-/tmp}/kit-bench-lzpack}
mkdir -p "$work"
cd "$work"

"$build/bench/lzcorpus" packed.lz plain.bin 64
: >licenses.txt
find /usr/share/common-licenses -type f | LC_ALL=C sort | while read -r f; do cat "$f" >>licenses.txt; done
[ -s licenses.txt ] || { echo "lzpack.sh: no texts under /usr/share/common-licenses" >&2; exit 1; }
: >text.bin
while [ "$(wc -c <text.bin)" -lt 1048576 ]; do cat licenses.txt >>text.bin; done

for corpus in plain.bin text.bin; do
  "$build/bench/lzpack" "$corpus"
  echo
done

echo "peak resident memory (KiB), one run each:"
printf '%-10s %-9s %10s %10s %12s %14s\n' corpus mode input stream "in + stream" "max RSS"
for corpus in plain.bin text.bin; do
  size=$(wc -c <"$corpus" | tr -d ' ')
  for mode in smallest fast; do
    line=$(/usr/bin/time -f 'rss %M' "$build/bench/lzpack" --only "$mode" "$corpus" 2>&1)
    packed=$(echo "$line" | sed -n 's/.* -> \([0-9]*\) bytes.*/\1/p')
    rss=$(echo "$line" | sed -n 's/^rss \([0-9]*\)$/\1/p')
    printf '%-10s %-9s %10d %10d %12d %14d\n' "$corpus" "$mode" $((size / 1024)) $((packed / 1024)) \
      $(((size + packed) / 1024)) "$rss"
  done
done
