// Seeds for the disk image readers: small data disks in the game's layout
// and the damaged variants that the D88 builder can make.
#include <cstdint>

#include "d88builder.h"
#include "datadisk.h"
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

}  // namespace

std::vector<TargetSeeds> diskSeeds() { return {{"d88dir", d88dirSeeds()}}; }

}  // namespace fuzzseeds
