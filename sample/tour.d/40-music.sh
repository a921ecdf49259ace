# offsplit, musicdat and mdtsplit: the three music archives. Each program
# writes beside its input (musicdat and mdtsplit read fixed names in the
# current folder), so the inputs are copied into each step's folder first.
step "offsplit songs.bin" offsplit
cp "$work/sample/songs.bin" "$work/offsplit/"
run "$work/offsplit" "$build/musicsplit/offsplit" songs.bin

step "musicdat (MUSIC.DAT)" musicdat
cp "$work/sample/MUSIC.DAT" "$work/musicdat/"
run "$work/musicdat" "$build/musicsplit/musicdat"

step "mdtsplit (MDT)" mdtsplit
cp "$work/sample/MDT" "$work/mdtsplit/"
run "$work/mdtsplit" "$build/musicsplit/mdtsplit"
