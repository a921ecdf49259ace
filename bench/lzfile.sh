#!/bin/sh
# lzfile's throughput against cp, and its peak memory.
#   bench/lzfile.sh BUILD_DIR [WORK_DIR] [MIB]
# Makes a corpus of MIB mebibytes (64 when not given; text-like, repetitive
# binary records and random stretches, see bench/lzcorpus.cpp) packed by the
# kit's packer (Fast), then in the same run, best of 5 each:
#   lzfile  unpacking a fresh copy of the packed file in place
#   cp      copying the decoded file to a new file in the same folder
#   cp+mv   the same copy, then renamed over an existing file, as lzfile
#           puts its output in the input's place (on ext4 a rename that
#           replaces a file starts writing the new file's data out)
# and reports MB/s of output (1 MB = 10^6 bytes), the ratio lzfile / cp, and
# lzfile's maximum resident set size for the corpus and for a 1 MiB corpus
# (the decoder's memory does not grow with the input). Use a release build.
set -eu
build=$(cd "${1:?usage: lzfile.sh BUILD_DIR [WORK_DIR] [MIB]}" && pwd)
work=${2:-${TMPDIR:-/tmp}/kit-bench-lzfile}
mib=${3:-64}
runs=5
mkdir -p "$work"
cd "$work"

"$build/bench/lzcorpus" packed.lz plain.bin "$mib"
"$build/bench/lzcorpus" small.lz small.bin 1
size=$(wc -c <plain.bin | tr -d ' ')
packed=$(wc -c <packed.lz | tr -d ' ')

now() { date +%s%N; }
best_lzfile=
best_cp=
best_mv=
i=0
while [ $i -lt $runs ]; do
  cp packed.lz run.dat
  sync
  t0=$(now)
  "$build/lzss/lzfile" run.dat >/dev/null
  t1=$(now)
  cmp -s run.dat plain.bin || { echo "lzfile: decoded bytes differ" >&2; exit 1; }
  rm -f copy.bin
  sync
  t2=$(now)
  cp plain.bin copy.bin
  t3=$(now)
  rm -f copy.bin
  cp packed.lz old.bin
  sync
  t4=$(now)
  cp plain.bin copy.bin
  mv copy.bin old.bin
  t5=$(now)
  l=$((t1 - t0)); c=$((t3 - t2)); m=$((t5 - t4))
  [ -z "$best_lzfile" ] || [ $l -lt $best_lzfile ] && best_lzfile=$l
  [ -z "$best_cp" ] || [ $c -lt $best_cp ] && best_cp=$c
  [ -z "$best_mv" ] || [ $m -lt $best_mv ] && best_mv=$m
  i=$((i + 1))
done

cp packed.lz run.dat
rss_big=$(/usr/bin/time -f %M "$build/lzss/lzfile" run.dat 2>&1 >/dev/null)
cp small.lz run.dat
rss_small=$(/usr/bin/time -f %M "$build/lzss/lzfile" run.dat 2>&1 >/dev/null)
rm -f run.dat copy.bin old.bin

awk -v n="$size" -v p="$packed" -v l="$best_lzfile" -v c="$best_cp" -v m="$best_mv" -v rb="$rss_big" -v rs="$rss_small" 'BEGIN {
  printf "corpus:  %d bytes, packed %d bytes (%.1f%%)\n", n, p, 100 * p / n
  printf "lzfile:  %.1f ms, %.0f MB/s of output (best of '"$runs"')\n", l / 1e6, n / (l / 1e9) / 1e6
  printf "cp:      %.1f ms, %.0f MB/s (best of '"$runs"')\n", c / 1e6, n / (c / 1e9) / 1e6
  printf "cp+mv:   %.1f ms, %.0f MB/s (best of '"$runs"')\n", m / 1e6, n / (m / 1e9) / 1e6
  printf "ratio:   lzfile takes %.2fx the time of cp (target: within 3x), %.2fx that of cp+mv\n", l / c, l / m
  printf "memory:  lzfile max RSS %d KiB on this corpus, %d KiB on 1 MiB\n", rb, rs
}'
