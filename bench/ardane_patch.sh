#!/bin/sh
# ardane patch on the 64-disk image of full data disks (bench/mkd88bench.cpp,
# as bench/ardane_disk.sh uses) with one file changed per disk, as a
# translation changes it: 200 bytes of new text in place, the rest kept.
# The text is English words in sentences, other ones on each disk (KIND text),
# or random bytes (KIND random: the worst case for the file-level patch,
# whose body zlib cannot shrink then, while its hashes stay).
# `ardane patch make ORIGINAL EDITED` and `ardane patch apply` against `cp`
# of the image, all in one run with the same warm page cache, as ratios;
# the file-level patch's size against the BPS of the whole image for the
# same edit (target: no larger), both against the bytes the edit changed;
# then what each patch is made of (bench/patchbench.cpp --anatomy): the new
# bytes, the actions, the hashes and the records' other fields.
#   bench/ardane_patch.sh [BUILD_DIR [FILES_PER_DISK [KIND]]]
# BUILD_DIR defaults to build/default (build it first); each disk holds one
# file before its directory and FILES_PER_DISK (default 10) after it. KIND
# is text, random, or both (the default: text, then random, in one run).
# Prints the best of five wall times of each.
set -eu
build=$(cd "${1:-build/default}" && pwd)
files=${2:-10}
kinds=${3:-both}
[ "$kinds" = both ] && kinds="text random"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ardane=$build/ardane/ardane
"$build/bench/mkd88bench" "$work/bench.d88" 64 "$files"
bytes=$(wc -c <"$work/bench.d88" | tr -d ' ')

now() { date +%s%N; }
# best OUTPUT COMMAND...: the best of five runs of COMMAND, in nanoseconds,
# OUTPUT removed before each, outside the time.
best() {
  out=$1
  shift
  b=
  for _ in 1 2 3 4 5; do
    rm -f "$out"
    cat "$work/bench.d88" "$work/edited.d88" >/dev/null
    t0=$(now); "$@"; t1=$(now)
    t=$((t1 - t0))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
run_cp() { cp "$work/bench.d88" "$work/copy.d88"; }
run_make() { "$ardane" patch make "$work/bench.d88" "$work/edited.d88" -o "$work/p.ardp" >/dev/null; }
run_apply() { "$ardane" patch apply "$work/p.ardp" "$work/bench.d88" -o "$work/new.d88" >/dev/null; }
run_make_bps() { "$ardane" patch make --bps "$work/bench.d88" "$work/edited.d88" -o "$work/p.bps" >/dev/null; }
run_apply_bps() { "$ardane" patch apply "$work/p.bps" "$work/bench.d88" -o "$work/new-bps.d88" >/dev/null; }

bench_kind() {
  kind=$1
  # The edit: the second file of each disk (the first after the directory)
  # with 200 bytes of its own from byte 1000 on, rebuilt into edited.d88.
  rm -rf "$work/out"
  "$ardane" extract "$work/bench.d88" "$work/out" >/dev/null
  changed=0
  for disk in "$work"/out/disk*; do
    file=$disk/$(ls "$disk" | sort | sed -n 2p)
    if [ "$kind" = random ]; then
      head -c 200 /dev/urandom
    else
      # Words drawn from a small vocabulary, as a translation's lines are:
      # text that zlib shrinks, none of it repeated from disk to disk.
      awk -v seed="$changed" 'BEGIN {
        n = split("the a traveller town gate guard night day sword king queen old young road river " \
                  "mountain forest village light dark stone tower door open close said asked answered " \
                  "we you they she he it is was will not and but so then now here there who what where " \
                  "why how friend enemy journey home fire water wind hope fear", w, " ")
        x = seed * 2654435761 % 4294967296
        while (length(s) < 200) {
          x = (x * 1103515245 + 12345) % 2147483648
          s = s w[int(x / 2147483648 * n) + 1] ((x % 7 == 0) ? ". " : " ")
        }
        printf "%s", s }'
    fi | head -c 200 | dd of="$file" bs=1 seek=1000 conv=notrunc status=none
    changed=$((changed + 1))
  done
  "$ardane" rebuild "$work/out" -o "$work/edited.d88" >/dev/null

  t_cp=$(best "$work/copy.d88" run_cp)
  t_make=$(best "$work/p.ardp" run_make)
  t_apply=$(best "$work/new.d88" run_apply)
  t_make_bps=$(best "$work/p.bps" run_make_bps)
  t_apply_bps=$(best "$work/new-bps.d88" run_apply_bps)
  cmp "$work/new.d88" "$work/edited.d88"
  cmp "$work/new-bps.d88" "$work/edited.d88"
  differ=$(cmp -l "$work/bench.d88" "$work/edited.d88" | wc -l | tr -d ' ')
  patch=$(wc -c <"$work/p.ardp" | tr -d ' ')
  bps=$(wc -c <"$work/p.bps" | tr -d ' ')
  echo "image: $bytes bytes, 64 disks; $changed files changed, $((changed * 200)) bytes of new $kind ($differ bytes differ)"
  awk -v c="$t_cp" -v m="$t_make" -v a="$t_apply" -v mb="$t_make_bps" -v ab="$t_apply_bps" 'BEGIN {
    printf "cp:               %8.1f ms\n", c / 1e6
    printf "patch make:       %8.1f ms  (%.2f x cp)\n", m / 1e6, m / c
    printf "patch apply:      %8.1f ms  (%.2f x cp)\n", a / 1e6, a / c
    printf "patch make --bps: %8.1f ms  (%.2f x cp)\n", mb / 1e6, mb / c
    printf "patch apply, BPS: %8.1f ms  (%.2f x cp)\n", ab / 1e6, ab / c }'
  awk -v p="$patch" -v b="$bps" -v d="$differ" -v e="$((changed * 200))" 'BEGIN {
    printf "file-level patch: %8d bytes  (%.2f x the new text, %.2f x the bytes that differ)\n", p, p / e, p / d
    printf "BPS of the image: %8d bytes  (%.2f x the new text, %.2f x the bytes that differ)\n", b, b / e, b / d
    printf "ratio:            file-level patch %.2f x the BPS (target: no larger)\n", p / b }'
  "$build/bench/patchbench" --anatomy "$work/p.ardp" "$work/p.bps"
}

first=1
for kind in $kinds; do
  [ -n "$first" ] || echo
  first=
  bench_kind "$kind"
done
