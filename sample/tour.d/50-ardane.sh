# ardane: the way back. The data disks taken apart into a folder with a
# manifest, one file edited, a new image built with it written back, and
# d88dir on the new image; then the text lzfile unpacked, packed again.
step "ardane extract, edit, rebuild, then d88dir" ardane
run "$work/ardane" "$build/ardane/ardane" extract ../sample/datadisks.d88 disks
printf 'TITLE SCREEN, TRANSLATED\n' >"$work/ardane/disks/disk00/TITL"
echo "-- disks/disk00/TITL edited: 25 bytes"
run "$work/ardane" "$build/ardane/ardane" rebuild disks -o datadisks-new.d88
mkdir -p "$work/ardane/check"
run "$work/ardane/check" "$build/diskimage/d88dir" ../datadisks-new.d88
echo "-- check/TITL begins: $(head -n 1 "$work/ardane/check/TITL")"

step "ardane pack, then lzfile" ardane-pack
cp "$work/lzfile/OPENING.TXT" "$work/ardane-pack/OPENING.TXT"
run "$work/ardane-pack" "$build/ardane/ardane" pack OPENING.TXT -o OPENING.PAK
cp "$work/ardane-pack/OPENING.PAK" "$work/ardane-pack/UNPACKED.TXT"
run "$work/ardane-pack" "$build/lzss/lzfile" UNPACKED.TXT
