// A D88 track read whole into memory, as progdisk's D88 source reads it
// (sectorsource.cpp): the track runs from its offset to the next larger
// track offset below diskSize, or to diskSize, and its sectors are the
// headers counted from its start whose data lies wholly inside the bytes
// read, each header's own sectorCount deciding whether the count goes on.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "d88format.h"

namespace d88 {

// Where the track that starts at `start` ends.
std::uint32_t trackEnd(const std::array<std::uint32_t, kTrackCount>& trackOffsets, std::uint32_t diskSize,
                       std::uint32_t start);

// The headers counted from the start of `track`, the track's bytes as read.
std::uint32_t countWholeSectors(std::span<const std::uint8_t> track);

}  // namespace d88
