// The sample program disk, as a D88 image and as a raw dump of the same
// disk. Its entries show the rules: a file that starts inside a sector, one
// that runs from sector 8 on to the next track, a 256-block file
// (blockCount 0), an empty entry and one whose track the disk lacks.
#include "fixturefiles.h"
#include "progdisk_builder.h"
#include "samples.h"

namespace {

using namespace fixtures;

Bytes text(const std::string& line, std::size_t size) {
    std::string out;
    while (out.size() < size) out += line;
    out.resize(size);
    return toBytes(out);
}

void writeProgramDisk(const std::filesystem::path& dir) {
    ProgramDisk disk;
    struct Entry {
        int index;
        std::uint16_t startAddress;
        std::uint8_t blockCount;
        const char* line;
    };
    const Entry entries[] = {
        {1, progAddress(1, 1), 8, "ARDANE PROGRAM LOADER (file_01.bin, 2048 bytes)\n"},
        {2, 0, 4, nullptr},  // empty: no file_02.bin
        {10, 35, 2, "starts 768 bytes into track 1 sector 1 (file_0a.bin)\n"},
        {11, progAddress(2, 8, 2), 4, "runs from track 2 sector 8 on to track 3 sector 1 (file_0b.bin)\n"},
        {12, progAddress(4, 1), 0, "blockCount 0: 256 blocks, 65536 bytes (file_0c.bin)\n"},
        {190, progAddress(160, 1), 1, nullptr},  // past the last track: no file_be.bin
        {194, progAddress(30, 5, 1), 3, "the last entry extracted (file_c2.bin)\n"},
    };
    for (const Entry& e : entries) {
        disk.setEntry(e.index, e.startAddress, e.blockCount);
        if (e.line) disk.place(e.startAddress, text(e.line, ((e.blockCount + 255u) % 256 + 1) * 256));
    }
    writeFile(dir / "progdisk.d88", disk.d88());
    writeFile(dir / "progdisk.img", disk.raw());
}

sample::Registration registration("progdisk", writeProgramDisk);

}  // namespace
