# lzfile: a packed text file, unpacked in place (so a copy of it is used).
step "lzfile OPENING.TXT" lzfile
cp "$work/sample/OPENING.TXT" "$work/lzfile/OPENING.TXT"
(cd "$work/lzfile" && "$build/lzss/lzfile" OPENING.TXT)
echo "-- written:"
show "$work/lzfile"
echo "-- OPENING.TXT begins:"
head -n 2 "$work/lzfile/OPENING.TXT"

# lzmusic: a music archive of five packed pieces, one of them empty.
step "lzmusic BGM.DAT" lzmusic
(cd "$work/lzmusic" && "$build/lzss/lzmusic" "$work/sample/BGM.DAT")
echo "-- written:"
show "$work/lzmusic"
