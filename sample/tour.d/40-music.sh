# offsplit, musicdat and mdtsplit: the three music archives. Each program
# writes beside its input (musicdat and mdtsplit read fixed names in the
# current folder), so the inputs are copied into each step's folder first.
step "offsplit songs.bin" offsplit
cp "$work/sample/songs.bin" "$work/offsplit/"
(cd "$work/offsplit" && "$build/musicsplit/offsplit" songs.bin)
echo "-- written:"
show "$work/offsplit"

step "musicdat (MUSIC.DAT)" musicdat
cp "$work/sample/MUSIC.DAT" "$work/musicdat/"
(cd "$work/musicdat" && "$build/musicsplit/musicdat")
echo "-- written:"
show "$work/musicdat"

step "mdtsplit (MDT)" mdtsplit
cp "$work/sample/MDT" "$work/mdtsplit/"
(cd "$work/mdtsplit" && "$build/musicsplit/mdtsplit")
echo "-- written:"
show "$work/mdtsplit"
