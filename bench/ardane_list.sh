#!/bin/sh
# ardane list's memory and time against d88dir's on hostile images: peak
# RSS and CPU seconds (GNU time, /usr/bin/time) of one run each.
#   bench/ardane_list.sh [BUILD_DIR]
# BUILD_DIR defaults to build/default (build it first). The images:
# - runs: 64 disks whose 16,384 entries are distinct long runs over one
#   pool of sectors (bench/mkd88runs.cpp), under a megabyte, whose entries
#   name about 10.9 GB: list hashes up to extract's bound (188,743,680
#   bytes), lists the rest without hashes and exits with 2, as d88dir
#   stops at its bound;
# - distinct: tracks that start at distinct headers of a 64 MiB pool
#   (mkd88pool --distinct), 64 disks and one, where the reader's index of
#   the pool is most of the memory.
# With ARDANE_BEFORE=path/to/another/ardane that program is run too.
set -eu
build=$(cd "${1:-build/default}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kit-bench-list.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/mkd88runs" "$work/runs.d88" 64
"$build/bench/mkd88pool" --distinct "$work/distinct-64.d88" 64 65536
"$build/bench/mkd88pool" --distinct "$work/distinct-1.d88" 1 65536

# measure LABEL COMMAND...: peak RSS, CPU and wall time, and exit code of one run
measure() {
  label=$1
  shift
  /usr/bin/time -o "$work/time" -f '%M %U %S %e %x' "$@" >/dev/null 2>"$work/err" || true
  tail -n 1 "$work/time" | awk -v l="$label" '{
    printf "  %-22s peak %8.1f MB  cpu %6.2f s  wall %6.2f s  exit %s\n", l, $1 / 1024, $2 + $3, $4, $5 }'
}

for image in runs distinct-64 distinct-1; do
  file=$work/$image.d88
  echo "$image.d88: $(wc -c <"$file" | tr -d ' ') bytes"
  mkdir "$work/out" && (cd "$work/out" && measure d88dir "$build/diskimage/d88dir" "$file") && rm -rf "$work/out"
  for mode in "" --json; do
    measure "list $mode" "$build/ardane/ardane" list $mode "$file"
    if [ -n "${ARDANE_BEFORE:-}" ]; then measure "ARDANE_BEFORE $mode" "$ARDANE_BEFORE" list $mode "$file"; fi
  done
done
