#!/bin/sh
# The tour as an end-to-end test: runs sample/tour.sh against a build into a
# scratch folder, then checks each step's folder against the step's
# expectation, tour.d/NN-name.expect beside tour.d/NN-name.sh.
#   sample/tour_test.sh BUILD_DIR WORK_DIR
#
# An expectation file lists one file per line, "PATH SIZE", PATH relative to
# the tour's folder and SIZE in bytes, or * for any size (a copied program).
# The folder that a PATH begins with must hold exactly the files listed for
# it, in subfolders too; PATHs in sample/ are the step's inputs and are
# checked one by one, as sample/ holds every step's inputs. Every step needs
# its expectation, and every program of the kit must be run by some step.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: tour_test.sh BUILD_DIR WORK_DIR}
work=${2:?usage: tour_test.sh BUILD_DIR WORK_DIR}

log=$(mktemp)
trap 'rm -f "$log" "$log.want" "$log.have"' EXIT
if ! "$here/tour.sh" "$build" "$work" >"$log" 2>&1; then
  cat "$log"
  echo "FAIL: the tour did not run to its end"
  exit 1
fi
cat "$log"
echo
echo "== checking the tour's files"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

checked=0
for stepfile in "$here"/tour.d/*.sh; do
  step=$(basename "$stepfile" .sh)
  expect="$here/tour.d/$step.expect"
  if [ ! -f "$expect" ]; then
    fail "$step has no $step.expect: say what its folder must hold"
    continue
  fi
  checked=$((checked + 1))
  before=$failed
  failed=0
  # Each listed file: it exists and has its size.
  grep -v '^[[:space:]]*\(#\|$\)' "$expect" | while read -r path size; do
    if [ ! -f "$work/$path" ]; then
      echo "FAIL: $step: $path was not written"
      continue
    fi
    if [ "$size" != "*" ]; then
      have=$(wc -c <"$work/$path" | tr -d ' ')
      [ "$have" = "$size" ] || echo "FAIL: $step: $path holds $have bytes, expected $size"
    fi
  done >"$log"
  if [ -s "$log" ]; then cat "$log"; failed=1; fi
  # Each step folder holds nothing else.
  folders=$(grep -v '^[[:space:]]*\(#\|$\)' "$expect" | cut -d/ -f1 | sort -u | grep -vx sample || true)
  for folder in $folders; do
    grep -v '^[[:space:]]*\(#\|$\)' "$expect" | awk '{print $1}' | grep "^$folder/" | sort >"$log.want"
    if [ -d "$work/$folder" ]; then
      (cd "$work" && find "$folder" -type f | sort) >"$log.have"
    else
      : >"$log.have"
      fail "$step: the folder $folder was not made"
    fi
    extra=$(comm -13 "$log.want" "$log.have")
    [ -z "$extra" ] || fail "$step: unexpected files: $(echo $extra)"
  done
  [ "$failed" -ne 0 ] || echo "ok: $step"
  [ "$before" -eq 0 ] || failed=1
done

# Every program of the kit has its part in the tour.
for program in d88dir progdisk lzfile lzmusic offsplit musicdat mdtsplit ardane; do
  grep -q "\$build/[a-z]*/$program\"" "$here"/tour.d/*.sh || fail "no step of the tour runs $program"
done

[ "$failed" -eq 0 ] || exit 1
echo "tour: $checked steps checked, every program run"
