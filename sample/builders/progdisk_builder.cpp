/*
 * Holds the program disk as one flat image addressed in 256-byte units. The constructor fills it
 * with a pattern and an empty directory; setEntry and place then work independently, so an entry
 * can claim blocks that were never placed. For D88 output, toD88Disk cuts the image up through
 * sector and span.
 */
#include "progdisk_builder.h"

#include <algorithm>

#include "bytes.h"

namespace fixtures {

ProgramDisk::ProgramDisk() : image(kProgRawSize) {
    for (std::size_t unit = 0; unit < kProgRawSize / kProgUnitSize; ++unit) {
        std::uint8_t* p = image.data() + unit * kProgUnitSize;
        kit::putLe16(p, static_cast<std::uint16_t>(unit));
        for (int k = 2; k < kProgUnitSize; ++k) p[k] = static_cast<std::uint8_t>(unit * 7 + k);
    }
    // An empty directory.
    std::fill_n(image.begin() + (kProgDirectorySector - 1) * kProgSectorSize, kProgSectorSize, 0);
}

void ProgramDisk::setEntry(int index, std::uint16_t startAddress, std::uint8_t blockCount, std::uint8_t spare) {
    // Sector numbers start at 1, so the directory begins at byte 7168 and entry 10 at 7208.
    // Indexes 0 to 255 stay inside its sector.
    std::uint8_t* entry = image.data() + (kProgDirectorySector - 1) * kProgSectorSize + 4 * index;
    kit::putLe16(entry, startAddress);
    entry[2] = blockCount;
    entry[3] = spare;
}

void ProgramDisk::place(std::uint16_t startAddress, const Bytes& data) {
    const std::size_t at = std::size_t{startAddress} * kProgUnitSize;
    const std::size_t n = std::min(data.size(), at < image.size() ? image.size() - at : 0);
    std::copy_n(data.begin(), n, image.begin() + at);
}

Bytes ProgramDisk::span(std::uint16_t startAddress, std::size_t count) const {
    const std::size_t at = std::size_t{startAddress} * kProgUnitSize;
    // Keeps the subtraction below from wrapping when the start lies past unit 4927, the last one.
    if (at >= image.size()) return {};
    const std::size_t n = std::min(count, image.size() - at);
    return Bytes(image.begin() + at, image.begin() + at + n);
}

Bytes ProgramDisk::sector(int track, int sector) const {
    return span(progAddress(track, sector), kProgSectorSize);
}

D88Disk ProgramDisk::toD88Disk(const std::set<int>& absent) const {
    // Changes only the stored order; each sector's bytes are still looked up by its number.
    static constexpr int kInterleave[kProgSectorsPerTrack] = {1, 4, 7, 2, 5, 8, 3, 6};
    D88Disk disk;
    disk.name = "PROGRAM DISK";
    for (int t = 0; t < kProgTracks; ++t) {
        // Skipping before disk.tracks[t] is touched avoids creating an empty track there.
        if (absent.count(t)) continue;
        D88Track& track = disk.tracks[t];
        for (int r : kInterleave) track.sectors.push_back(makeSector(t / 2, t % 2, r, kProgSizeCode, sector(t, r)));
    }
    return disk;
}

Bytes ProgramDisk::d88(const std::set<int>& absent) const { return buildD88Disk(toD88Disk(absent)); }

}  // namespace fixtures
