#!/bin/sh
# ardane's disk commands against plain tools on a 64-disk image of full
# data disks (bench/mkd88bench.cpp, as bench/d88dir.sh uses): `ardane list
# --hashes`, which hashes every entry and the image with all three digests,
# against `sha1sum` of the image;
# `ardane rebuild` with one changed file per disk against `cp` of the image.
#   bench/ardane_disk.sh [BUILD_DIR [FILES_PER_DISK]]
# BUILD_DIR defaults to build/default (build it first); each disk holds one
# file before its directory and FILES_PER_DISK (default 10) after it.
# Prints the best of five wall times of each, all in one run with the same
# warm page cache, and their ratios (targets: list within 2x of sha1sum,
# rebuild within 3x of cp).
set -eu
build=$(cd "${1:-build/default}" && pwd)
files=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ardane=$build/ardane/ardane
"$build/bench/mkd88bench" "$work/bench.d88" 64 "$files"
bytes=$(wc -c <"$work/bench.d88" | tr -d ' ')

# The folder rebuild reads: extracted once, then the second file of each
# disk (the first after the directory) given new bytes of its own size.
"$ardane" extract "$work/bench.d88" "$work/out" >/dev/null
changed=0
for disk in "$work"/out/disk*; do
  file=$disk/$(ls "$disk" | sort | sed -n 2p)
  head -c "$(wc -c <"$file")" /dev/urandom >"$file.new"
  mv "$file.new" "$file"
  changed=$((changed + 1))
done

now() { date +%s%N; }
# best OUTPUT COMMAND...: the best of five runs of COMMAND, in nanoseconds.
# Each run starts alike: OUTPUT (- for none) is removed first, outside the
# time, so that cp and rebuild both make a new file every time (replacing
# one costs ext4 a flush of the new file's blocks and the old file's pages
# besides), and every input is in the page cache.
best() {
  out=$1
  shift
  b=
  for _ in 1 2 3 4 5; do
    [ "$out" = - ] || rm -f "$out"
    cat "$work/bench.d88" "$work"/out/disk*/* >/dev/null
    t0=$(now); "$@"; t1=$(now)
    t=$((t1 - t0))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
run_list() { "$ardane" list --hashes "$work/bench.d88" >"$work/list.txt"; }
run_sha1sum() { sha1sum "$work/bench.d88" >/dev/null; }
run_rebuild() { "$ardane" rebuild "$work/out" -o "$work/new.d88" >/dev/null; }
run_cp() { cp "$work/bench.d88" "$work/copy.d88"; }

t_sha=$(best - run_sha1sum)
t_list=$(best - run_list)
t_cp=$(best "$work/copy.d88" run_cp)
t_rebuild=$(best "$work/new.d88" run_rebuild)
entries=$(grep -cE '^ +[0-9]+  ' "$work/list.txt")
differ=$(cmp -l "$work/bench.d88" "$work/new.d88" | wc -l | tr -d ' ')
echo "image: $bytes bytes, 64 disks, $entries entries; rebuild wrote $changed changed files ($differ bytes differ)"
awk -v s="$t_sha" -v l="$t_list" -v c="$t_cp" -v r="$t_rebuild" 'BEGIN {
  printf "sha1sum: %8.1f ms\nlist:    %8.1f ms\ncp:      %8.1f ms\nrebuild: %8.1f ms\n", s / 1e6, l / 1e6, c / 1e6, r / 1e6
  printf "ratios:  list %.2f to sha1sum (target: within 2x); rebuild %.2f to cp (target: within 3x)\n", l / s, r / c }'
