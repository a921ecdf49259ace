#!/usr/bin/env bash
# README's worked example and the examples of man/ardane.1, run as they
# stand, twice over. README's: the indented
# command block after each "<!-- worked example: run -->" line of README.md,
# in order, in one shell whose HOME is HOME_DIR. Each block after a
# "<!-- worked example: output -->" line must be what the commands before
# it printed (standard output and standard error), byte for byte; after
# "<!-- worked example: output, any spacing -->" the same words (ls prints
# columns on a terminal, one name a line into a file). The second run must
# pass as the first and leave the same files with the same bytes.
# ardane.1's: each .EX block after a '.\" worked example: run' line, in
# order, after README's, each as one script under bash -e (a here-document
# may feed a command), all in the folder HOME_DIR/man-ardane.
#   .ci/worked-example.sh HOME_DIR [SAMPLE_FOLDER]
# HOME_DIR must not exist yet; it is left behind for the caller to look at.
# The programs are those found on PATH. SAMPLE_FOLDER, when given, stands in
# for /usr/share/ardanekit/sample (a tarball or a cmake --install prefix).
set -euo pipefail
readme=$(cd "$(dirname "$0")/.." && pwd)/README.md
manpage=$(cd "$(dirname "$0")/.." && pwd)/man/ardane.1
home=${1:?usage: worked-example.sh HOME_DIR [SAMPLE_FOLDER]}
sample=${2:-}
[ ! -e "$home" ] || { echo "worked-example: $home exists already"; exit 2; }
mkdir -p "$home"
home=$(cd "$home" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The marked blocks, numbered in README's order: NNN.run, NNN.out, NNN.words.
mkdir "$work/blocks"
awk -v dir="$work/blocks" '
  function finish() { if (inblock) close(file); inblock = 0; kind = ""; blanks = 0 }
  /^<!-- worked example: run -->$/ { finish(); kind = "run"; at = NR; next }
  /^<!-- worked example: output -->$/ { finish(); kind = "out"; at = NR; next }
  /^<!-- worked example: output, any spacing -->$/ { finish(); kind = "words"; at = NR; next }
  /^<!-- worked example/ { printf "README.md:%d: unknown mark: %s\n", NR, $0; bad = 1; next }
  kind == "" { next }
  /^$/ { if (inblock) blanks++; next }
  /^    / {
    if (!inblock) { n++; file = sprintf("%s/%03d.%s", dir, n, kind); inblock = 1 }
    for (; blanks > 0; blanks--) print "" > file
    print substr($0, 5) > file
    next
  }
  { if (!inblock) { printf "README.md:%d: the mark has no indented block after it\n", at; bad = 1 }; finish() }
  END { finish(); if (n == 0) { print "README.md: no worked example marks"; bad = 1 }; exit bad }
' "$readme"

# ardane.1's marked blocks, manNN.sh, as a reader types them: the roff
# escapes a command needs made plain, and any other one refused, so that
# nothing runs that the page does not show.
awk -v dir="$work/blocks" '
  /^\.\\" worked example: run$/ { at = NR; wanted = 1; next }
  wanted && /^\.EX$/ { n++; file = sprintf("%s/man%02d.sh", dir, n); printf "" > file; inblock = 1; wanted = 0; next }
  wanted { printf "man/ardane.1:%d: the mark has no .EX block after it\n", at; bad = 1; wanted = 0 }
  inblock && /^\.EE$/ { close(file); inblock = 0; next }
  inblock && /^[.\047]/ { printf "man/ardane.1:%d: a request inside the example: %s\n", NR, $0; bad = 1; next }
  inblock {
    line = $0
    gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line); gsub(/\\&/, "", line); gsub(/\\e/, "\001", line)
    if (index(line, "\\")) { printf "man/ardane.1:%d: an escape the example cannot run: %s\n", NR, $0; bad = 1 }
    gsub(/\001/, "\\", line)
    print line > file
  }
  END { if (inblock) { print "man/ardane.1: an example without its .EE"; bad = 1 }; if (n == 0) { print "man/ardane.1: no worked example marks"; bad = 1 }; exit bad }
' "$manpage"
if [ -n "$sample" ]; then
  for block in "$work"/blocks/man*.sh; do
    while IFS= read -r line; do printf '%s\n' "${line//\/usr\/share\/ardanekit\/sample/$sample}"; done <"$block" >"$block.new"
    mv "$block.new" "$block"
  done
fi

# One shell runs every command block in turn, each block's output into a
# file of its own. Each line of a block is one command; the first that
# fails ends the run, and so does a block that leaves the shell in another
# folder than HOME_DIR, where the run starts.
{
  echo 'cd "$HOME"'
  for block in "$work"/blocks/*.run; do
    n=$(basename "$block" .run)
    echo "echo $n >\"\$KIT_EXAMPLE_OUT/current\""
    echo '{'
    while IFS= read -r line; do
      if [ -n "$sample" ]; then line=${line//\/usr\/share\/ardanekit\/sample/$sample}; fi
      printf '%s\n' "$line"
      echo 'status=$?; [ "$status" -eq 0 ] || exit "$status"'
    done <"$block"
    echo "} >\"\$KIT_EXAMPLE_OUT/$n\" 2>&1"
    echo '[ "$PWD" = "$HOME" ] || { echo "the shell is left in $PWD" >>"$KIT_EXAMPLE_OUT/'"$n"'"; exit 1; }'
  done
  echo 'mkdir -p "$HOME/man-ardane"'
  for block in "$work"/blocks/man*.sh; do
    n=$(basename "$block" .sh)
    echo "echo $n >\"\$KIT_EXAMPLE_OUT/current\""
    echo "(cd \"\$HOME/man-ardane\" && bash -e \"$block\") >\"\$KIT_EXAMPLE_OUT/$n\" 2>&1 || exit \$?"
  done
  echo "echo done >\"\$KIT_EXAMPLE_OUT/current\""
} >"$work/session.sh"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The files under HOME_DIR with their checksums.
snapshot() { (cd "$home" && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k 2); }
# The text without its trailing empty lines.
trimmed() { sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$1"; }
words() { tr -s ' \t\n' '\n' <"$1" | sed '/^$/d'; }

for run in 1 2; do
  out="$work/out$run"
  mkdir "$out"
  if ! HOME="$home" KIT_EXAMPLE_OUT="$out" bash "$work/session.sh"; then
    n=$(cat "$out/current")
    fail "run $run: the commands of block $n failed:"
    if [ -f "$work/blocks/$n.run" ]; then block=$work/blocks/$n.run; else block=$work/blocks/$n.sh; fi
    sed 's/^/    /' "$block"
    echo "  they printed:"
    sed 's/^/    /' "$out/$n"
    break
  fi
  # Each output block: what the latest command block before it printed.
  last=""
  for block in "$work"/blocks/*; do
    n=$(basename "$block")
    n=${n%%.*}
    case $block in
      *.run) last=$n; continue ;;
      *.sh) continue ;;
      *.out) same=$(cmp -s <(trimmed "$block") <(trimmed "$out/$last") && echo yes || true) ;;
      *.words) same=$(cmp -s <(words "$block") <(words "$out/$last") && echo yes || true) ;;
    esac
    if [ -z "$last" ]; then
      fail "output block $n comes before any command block"
    elif [ "$same" != yes ]; then
      fail "run $run: block $last printed something else than README shows in block $n:"
      diff <(trimmed "$block") <(trimmed "$out/$last") | sed 's/^/    /' || true
    fi
  done
  snapshot >"$work/files$run"
done

if [ "$failed" -eq 0 ] && ! cmp -s "$work/files1" "$work/files2"; then
  fail "the second run left other files than the first:"
  diff "$work/files1" "$work/files2" | sed 's/^/    /' || true
fi
[ "$failed" -eq 0 ] || exit 1
echo "worked example: $(ls "$work"/blocks/*.run | wc -l) command blocks of README and" \
  "$(ls "$work"/blocks/man*.sh | wc -l) examples of ardane.1 run twice," \
  "$(ls "$work"/blocks/*.out "$work"/blocks/*.words 2>/dev/null | wc -l) outputs as README shows them," \
  "$(wc -l <"$work/files2") files the same after both runs"
