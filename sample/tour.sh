#!/bin/sh
# The tour: makes the bundled sample and runs every program of the kit on it
# in a scratch folder, showing what each one prints and which files it wrote.
#   sample/tour.sh BUILD_DIR [WORK_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: tour.sh BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-$build/tour}
rm -rf "$work"
mkdir -p "$work/sample"
"$build/sample/samplegen" "$work/sample"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Each step runs in a fresh folder of its own under $work.
step() {
  echo
  echo "== $1"
  rm -rf "$work/$2"
  mkdir -p "$work/$2"
}

# The files under a folder, one line each: checksum, size, path, by path.
snapshot() {
  (cd "$1" && find . -type f -exec cksum {} + | sed 's|^\([0-9]*\) \([0-9]*\) \./|\1 \2 |' | LC_ALL=C sort -k 3)
}

# Shows a snapshot's files with their sizes; more than eight as the first
# and the last with their count and total size.
list() {
  awk '
    function bytes(n,   s, out) {
      s = n ""; out = ""
      while (length(s) > 3) { out = "," substr(s, length(s) - 2) out; s = substr(s, 1, length(s) - 3) }
      return s out " bytes"
    }
    { n++; size[n] = bytes($2); total += $2; sub(/^[0-9]+ [0-9]+ /, ""); name[n] = $0
      if (length(name[n]) > width) width = length(name[n])
      if (length(size[n]) > sizewidth) sizewidth = length(size[n]) }
    END {
      if (n == 0) print "  no file"
      if (n > 8) { printf "  %s … %s (%d files, %s)\n", name[1], name[n], n, bytes(total); exit }
      for (i = 1; i <= n; i++) printf "  %-" width "s  %" sizewidth "s\n", name[i], size[i]
    }'
}

# Lists the files in a folder with their sizes.
show() {
  snapshot "$1" | list
}

# run DIR PROGRAM [ARG...]: runs PROGRAM in DIR and shows what it prints
# (standard output and standard error; more than 16 lines as the first three
# and the last), then the files it wrote there: those that are new or
# changed, not the copied inputs.
run() {
  dir=$1
  shift
  name=$(basename "$1")
  snapshot "$dir" >"$scratch/before"
  status=0
  (cd "$dir" && "$@") >"$scratch/out" 2>&1 || status=$?
  if [ ! -s "$scratch/out" ]; then
    echo "-- $name prints nothing"
  elif [ "$(wc -l <"$scratch/out")" -gt 16 ]; then
    head -n 3 "$scratch/out"
    echo "… ($(($(wc -l <"$scratch/out") - 4)) more lines)"
    tail -n 1 "$scratch/out"
  else
    cat "$scratch/out"
  fi
  if [ "$status" -ne 0 ]; then
    echo "-- $name failed with exit code $status"
    return 1
  fi
  snapshot "$dir" >"$scratch/after"
  echo "-- $name wrote:"
  grep -vxF -f "$scratch/before" "$scratch/after" | list
}

echo "The tour: every program of the kit, run on the bundled sample."
echo
echo "== the sample, made by samplegen in $work/sample"
show "$work/sample"

for part in "$here"/tour.d/*.sh; do
  . "$part"
done
echo
echo "The tour's files are in $work"
