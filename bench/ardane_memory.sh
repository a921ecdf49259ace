#!/bin/sh
# The disk commands' peak RSS and time against d88dir's: `ardane list`,
# `list --hashes`, `extract` and `rebuild`, on the sample's data disks
# (1,522,016 bytes), the 64-disk image of full data disks (bench/mkd88bench,
# as bench/ardane_disk.sh makes it, 48,704,512 bytes) and tracks at
# distinct headers of a 64 MiB pool (mkd88pool --distinct, 64 disks,
# 67,158,672 bytes).
#   bench/ardane_memory.sh [BUILD_DIR]
# BUILD_DIR defaults to build/default (build it first: the sample is
# written there). rebuild reads a folder extract made, the second file of
# each disk given new bytes of its own size (on the distinct image no
# entry reads a byte, and nothing changes). Prints the best wall time of
# five runs and the largest peak RSS (GNU time, /usr/bin/time) of each; with
# ARDANE_BEFORE=path/to/another/ardane that program's runs alternate with
# this build's, so that both meet the same load.
set -eu
build=$(cd "${1:-build/default}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kit-bench-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
ardane=$build/ardane/ardane
before=${ARDANE_BEFORE:-}
cp "$build/share/ardanekit/sample/datadisks.d88" "$work/sample.d88"
"$build/bench/mkd88bench" "$work/bench.d88" 64 10 >/dev/null
"$build/bench/mkd88pool" --distinct "$work/distinct.d88" 64 65536 >/dev/null
for image in sample bench distinct; do
  "$ardane" extract "$work/$image.d88" "$work/dir-$image" >/dev/null
  for disk in "$work/dir-$image"/disk*; do
    file=$disk/$(ls "$disk" | sort | sed -n 2p)
    [ -s "$file" ] || continue
    head -c "$(wc -c <"$file")" /dev/urandom >"$file.new"
    mv "$file.new" "$file"
  done
done

now() { date +%s%N; }
# once PROGRAM COMMAND IMAGE: "<ns> <KiB>" of one run in an empty scratch folder
once() {
  rm -rf "$work/scratch" "$work/new.d88"
  mkdir "$work/scratch"
  cat "$work/$3.d88" >/dev/null
  case $2 in
    d88dir) set -- sh -c "cd '$work/scratch' && '$build/diskimage/d88dir' '$work/$3.d88'" ;;
    list) set -- "$1" list "$work/$3.d88" ;;
    list-hashes) set -- "$1" list --hashes "$work/$3.d88" ;;
    extract) set -- "$1" extract "$work/$3.d88" "$work/scratch/out" ;;
    rebuild) set -- "$1" rebuild "$work/dir-$3" -o "$work/new.d88" ;;
  esac
  t0=$(now)
  /usr/bin/time -o "$work/time" -f '%M' "$@" >/dev/null 2>"$work/err" || true
  t1=$(now)
  echo "$((t1 - t0)) $(tail -n 1 "$work/time")"
}
# report LABEL TIMES...: the best time in ms and the largest peak in MB
report() {
  label=$1
  shift
  printf '%s\n' "$@" | awk -v l="$label" '
    { split($0, f, " "); if (best == "" || f[1] < best) best = f[1]; if (f[2] > peak) peak = f[2] }
    END { printf "  %-20s %8.1f ms %7.1f MB\n", l, best / 1e6, peak / 1024 }'
}
for image in sample bench distinct; do
  echo "$image ($(wc -c <"$work/$image.d88" | tr -d ' ') bytes)"
  for command in d88dir list list-hashes extract rebuild; do
    now_runs=
    before_runs=
    for _ in 1 2 3 4 5; do
      now_runs="$now_runs$(once "$ardane" "$command" "$image");"
      if [ -n "$before" ] && [ "$command" != d88dir ]; then
        before_runs="$before_runs$(once "$before" "$command" "$image");"
      fi
    done
    label=$command
    [ "$command" = d88dir ] || label="ardane $command"
    IFS=';'
    # shellcheck disable=SC2086
    report "$label" $now_runs
    # shellcheck disable=SC2086
    [ -z "$before_runs" ] || report "  before" $before_runs
    unset IFS
  done
done
