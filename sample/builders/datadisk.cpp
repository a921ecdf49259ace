/*
 * Builds a data disk in a flat array of logical sectors, and only then cuts that array into tracks
 * and sectors. Directory entries carry the sector ranges as given, whatever the length of the
 * contents, so a layout can claim more than it holds.
 */
#include "datadisk.h"

#include <algorithm>
#include <stdexcept>

#include "bytes.h"

namespace fixtures {

Bytes dataDirectory(const std::vector<DataDiskFile>& files) {
    if (files.size() > 256) throw std::invalid_argument("a directory holds 256 entries");
    Bytes dir(2048, 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        // Skipping leaves the slot zeroed but still uses up index i, so later entries keep their
        // positions.
        if (f.name.empty()) continue;
        std::uint8_t* e = &dir[8 * i];
        for (int k = 0; k < 4; ++k)
            e[k] = k < static_cast<int>(f.name.size()) ? static_cast<std::uint8_t>(f.name[k]) : 0x20;
        kit::putLe16(e + 4, f.startSector);
        kit::putLe16(e + 6, f.endSector);
    }
    return dir;
}

Bytes patternFile(int firstSector, int sectors) {
    Bytes out(static_cast<std::size_t>(sectors) * kDataSectorSize);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::size_t sector = firstSector + i / kDataSectorSize;
        // The first two bytes are the sector number, low byte first: sector 300 starts 2C 01.
        out[i] = static_cast<std::uint8_t>(i % kDataSectorSize < 2 ? sector >> (8 * (i % 2)) : i * 7 + sector);
    }
    return out;
}

D88Disk makeDataDisk(const DataDisk& layout) {
    const int logicalSectors = layout.cylinders * 2 * kDataSectorsPerTrack;
    std::vector<Bytes> sectors(logicalSectors, Bytes(kDataSectorSize, layout.fill));

    auto place = [&](int start, const Bytes& bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += kDataSectorSize) {
            int s = start + static_cast<int>(at / kDataSectorSize);
            if (s >= logicalSectors) break;
            auto& dst = sectors[s];
            std::size_t n = std::min<std::size_t>(kDataSectorSize, bytes.size() - at);
            // Clears the fill byte from a short last sector: 700 bytes leave 188 of data and 324
            // zeros in the second.
            std::fill(dst.begin(), dst.end(), 0);
            std::copy_n(bytes.begin() + at, n, dst.begin());
        }
    };
    for (const auto& f : layout.files)
        if (!f.name.empty()) place(f.startSector, f.contents);
    // Placed last, so the directory wins over any contents laid on sectors 6 to 9.
    place(kDataDirectorySector, dataDirectory(layout.files));

    D88Disk disk;
    disk.name = layout.name;
    for (int t = 0; t < layout.cylinders * 2; ++t) {
        D88Track& track = disk.tracks[t];
        // Logical sector 10 comes out as t = 1, r = 2: cylinder 0, head 1.
        for (int r = 1; r <= kDataSectorsPerTrack; ++r)
            track.sectors.push_back(makeSector(t / 2, t % 2, r, 2, sectors[t * kDataSectorsPerTrack + r - 1]));
    }
    return disk;
}

}  // namespace fixtures
