// Seeds for the disk image readers: small data disks in the game's layout
// and the damaged variants that the D88 builder can make.
#include <algorithm>
#include <cstdint>
#include <set>

#include "d88builder.h"
#include "datadisk.h"
#include "progdisk_builder.h"
#include "seeds.h"

using namespace fixtures;

namespace fuzzseeds {

namespace {

// A data disk of two cylinders: small enough for a fast fuzzer, with files
// that cross a track and a head, the COM and duplicate rules, a free entry
// and entries of size 0 and below.
DataDisk smallLayout() {
    DataDisk layout;
    layout.cylinders = 2;
    layout.files = {
        {"PROG", 10, 14, patternFile(10, 5)},
        {"DATA", 17, 19, patternFile(17, 3)},
        {"DATA", 20, 20, patternFile(20, 1)},
        {"", 0, 0, {}},
        {"COM1", 21, 22, patternFile(21, 2)},
        {"AB", 24, 23, {}},
        {"X", 30, 28, {}},
        {"LAST", 34, 35, patternFile(34, 2)},
    };
    return layout;
}

std::vector<Seed> d88dirSeeds() {
    std::vector<Seed> seeds;
    const D88Disk disk = makeDataDisk(smallLayout());
    seeds.push_back({"one-disk", buildD88({disk})});

    DataDisk second = smallLayout();
    second.files = {{"LAST", 10, 11, patternFile(10, 2)}, {"OTHR", 12, 12, patternFile(12, 1)}};
    seeds.push_back({"two-disks", buildD88({disk, makeDataDisk(second)})});

    D88Disk zeroSize = disk;
    zeroSize.diskSize = 0;
    seeds.push_back({"disk-size-0", buildD88({zeroSize})});

    // The directory's last sector (cylinder 0 head 1 sector 1) is missing.
    D88Disk noDirTail = disk;
    noDirTail.tracks[1].sectors.erase(noDirTail.tracks[1].sectors.begin());
    seeds.push_back({"directory-cut", buildD88({noDirTail})});

    // Sector IDs stored out of order, a duplicate ID, a short sector and a
    // header whose sector count is 0.
    D88Disk odd = disk;
    auto& t2 = odd.tracks[2].sectors;
    std::swap(t2[0], t2[8]);
    t2.insert(t2.begin(), makeSector(1, 0, 5, 2, 0x11));
    t2[3].dataSize = 128;
    odd.tracks[3].sectors[4].sectorCount = 0;
    seeds.push_back({"odd-tracks", buildD88({odd})});

    Bytes cut = buildD88({disk});
    cut.resize(cut.size() - 700);
    seeds.push_back({"truncated", cut});
    seeds.push_back({"header-only", Bytes(688, 0)});
    return seeds;
}

// A program disk whose entries show each rule: spans inside a sector, across
// sectors and from sector 8 to the next track, block count 0, an entry
// whose track is missing, and empty entries with a block count.
ProgramDisk programDisk() {
    ProgramDisk disk;
    disk.setEntry(1, progAddress(0, 1), 2);
    disk.setEntry(2, progAddress(1, 1, 3), 2);
    disk.setEntry(10, progAddress(0, 8, 2), 4);
    disk.setEntry(11, progAddress(2, 7), 12);
    disk.setEntry(12, progAddress(1, 2), 0);
    disk.setEntry(13, progAddress(40, 1), 1);
    disk.setEntry(14, 0, 9);
    disk.setEntry(35, progAddress(2, 3, 1), 1);
    disk.setEntry(190, progAddress(0, 5), 255);
    disk.setEntry(194, progAddress(153, 8, 3), 2);
    return disk;
}

// Only the first tracks, so that a seed stays small.
std::set<int> tracksFrom(int first) {
    std::set<int> tracks;
    for (int t = first; t < kProgTracks; ++t) tracks.insert(t);
    return tracks;
}

std::vector<Seed> progdiskD88Seeds() {
    const ProgramDisk disk = programDisk();
    std::vector<Seed> seeds;
    seeds.push_back({"three-tracks", disk.d88(tracksFrom(3))});
    seeds.push_back({"one-track", disk.d88(tracksFrom(1))});
    D88Disk odd = disk.toD88Disk(tracksFrom(3));
    odd.diskSize = 0;  // every track then reads as 16,384 bytes
    seeds.push_back({"disk-size-0", buildD88Disk(odd)});
    D88Disk shortSector = disk.toD88Disk(tracksFrom(3));
    shortSector.tracks[1].sectors[2].dataSize = 512;
    shortSector.tracks[2].sectors[0].sectorCount = 0;
    seeds.push_back({"damaged-tracks", buildD88Disk(shortSector)});
    seeds.push_back({"header-only", Bytes(688, 0)});
    return seeds;
}

Seed rawSeed(const std::string& name, std::uint8_t row, const Bytes& image, std::size_t keep) {
    Bytes bytes{row};
    bytes.insert(bytes.end(), image.begin(), image.begin() + std::min(keep, image.size()));
    return {name, bytes};
}

std::vector<Seed> progdiskRawSeeds() {
    const Bytes raw = programDisk().raw();
    return {
        rawSeed("two-tracks", 3, raw, 2 * kProgSectorsPerTrack * kProgSectorSize - 1),
        rawSeed("directory", 3, raw, kProgDirectorySector * kProgSectorSize),
        rawSeed("small-sectors", 0, raw, 9000),
        rawSeed("no-known-size", 7, raw, 9000),
    };
}

}  // namespace

std::vector<TargetSeeds> diskSeeds() {
    return {{"d88dir", d88dirSeeds()},
            {"progdisk_d88", progdiskD88Seeds()},
            {"progdisk_raw", progdiskRawSeeds()}};
}

}  // namespace fuzzseeds
