# d88dir: two data disks in one D88 image.
step "d88dir datadisks.d88" d88dir
run "$work/d88dir" "$build/diskimage/d88dir" "$work/sample/datadisks.d88"
