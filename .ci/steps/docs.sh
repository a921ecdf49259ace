#!/usr/bin/env bash
# The manual pages: each must render without a single warning, under groff
# (as man shows it on a UTF-8 terminal), under mandoc's checker, and through
# man -l itself, and hold every .TP tag on its one line.
set -euo pipefail
cd "$(dirname "$0")/../.."

. .ci/install.sh
kit_install groff-base man-db mandoc

# Every program of the kit has its page.
programs="d88dir progdisk lzfile lzmusic offsplit musicdat mdtsplit ardane"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for p in $programs; do
  [ -f "man/$p.1" ] || fail "man/$p.1 is missing"
done

for page in man/*.1; do
  # groff does not fail on warnings: any text on standard error is one.
  out=$(groff -man -ww -z -Tutf8 "$page" 2>&1) || fail "$page: groff failed"
  [ -z "$out" ] || fail "$page: groff: $out"
  out=$(mandoc -T lint -W style "$page" 2>&1) || fail "$page: mandoc: $out"
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>&1 >/dev/null) || fail "$page: man -l failed"
  [ -z "$out" ] || fail "$page: man -l: $out"
  # Non-ASCII text is written as \[uXXXX] escapes, so the sources stay ASCII.
  if LC_ALL=C grep -n '[^ -~]' "$page" >/dev/null; then
    fail "$page: holds bytes outside printable ASCII"
  fi
  name=$(basename "$page" .1)
  head -n 1 "$page" | grep -q "^\.TH $(echo "$name" | tr a-z A-Z) 1 " || fail "$page: .TH does not name $name in section 1"
done

# Every .TP tag on one line (man shows a split tag as a broken heading),
# and the check itself refuses broken copies.
out=$(sh .ci/man-tags.sh man/*.1) || fail "a .TP tag over two lines: $out"
scratch=$(mktemp -d)
out=$(sh .ci/man-tags_test.sh "$scratch") || fail "the tag check: $out"
rm -rf "$scratch"

# README is for the people who run the programs: no test (Suite.Case), no
# test source and no kernel version; those go to docs/TESTING.md.
if out=$(grep -nE '\b[A-Z][a-z]+[A-Za-z]*\.[A-Z][a-z][A-Za-z]*\b|[a-z]+/tests/|[Kk]ernels? [0-9]' README.md); then
  fail "README.md holds what only developers need (docs/TESTING.md): $out"
fi

# d88dir's Japanese message renders as Japanese text on a UTF-8 terminal.
LC_ALL=C.UTF-8 MANWIDTH=80 man -l man/d88dir.1 2>/dev/null | grep -q 'ファイルをオープンできません' \
  || fail "man/d88dir.1: the Japanese message does not render"

[ "$failed" -eq 0 ] || exit 1
echo "manual pages: all render without warnings, every .TP tag on its line; README holds no developers' matters"
