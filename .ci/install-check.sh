#!/bin/sh
# What `cmake --install BUILD_DIR --prefix PREFIX` puts in: the eight
# programs in PREFIX/bin, stripped as the packages' are (no debug sections
# left, so a few hundred KiB to 1 MiB each, not tens of MiB), the bundled
# sample in PREFIX/share/ardanekit/sample, the manual pages in
# PREFIX/share/man/man1, and the programs run.
#   .ci/install-check.sh BUILD_DIR PREFIX
# PREFIX must not exist yet; it is left behind for the caller.
set -eu
build=${1:?usage: install-check.sh BUILD_DIR PREFIX}
prefix=${2:?usage: install-check.sh BUILD_DIR PREFIX}
[ ! -e "$prefix" ] || { echo "install-check: $prefix exists already"; exit 2; }
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install $build failed"; exit 1; }

programs="d88dir progdisk lzfile lzmusic offsplit musicdat mdtsplit ardane"
for p in $programs; do
  exe=$prefix/bin/$p
  [ -x "$exe" ] || { fail "bin/$p is not installed"; continue; }
  sections=$(readelf -S -W "$exe" | grep -o '\.debug_[a-z_]*' | sort -u | tr '\n' ' ') || true
  [ -z "$sections" ] || fail "bin/$p is installed with its debug information ($sections$(wc -c <"$exe") bytes)"
  [ -f "$prefix/share/man/man1/$p.1" ] || fail "share/man/man1/$p.1 is not installed"
done
code=0
"$prefix/bin/d88dir" >/dev/null 2>&1 || code=$?
[ "$code" = 1 ] || fail "the installed d88dir with no argument: exit $code, expected 1"

# The sample, as README's worked example and the tour take it.
sample=$prefix/share/ardanekit/sample
have=$(cd "$sample" 2>/dev/null && LC_ALL=C ls | tr '\n' ' ') || true
want="BGM.DAT MDT MUSIC.DAT OPENING.TXT datadisks-other.d88 datadisks.d88 progdisk.d88 progdisk.img songs.bin "
[ "$have" = "$want" ] || fail "share/ardanekit/sample holds \"$have\", not \"$want\""
if [ -d "$build/share/ardanekit/sample" ]; then
  diff -r "$build/share/ardanekit/sample" "$sample" >/dev/null || fail "the installed sample differs from the build's"
fi

[ "$failed" -eq 0 ] || exit 1
echo "install: $(echo $programs | wc -w) programs stripped ($(cat "$prefix"/bin/* | wc -c) bytes in all), their pages and the sample in $prefix"
