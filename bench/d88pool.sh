#!/bin/sh
# d88dir on images whose 164 tracks all start at one pool of dummy sector
# headers (bench/mkd88pool.cpp): every sector d88dir reads lies at the far
# end of the pool, so a reader that walks a track's headers afresh for
# every sector takes time that grows with the pool times the sectors read.
#   bench/d88pool.sh [BUILD_DIR [POOL_KIB [DISTINCT_KIB]]]
# BUILD_DIR defaults to build/default (build it first); POOL_KIB, the
# largest pool, defaults to 1024. Prints the best of three wall times for
# one disk over pools of 1, POOL_KIB/4, POOL_KIB/2 and POOL_KIB KiB, and for
# 64 disks over 1 and POOL_KIB KiB. Each run writes the same 256 files of
# 9,216 bytes per disk, which the 1-KiB pool's time is mostly made of; what
# a pool adds to that, per MiB of pool, stays flat when the time grows
# linearly with the image. Writing into a folder in memory shows the
# reader's part best: TMPDIR=/dev/shm.
# Then the same for images whose tracks each start at a header of their own
# (mkd88pool --distinct): every walk examines 65,535 headers of a pool of
# DISTINCT_KIB KiB (65536 by default), most of them headers other walks
# examine too, for one disk and for 64 disks, and for 64 disks over the
# least pool that holds their walks; d88dir walks every track and
# writes no file. A reader that steps through each walk's headers takes
# time that grows with the walks times 65,535.
# With D88DIR_BEFORE=path/to/another/d88dir the same images are run once
# through that program too, and the two programs' listings and files are
# compared.
set -eu
build=$(cd "${1:-build/default}" && pwd)
largest=${2:-1024}
distinct=${3:-65536}
work=$(mktemp -d "${TMPDIR:-/tmp}/kit-bench-d88pool.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# Nanoseconds of one run of program $1 on image $2, in a fresh folder $3.
run_once() {
  rm -rf "$3" && mkdir "$3"
  t0=$(now)
  (cd "$3" && "$1" "$2" >listing)
  t1=$(now)
  echo $((t1 - t0))
}
best_of_three() {
  b=
  for _ in 1 2 3; do
    t=$(run_once "$@")
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}

compare_before() {  # image
  if [ -n "${D88DIR_BEFORE:-}" ]; then
    t=$(run_once "$D88DIR_BEFORE" "$1" "$work/before")
    awk -v t="$t" 'BEGIN { printf "%52s %9.1f ms\n", "D88DIR_BEFORE:", t / 1e6 }'
    diff -r "$work/out" "$work/before" >/dev/null || { echo "the listings or files differ" >&2; exit 1; }
  fi
}

measure() {  # disks, pool KiB
  image="$work/pool-$1-$2.d88"
  "$build/bench/mkd88pool" "$image" "$1" "$2"
  bytes=$(wc -c <"$image" | tr -d ' ')
  t=$(best_of_three "$build/diskimage/d88dir" "$image" "$work/out")
  [ "$2" -gt 1 ] || base=$t
  awk -v d="$1" -v k="$2" -v b="$bytes" -v t="$t" -v base="$base" 'BEGIN {
    printf "%2d disk(s), pool %5d KiB (%8d bytes): d88dir %9.1f ms", d, k, b, t / 1e6
    if (k > 1) printf ", the pool adds %8.1f ms per MiB of pool", (t - base) / 1e6 / ((k - 1) / 1024)
    printf "\n" }'
  compare_before "$image"
}

measure_distinct() {  # disks, pool KiB
  image="$work/distinct-$1-$2.d88"
  "$build/bench/mkd88pool" --distinct "$image" "$1" "$2"
  bytes=$(wc -c <"$image" | tr -d ' ')
  t=$(best_of_three "$build/diskimage/d88dir" "$image" "$work/out")
  awk -v d="$1" -v b="$bytes" -v t="$t" 'BEGIN {
    printf "%2d disk(s), distinct starts (%8d bytes), %5d walks of 65,535 headers: d88dir %9.1f ms\n",
      d, b, d * 164, t / 1e6 }'
  compare_before "$image"
}

base=0
measure 1 1
measure 1 $((largest / 4))
measure 1 $((largest / 2))
measure 1 "$largest"
measure 64 1
measure 64 "$largest"
measure_distinct 1 "$distinct"
measure_distinct 64 1
measure_distinct 64 "$distinct"
