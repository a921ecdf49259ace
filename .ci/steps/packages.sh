#!/usr/bin/env bash
# The Linux packages: cpack makes the .tar.gz and the .deb from the default
# preset's build; the .deb must install, its programs must run from
# /usr/bin and man must find their pages; both must carry the bundled
# sample, and README's worked example must run, twice over, with the
# tarball's and with the installed programs alone; then the .deb is removed
# again.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

. .ci/install.sh
# dpkg-dev brings dpkg-shlibdeps, and the .deb generator that then
# reckons the libraries the programs need runs `file` over them.
kit_install man-db groff-base dpkg-dev file

build=build/default
cmake --preset default >/dev/null
cmake --build --preset default
rm -rf "$build/packages"
(cd "$build" && cpack -B packages)
deb=$(ls "$build"/packages/ardanekit_*.deb)
tgz=$(ls "$build"/packages/ardanekit-*-Linux.tar.gz)

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The programs this build made, by the folders they land in.
all="d88dir progdisk lzfile lzmusic offsplit musicdat mdtsplit ardane"
built=()
for p in $all; do
  for dir in diskimage lzss musicsplit ardane; do
    [ -x "$build/$dir/$p" ] && built+=("$p")
  done
done
echo "programs built: ${built[*]}"
[ "${built[*]}" = "$(echo $all)" ] || fail "the build lacks some of: $all"

# The sample's files, as the build wrote them.
sample=$build/share/ardanekit/sample
sample_files=$(cd "$sample" && LC_ALL=C ls)
[ -n "$sample_files" ] || fail "the build wrote no sample into $sample"

# The tarball holds the same tree as the package, relative to its top folder.
listing=$(tar -tzf "$tgz")
for p in "${built[@]}"; do
  grep -qx "ardanekit-[^/]*-Linux/bin/$p" <<<"$listing" || fail "$tgz lacks bin/$p"
  grep -qx "ardanekit-[^/]*-Linux/share/man/man1/$p.1" <<<"$listing" || fail "$tgz lacks share/man/man1/$p.1"
done
for f in $sample_files; do
  grep -qx "ardanekit-[^/]*-Linux/share/ardanekit/sample/$f" <<<"$listing" || fail "$tgz lacks share/ardanekit/sample/$f"
done

# Unpacked anywhere, the tarball's programs run and man finds their pages.
unpacked=$(mktemp -d)
tar -xzf "$tgz" -C "$unpacked"
top=$(echo "$unpacked"/ardanekit-*-Linux)
code=0
"$top/bin/d88dir" >/dev/null 2>&1 || code=$?
[ "$code" = 1 ] || fail "the tarball's d88dir with no argument: exit $code, expected 1"
[ "$(MANPATH="$top/share/man" man -w d88dir 2>&1)" = "$top/share/man/man1/d88dir.1" ] \
  || fail "man does not find the tarball's d88dir page through MANPATH"
diff -r "$sample" "$top/share/ardanekit/sample" >/dev/null || fail "the tarball's sample differs from the build's"
PATH="$top/bin:$PATH" .ci/worked-example.sh "$unpacked/home" "$top/share/ardanekit/sample" \
  || fail "README's worked example fails with the tarball's programs and sample"
rm -rf "$unpacked"

# Install. The path-include undoes a man-page exclusion that slim images set.
if dpkg -s ardanekit >/dev/null 2>&1; then dpkg -r ardanekit >/dev/null; fi
dpkg --path-include='/usr/share/man/man1/*' -i "$deb"
trap 'dpkg -r ardanekit >/dev/null 2>&1 || true' EXIT

# What each program does when run with no argument in an empty folder:
# its exit code as a shell sees it, and the start of what it prints
# (standard output and standard error together).
expect_code() {
  case $1 in
    d88dir|progdisk) echo 1 ;;
    lzfile|lzmusic|musicdat|mdtsplit) echo 255 ;;
    offsplit) echo 0 ;;
    ardane) echo 2 ;;
  esac
}
expect_text() {
  case $1 in
    d88dir) echo "Usage: d88dir [d88file]" ;;
    progdisk) echo "usage: progdisk [program disk image]" ;;
    lzfile) echo "usage: lzfile <filename>" ;;
    lzmusic) echo "usage: lzmusic <filename>" ;;
    ardane) echo "ardane: error: a subcommand is required (ardane --help lists them)" ;;
    *) echo "" ;;
  esac
}

scratch=$(mktemp -d)
for p in "${built[@]}"; do
  [ -x "/usr/bin/$p" ] || { fail "/usr/bin/$p is not installed"; continue; }
  [ "$(command -v "$p")" = "/usr/bin/$p" ] || fail "$p is not found in /usr/bin first on PATH"
  code=0
  out=$(cd "$scratch" && "$p" 2>&1) || code=$?
  [ "$code" = "$(expect_code "$p")" ] || fail "$p with no argument: exit $code, expected $(expect_code "$p")"
  want=$(expect_text "$p")
  if [ -n "$want" ]; then
    grep -qxF "$want" <<<"$out" || fail "$p with no argument printed: $out"
  else
    [ -z "$out" ] || fail "$p with no argument printed: $out"
  fi
  [ -z "$(ls -A "$scratch")" ] || fail "$p with no argument wrote: $(ls -A "$scratch")"
  echo "ok: /usr/bin/$p runs (exit $code)"

  page=/usr/share/man/man1/$p.1
  [ -f "$page" ] || { fail "$page is not installed"; continue; }
  [ "$(man -w "$p")" = "$page" ] || fail "man -w $p gives $(man -w "$p" 2>&1)"
  out=$(MANWIDTH=80 man "$p" 2>&1) || fail "man $p failed: $out"
  grep -q "^NAME" <<<"$out" || fail "man $p does not show the page: $out"
done
rm -rf "$scratch"

# The package carries the sample, and the installed programs do real work
# on it: README's worked example, exactly as README gives it, twice over.
installed_sample=/usr/share/ardanekit/sample
diff -r "$sample" "$installed_sample" >/dev/null || fail "$installed_sample differs from the build's sample"
scratch=$(mktemp -d)
.ci/worked-example.sh "$scratch/home" || fail "README's worked example fails with the installed package"
example=$scratch/home/ardane
[ "$(LC_ALL=C ls "$example/disks" | tr '\n' ' ')" = "DATA DATA_ END MAP MAP_ TITL _OM1 " ] \
  || fail "installed d88dir wrote: $(ls "$example/disks")"
[ "$(wc -c <"$example/lzfile/OPENING.TXT")" -eq 6831 ] || fail "installed lzfile did not unpack OPENING.TXT"
rm -rf "$scratch"

out=$(MANWIDTH=80 man -l /usr/share/man/man1/d88dir.1 2>&1) || true
grep -q 'd88dir image.d88' <<<"$out" || fail "man -l d88dir.1 lacks the synopsis"
out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man d88dir 2>&1) || true
grep -q 'ファイルをオープンできません' <<<"$out" || fail "man d88dir lacks the Japanese message"

dpkg -r ardanekit
trap - EXIT
for p in "${built[@]}"; do
  [ ! -e "/usr/bin/$p" ] || fail "/usr/bin/$p is still there after removal"
  [ ! -e "/usr/share/man/man1/$p.1" ] || fail "the page of $p is still there after removal"
done
[ ! -e /usr/share/ardanekit ] || fail "/usr/share/ardanekit is still there after removal"

[ "$failed" -eq 0 ] || exit 1
echo "packages: $(basename "$deb") and $(basename "$tgz") install and run, with the sample and README's worked example"
