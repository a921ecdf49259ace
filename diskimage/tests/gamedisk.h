// Disks of the game's layout for the D88 readers' tests.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "d88builder.h"

namespace fixtures {

// One disk whose tracks hold the given sectors.
inline D88Disk diskWith(std::map<int, D88Track> tracks) {
    D88Disk d;
    d.tracks = std::move(tracks);
    return d;
}

// Sectors 1..count of the game's layout (512 bytes) on one track, each
// filled with a byte naming track and sector.
inline D88Track gameTrack(int track, int count = 9) {
    D88Track t;
    for (int r = 1; r <= count; ++r)
        t.sectors.push_back(makeSector(track / 2, track % 2, r, 2, static_cast<std::uint8_t>(track * 16 + r)));
    return t;
}

}  // namespace fixtures
