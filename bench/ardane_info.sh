#!/bin/sh
# `ardane info` against `ardane list` on images whose tracks share long runs
# of sector headers (bench/mkd88pool.cpp), and on a 64-disk image of full
# data disks (bench/mkd88bench.cpp): the bytes info prints (as text, with
# --sectors and as JSON) against its bound of 40 bytes per byte of the
# image plus 64 KiB, its peak RSS, and its time against list's.
#   bench/ardane_info.sh [BUILD_DIR]
# BUILD_DIR defaults to build/default (build it first). The images: 64 disk
# headers whose tracks all start at one pool of 64 dummy headers (mkd88pool
# IMAGE 64 1); one disk whose 164 tracks start at a pool of 1 MiB and of
# 4 MiB; 64 disks whose 10,496 tracks start each at a header of its own
# in a pool where every header counts 65,535 (--distinct), over the least
# pool and over 4 MiB; the 64 full data disks. Prints the best of five
# wall times of each command (target: info within 2x of list) and, where
# /usr/bin/time is there, the peak RSS of one run. With ARDANE_BEFORE=path
# to another build's ardane, its info, --sectors and --json are measured on the
# same images too.
set -eu
build=$(cd "${1:-build/default}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kit-bench-info.XXXXXX")
trap 'rm -rf "$work"' EXIT
ardane=$build/ardane/ardane

now() { date +%s%N; }
# best COMMAND...: the best of five runs, in nanoseconds; the output is
# kept in $work/out.
best() {
  b=
  for _ in 1 2 3 4 5; do
    t0=$(now)
    "$@" >"$work/out"
    t1=$(now)
    t=$((t1 - t0))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
# rss COMMAND...: the peak RSS of one run in KiB, or - without /usr/bin/time.
rss() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 || true
    cat "$work/rss"
  else
    echo -
  fi
}

measure() {  # label image
  bytes=$(wc -c <"$2" | tr -d ' ')
  bound=$((40 * bytes + 65536))
  list=$(best "$ardane" list "$2")
  printf '%s (%s bytes, bound %s):\n' "$1" "$bytes" "$bound"
  printf '  %-22s %9.1f ms %12s bytes %8s KiB\n' "list" "$(echo "$list" | awk '{ print $1 / 1e6 }')" \
    "$(wc -c <"$work/out" | tr -d ' ')" "$(rss "$ardane" list "$2")"
  for args in "info" "info --sectors" "info --json"; do
    # shellcheck disable=SC2086
    t=$(best "$ardane" $args "$2")
    out=$(wc -c <"$work/out" | tr -d ' ')
    # shellcheck disable=SC2086
    printf '  %-22s %9.1f ms %12s bytes %8s KiB  %5.2fx list%s\n' "$args" "$(echo "$t" | awk '{ print $1 / 1e6 }')" \
      "$out" "$(rss "$ardane" $args "$2")" "$(awk -v t="$t" -v l="$list" 'BEGIN { print t / l }')" \
      "$([ "$out" -le "$bound" ] || echo ', PAST THE BOUND')"
    if [ -n "${ARDANE_BEFORE:-}" ]; then
      # shellcheck disable=SC2086
      t=$(best "$ARDANE_BEFORE" $args "$2")
      # shellcheck disable=SC2086
      printf '  %-22s %9.1f ms %12s bytes %8s KiB\n' "before: $args" "$(echo "$t" | awk '{ print $1 / 1e6 }')" \
        "$(wc -c <"$work/out" | tr -d ' ')" "$(rss "$ARDANE_BEFORE" $args "$2")"
    fi
  done
}

"$build/bench/mkd88pool" "$work/pool64.d88" 64 1
measure "64 disks over one pool of 64 headers" "$work/pool64.d88"
"$build/bench/mkd88pool" "$work/pool1m.d88" 1 1024
measure "1 disk over a pool of 1 MiB" "$work/pool1m.d88"
"$build/bench/mkd88pool" "$work/pool4m.d88" 1 4096
measure "1 disk over a pool of 4 MiB" "$work/pool4m.d88"
"$build/bench/mkd88pool" --distinct "$work/distinct.d88" 64 1
measure "64 disks, distinct starts, least pool" "$work/distinct.d88"
"$build/bench/mkd88pool" --distinct "$work/distinct4m.d88" 64 4096
measure "64 disks, distinct starts, 4 MiB pool" "$work/distinct4m.d88"
"$build/bench/mkd88bench" "$work/full.d88" 64 10
measure "64 full data disks" "$work/full.d88"
