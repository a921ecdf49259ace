#!/usr/bin/env bash
# Runs every program of the Linux build and of the Windows build (under
# wine) on the same inputs, each in a fresh folder of its own, and compares
# what they print on standard output and standard error, byte for byte, the
# exit code, and every file they write.
#   .ci/windows-same-output.sh LINUX_BUILD WINDOWS_BUILD
# The error text that offsplit and ardane show after a file's name is the
# host's own (strerror or the system's message table), so no case here has
# one; nor does any case keep a full path (extract's manifest).
set -euo pipefail
linux=$(cd "${1:?usage: windows-same-output.sh LINUX_BUILD WINDOWS_BUILD}" && pwd)
windows=$(cd "${2:?usage: windows-same-output.sh LINUX_BUILD WINDOWS_BUILD}" && pwd)
work=$windows/same-output
rm -rf "$work"
mkdir -p "$work/sample"
"$linux/sample/samplegen" "$work/sample" >/dev/null

failures=0
cases=0

# same NAME PROGRAM INPUTS ARGS...: PROGRAM is the path below the build
# folder without .exe; INPUTS a space-separated list of sample files copied
# into the folder first (or -). Programs that write beside themselves
# (progdisk) run as a copy inside the folder.
same() {
  local name=$1 program=$2 inputs=$3
  shift 3
  cases=$((cases + 1))
  local host
  for host in linux windows; do
    local dir="$work/$name/$host"
    mkdir -p "$dir/run"
    if [ "$inputs" != - ]; then
      for f in $inputs; do cp "$work/sample/$f" "$dir/run/"; done
    fi
    local exe
    if [ "$host" = linux ]; then exe="$linux/$program"; else exe="$windows/$program.exe"; fi
    local runner=()
    [ "$host" = windows ] && runner=(wine)
    if [ "$program" = diskimage/progdisk ]; then
      cp "$exe" "$dir/run/"
      exe="./$(basename "$exe")"
    fi
    local code=0
    (cd "$dir/run" && "${runner[@]}" "$exe" "$@" >"$dir/out" 2>"$dir/err") || code=$?
    echo "$code" >"$dir/code"
    rm -f "$dir/run/progdisk" "$dir/run/progdisk.exe"
  done
  local l="$work/$name/linux" w="$work/$name/windows" bad=""
  cmp -s "$l/out" "$w/out" || bad="$bad standard-output"
  cmp -s "$l/err" "$w/err" || bad="$bad standard-error"
  cmp -s "$l/code" "$w/code" || bad="$bad exit-code($(cat "$l/code") vs $(cat "$w/code"))"
  diff -r "$l/run" "$w/run" >/dev/null || bad="$bad files"
  if [ -n "$bad" ]; then
    echo "DIFFERENT $name:$bad"
    failures=$((failures + 1))
  else
    echo "same      $name (exit $(cat "$l/code"), $(wc -c <"$l/out") bytes out, $(find "$l/run" -type f | wc -l) files)"
  fi
}

same d88dir-image        diskimage/d88dir  datadisks.d88 datadisks.d88
same d88dir-missing      diskimage/d88dir  -             missing.d88
same progdisk-d88        diskimage/progdisk progdisk.d88 progdisk.d88
same progdisk-raw        diskimage/progdisk progdisk.img progdisk.img
same progdisk-missing    diskimage/progdisk -            missing.d88
same lzfile              lzss/lzfile       OPENING.TXT   OPENING.TXT
same lzfile-no-argument  lzss/lzfile       -
same lzfile-missing      lzss/lzfile       -             missing
same lzmusic             lzss/lzmusic      BGM.DAT       BGM.DAT
same lzmusic-no-argument lzss/lzmusic      -
same lzmusic-missing     lzss/lzmusic      -             missing
same offsplit            musicsplit/offsplit songs.bin   songs.bin
same offsplit-none       musicsplit/offsplit -
same musicdat            musicsplit/musicdat MUSIC.DAT
same musicdat-missing    musicsplit/musicdat -
same mdtsplit            musicsplit/mdtsplit MDT
same mdtsplit-missing    musicsplit/mdtsplit -
same ardane-pack         ardane/ardane     OPENING.TXT   pack OPENING.TXT -o OPENING.PAK
same ardane-unpack       ardane/ardane     OPENING.TXT   unpack OPENING.TXT
same ardane-check        ardane/ardane     "OPENING.TXT BGM.DAT" check OPENING.TXT BGM.DAT
same ardane-list         ardane/ardane     datadisks.d88 list --json datadisks.d88
same ardane-list-program ardane/ardane     progdisk.img  list progdisk.img
same ardane-info         ardane/ardane     progdisk.d88  info --json progdisk.d88
same ardane-join         ardane/ardane     songs.bin     join-offsets -o again.bin songs.bin songs.bin
same ardane-no-argument  ardane/ardane     -
same ardane-patch-bps    ardane/ardane     "datadisks.d88 datadisks-other.d88" patch make --bps datadisks.d88 datadisks-other.d88 -o other.bps
same ardane-patch-refused ardane/ardane    "datadisks.d88 datadisks-other.d88" patch make datadisks.d88 datadisks-other.d88 -o other.ardp

echo "$((cases - failures)) of $cases cases print, return and write the same on Linux and on Windows"
[ "$failures" -eq 0 ]
