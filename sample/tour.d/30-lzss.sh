# lzfile: a packed text file, unpacked in place (so a copy of it is used).
step "lzfile OPENING.TXT" lzfile
cp "$work/sample/OPENING.TXT" "$work/lzfile/OPENING.TXT"
run "$work/lzfile" "$build/lzss/lzfile" OPENING.TXT
echo "-- OPENING.TXT begins:"
head -n 2 "$work/lzfile/OPENING.TXT"

# lzmusic: a music archive of five packed pieces, one of them empty.
step "lzmusic BGM.DAT" lzmusic
run "$work/lzmusic" "$build/lzss/lzmusic" ../sample/BGM.DAT
