// Sample data disks: two disks in one D88 image, with names that show the
// duplicate rule (a second DATA becomes DATA_, also across the disks) and
// the COM rule (COM1 is written as _OM1); and another dump of the same
// disks, for the patch's worked example.
#include <algorithm>
#include <vector>

#include "datadisk.h"
#include "fixturefiles.h"
#include "samples.h"

namespace {

std::string text(const std::string& line, std::size_t size) {
    std::string out;
    while (out.size() < size) out += line;
    out.resize(size);
    return out;
}

void writeDataDisks(const std::filesystem::path& dir) {
    using namespace fixtures;
    DataDisk first;
    first.name = "SAMPLE 1";
    first.files = {
        {"TITL", 10, 13, toBytes(text("ARDANE TITLE SCREEN DATA\n", 4 * 512))},
        {"DATA", 14, 14, toBytes(text("first DATA file\n", 512))},
        {"DATA", 15, 16, toBytes(text("second DATA file, written as DATA_\n", 2 * 512))},
        {},
        {"COM1", 17, 17, toBytes(text("a name a device would take: _OM1\n", 512))},
        {"MAP", 20, 35, patternFile(20, 16)},
    };
    DataDisk second;
    second.name = "SAMPLE 2";
    second.files = {
        {"MAP", 10, 11, toBytes(text("the second disk's first MAP follows disk one's MAP: MAP_\n", 2 * 512))},
        {"END", 12, 12, toBytes(text("the end\n", 512))},
    };
    writeFile(dir / "datadisks.d88", buildD88({makeDataDisk(first), makeDataDisk(second)}));

    // Another dump of the same two disks, as a player may hold it: other
    // names in the disk headers and every track's sectors stored in
    // another order. Its files are the same; a file-level patch applies.
    std::vector<D88Disk> other = {makeDataDisk(first), makeDataDisk(second)};
    other[0].name = "MY COPY 1";
    other[1].name = "MY COPY 2";
    for (D88Disk& disk : other)
        for (auto& [index, track] : disk.tracks) std::reverse(track.sectors.begin(), track.sectors.end());
    writeFile(dir / "datadisks-other.d88", buildD88(other));
}

sample::Registration registration("datadisks", writeDataDisks);

}  // namespace
