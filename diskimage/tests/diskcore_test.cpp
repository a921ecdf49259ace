// The disk core on its own, linked with nothing but common: the facts the
// directory models' tables must keep, the program directory's entries read
// by index at its edges, and the one table of raw geometries.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "datadirectory.h"
#include "programdirectory.h"
#include "rawgeometry.h"

namespace {

namespace data = diskcore::datadisk;
namespace program = diskcore::programdisk;

TEST(DataDiskModel, TheDirectoryFillsItsSectorsBeforeTheFirstFile) {
    EXPECT_EQ(data::kEntryCount * data::kEntrySize, data::kDirectorySize);
    EXPECT_EQ(data::kDirectorySize % data::kSectorSize, 0);
    const int last = data::kDirectorySector + data::kDirectorySize / data::kSectorSize - 1;
    EXPECT_LT(last, data::kFirstFileSector);
    EXPECT_EQ(data::kSectorSize, 128 << data::kSizeCode);
    // Logical sectors 6 to 9: the last three of track 0, then the first of track 1.
    EXPECT_EQ(diskcore::dataSectorId(data::kDirectorySector), (diskcore::DataSectorId{0, 0, 0, 7}));
    EXPECT_EQ(diskcore::dataSectorId(last), (diskcore::DataSectorId{1, 0, 1, 1}));
    EXPECT_EQ(diskcore::dataSectorId(data::kLogicalSectors - 1), (diskcore::DataSectorId{159, 79, 1, 9}));
}

TEST(ProgramDiskModel, TheExtractedEntriesAreDistinctEntriesOfTheSector) {
    EXPECT_EQ(program::kEntryCount * program::kEntrySize, program::kDirectorySize);
    EXPECT_TRUE(std::is_sorted(program::kExtractedEntries.begin(), program::kExtractedEntries.end()));
    EXPECT_EQ(std::adjacent_find(program::kExtractedEntries.begin(), program::kExtractedEntries.end()),
              program::kExtractedEntries.end());
    EXPECT_LT(program::kExtractedEntries.back(), program::kEntryCount);
    // The last address a directory entry can hold still has a place.
    EXPECT_EQ(diskcore::blockPlace(0xFFFF), (diskcore::BlockPlace{2047, 8, 768}));
    EXPECT_EQ(program::kSectorSize / program::kBlockSize, program::kBlocksPerSector);
}

TEST(ProgramDiskModel, EntriesAreReadByIndexWithinTheSectorOnly) {
    std::array<std::uint8_t, program::kDirectorySize> sector{};
    sector[0] = 0x21;                      // entry 0: address 0x4321, 16 blocks
    sector[1] = 0x43;
    sector[2] = 16;
    sector[program::kDirectorySize - 4] = 0x01;  // entry 255: address 1, 0 = 256 blocks
    sector[program::kDirectorySize - 1] = 0xEE;  // its spare byte, never read
    const struct {
        int index;
        std::optional<std::uint16_t> startAddress;
        std::uint32_t blocks;
    } cases[] = {
        {0, 0x4321, 16}, {255, 1, 256}, {1, std::nullopt, 0}, {-1, std::nullopt, 0}, {256, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const std::optional<diskcore::ProgramEntry> entry = diskcore::programEntry(sector, c.index);
        ASSERT_EQ(entry.has_value(), c.startAddress.has_value());
        if (!entry) continue;
        EXPECT_EQ(entry->index, c.index);
        EXPECT_EQ(entry->startAddress, *c.startAddress);
        EXPECT_EQ(entry->blocks(), c.blocks);
    }
}

// Each raw dump by its size: the geometry, and whether progdisk reads it
// (ardane reads every row); sizes next to them and the sizes of no row give
// nothing.
TEST(RawGeometryTable, EachSizeGivesItsGeometryAndProgdiskReadsAllButTheDataDisk) {
    struct Case {
        std::uint64_t size;
        bool known;
        unsigned tracks, sectorsPerTrack, sectorBytes;
        bool progdisk;
    };
    const Case cases[] = {
        {327680, true, 80, 16, 256, true},    {1025024, true, 154, 26, 256, true},
        {1182720, true, 154, 15, 512, true},  {1261568, true, 154, 8, 1024, true},
        {737280, true, 160, 9, 512, false},   {737279, false, 0, 0, 0, false},
        {737281, false, 0, 0, 0, false},      {0, false, 0, 0, 0, false},
        {1261568ull + (1ull << 32), false, 0, 0, 0, false},
    };
    const auto readByProgdisk = [](const diskcore::RawGeometry& g) {
        return std::any_of(diskcore::kProgdiskGeometries.begin(), diskcore::kProgdiskGeometries.end(),
                           [&](const diskcore::RawGeometry& p) { return p.imageSize() == g.imageSize(); });
    };
    for (const Case& c : cases) {
        const std::optional<diskcore::RawGeometry> g = diskcore::rawGeometryOf(c.size);
        ASSERT_EQ(g.has_value(), c.known) << c.size;
        if (!g) continue;
        EXPECT_EQ(g->baseOffset, 0u) << c.size;
        EXPECT_EQ(g->trackCount, c.tracks) << c.size;
        EXPECT_EQ(g->sectorsPerTrack, c.sectorsPerTrack) << c.size;
        EXPECT_EQ(g->sectorBytes(), c.sectorBytes) << c.size;
        EXPECT_EQ(readByProgdisk(*g), c.progdisk) << c.size;
    }
    // progdisk's list is the marked rows, in the table's order.
    std::vector<std::uint32_t> marked;
    for (const diskcore::RawGeometryRow& row : diskcore::kRawGeometryTable)
        if (row.readByProgdisk) marked.push_back(row.geometry.imageSize());
    std::vector<std::uint32_t> listed;
    for (const diskcore::RawGeometry& g : diskcore::kProgdiskGeometries) listed.push_back(g.imageSize());
    EXPECT_EQ(listed, marked);
    EXPECT_EQ(diskcore::kDataDiskGeometry.imageSize(), 737280u);
    EXPECT_EQ(diskcore::kDataDiskGeometry.sizeCode, data::kSizeCode);
}

}  // namespace
