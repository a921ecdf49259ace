// The most file content one run of extract writes. An image's entries may
// all name the same sectors (256 entries on each of 64 disks, each a whole
// disk long): extract writes only what can be read, but that alone could
// be thousands of times the image. The bound is the one d88dir keeps: four
// whole disks (4 x 737,280 bytes) for each disk header indexed, or four
// times the image's size where that is more. An image whose entries name
// more is refused before anything is written; rebuild holds a folder's
// files against the same bound before it reads them, and a file-level
// patch the files it writes.
#pragma once

#include <cstdint>

#include "datadirectory.h"

namespace ardane {

// One whole data disk, d88dir's file buffer: 80 cylinders x 2 heads x 9 x 512.
inline constexpr std::uint64_t kWholeDiskBytes =
    std::uint64_t{diskcore::datadisk::kLogicalSectors} * diskcore::datadisk::kSectorSize;
// d88dir's bound factor: this many whole disks for each disk header, or
// this many times the image's size.
inline constexpr std::uint64_t kExtractBoundFactor = 4;

std::uint64_t extractLimit(int diskCount, std::uint64_t imageSize);

}  // namespace ardane
