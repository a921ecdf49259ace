// Lays out the game's program disk: 154 tracks of 8 sectors of 1024 bytes
// (size code 3), two heads, the directory in track 0 sector 8. The same disk
// is written as a D88 image or as a raw dump of 1,261,568 bytes.
//
// Directory entry (4 bytes, entry i at 4 * i): startAddress (u16, 256-byte
// units from track 0 sector 1, 32 units per track), blockCount (256-byte
// blocks, 0 meaning 256), one byte not read.
#pragma once

#include <cstdint>
#include <set>

#include "d88builder.h"

namespace fixtures {

constexpr int kProgTracks = 154;
constexpr int kProgSectorsPerTrack = 8;
constexpr int kProgSectorSize = 1024;
constexpr int kProgSizeCode = 3;
constexpr int kProgUnitSize = 256;
constexpr int kProgDirectorySector = 8;
constexpr std::size_t kProgRawSize = std::size_t{kProgTracks} * kProgSectorsPerTrack * kProgSectorSize;

// The startAddress of a position on the disk.
constexpr std::uint16_t progAddress(int track, int sector, int unit = 0) {
    return static_cast<std::uint16_t>(track * 32 + (sector - 1) * 4 + unit);
}

class ProgramDisk {
public:
    // Every 256-byte unit starts with its own number (u16) and goes on with
    // a pattern of it, so that a misplaced unit shows.
    ProgramDisk();

    void setEntry(int index, std::uint16_t startAddress, std::uint8_t blockCount, std::uint8_t spare = 0);
    // Writes bytes from unit startAddress on (within the disk).
    void place(std::uint16_t startAddress, const Bytes& data);
    // count bytes of the disk from unit startAddress on; bytes past the
    // disk's end are not included.
    Bytes span(std::uint16_t startAddress, std::size_t count) const;
    // The 1024 bytes of one sector.
    Bytes sector(int track, int sector) const;

    // The disk as a D88Disk: sectors of track t carry c = t / 2, h = t % 2,
    // n = 3, stored interleaved (1 4 7 2 5 8 3 6) and found by R. Tracks in
    // `absent` are left out.
    D88Disk toD88Disk(const std::set<int>& absent = {}) const;
    Bytes d88(const std::set<int>& absent = {}) const;
    // The raw dump, track after track.
    const Bytes& raw() const { return image; }

private:
    Bytes image;
};

}  // namespace fixtures
