#!/bin/sh
# The tour: makes the bundled sample and runs every program of the kit on it
# in a scratch folder, printing what each one wrote.
#   sample/tour.sh BUILD_DIR [WORK_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: tour.sh BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-$build/tour}
rm -rf "$work"
mkdir -p "$work/sample"
"$build/sample/samplegen" "$work/sample"

# Each step runs in a fresh folder of its own under $work.
step() {
  echo
  echo "== $1"
  rm -rf "$work/$2"
  mkdir -p "$work/$2"
}

# Lists the files in a folder with their sizes.
show() {
  (cd "$1" && for f in *; do [ -f "$f" ] && printf '  %-14s %8s bytes\n' "$f" "$(wc -c <"$f" | tr -d ' ')"; done)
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
