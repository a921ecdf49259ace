#!/bin/sh
# The .TP tag check on the kit's pages, which must pass, and on broken
# copies of ardane.1, each with one tag written over two lines, which must
# fail at that tag.
#   .ci/man-tags_test.sh [SCRATCH_DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
check=$root/.ci/man-tags.sh
scratch=${1:-$(mktemp -d)}
mkdir -p "$scratch"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

out=$(sh "$check" "$root"/man/*.1) || fail "the pages: $out"

# broken NAME SED-SCRIPT LINE-TEXT: a copy of ardane.1 changed by the sed
# script must be refused, at a line that holds LINE-TEXT.
broken() {
  copy=$scratch/$1.1
  sed "$2" "$root/man/ardane.1" >"$copy"
  if cmp -s "$copy" "$root/man/ardane.1"; then fail "$1: the sed script changed nothing"; return; fi
  if out=$(sh "$check" "$copy"); then
    fail "$1: a split tag is let through"
  else
    echo "$out" | grep -F "$3" >/dev/null || fail "$1: the fault is not shown at its tag: $out"
  fi
}
# The option's value on a line of its own, as `join-music [DIR] [-o OUT]`
# once was written.
broken join-music 's/^\.B "join\\-music \\fR\[\\fIdir\\fR\] \[\\fB\\-o \\fIout\\fR\]"$/.BR "join\\-music " [\\fIdir\\fR] " " [ \\-o\n.IR out ]/' 'join\-music'
# The second option of pack on the next line.
broken pack 's/^\(\.BI "pack " file " \\fR\[\\fB\\-o \\fIout\\fR\]\) \(\[\\fB\\-\\-fast\\fR\].*"\)$/\1 [\n.B \\-\\-fast ]/' '"pack "'
# A .TP followed by another request instead of its tag.
broken no-tag 's/^\.BI "check " file \.\.\.$/.PP\n&/' 'no tag line'

[ "$failed" -eq 0 ] || exit 1
echo "man page tags: every page passes, and each broken copy is refused at its tag"
