# progdisk: the program disk as a D88 image and as a raw dump. It writes into
# file2zip beside its own executable, so each step runs a copy of it; it
# prints nothing when it succeeds.
for image in progdisk.d88 progdisk.img; do
  step "progdisk $image" "progdisk-${image#progdisk.}"
  cp "$build/diskimage/progdisk" "$work/progdisk-${image#progdisk.}/progdisk"
  run "$work/progdisk-${image#progdisk.}" ./progdisk "$work/sample/$image"
done
if diff -r "$work/progdisk-d88/file2zip" "$work/progdisk-img/file2zip" >/dev/null; then
  echo "-- both images give the same files"
fi
