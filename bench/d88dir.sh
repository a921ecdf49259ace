#!/bin/sh
# d88dir against cat: a 64-disk image of full data disks, extracted by
# d88dir, and the same number of bytes copied by cat, in one run.
#   bench/d88dir.sh [BUILD_DIR [FILES_PER_DISK]]
# BUILD_DIR defaults to build/default (build it first); each disk holds one
# file before its directory and FILES_PER_DISK (default 10) after it.
# Prints the best of five wall times of each and their ratio (target: 2x).
# Creating many small files costs the file system more than one large
# copy; with 1 file per disk the figure shows the reading and writing alone.
set -eu
build=$(cd "${1:-build/default}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=${2:-10}
"$build/bench/mkd88bench" "$work/bench.d88" 64 "$files"
mkdir "$work/out"
bytes=$(wc -c <"$work/bench.d88" | tr -d ' ')

now() { date +%s%N; }
best() {  # best of three runs of "$@", in nanoseconds
  b=
  for _ in 1 2 3 4 5; do
    t0=$(now); "$@"; t1=$(now)
    t=$((t1 - t0))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
run_d88dir() { (cd "$work/out" && "$build/diskimage/d88dir" "$work/bench.d88" >/dev/null); }
run_cat() { cat "$work/bench.d88" >"$work/copy"; }
# The same bytes cut into as many files as d88dir writes: what creating
# that many files costs the file system by itself.
run_split() { (mkdir -p "$work/split" && cd "$work/split" && split -n "$nfiles" "$work/bench.d88"); }

cat "$work/bench.d88" >/dev/null  # into the page cache
nfiles=$((64 * (files + 1)))
t_cat=$(best run_cat)
t_d88=$(best run_d88dir)
t_split=$(best run_split)
written=$(cat "$work"/out/* | wc -c | tr -d ' ')
echo "image: $bytes bytes, 64 disks; d88dir wrote $written bytes in $(ls "$work/out" | wc -l) files"
awk -v c="$t_cat" -v d="$t_d88" -v s="$t_split" -v n="$nfiles" 'BEGIN {
  printf "cat:    %8.1f ms\nsplit:  %8.1f ms (the image cut into %d files)\nd88dir: %8.1f ms\n", c / 1e6, s / 1e6, n, d / 1e6
  printf "ratio:  %8.2f to cat (target: within 2x); %.2f to split\n", d / c, d / s }'
