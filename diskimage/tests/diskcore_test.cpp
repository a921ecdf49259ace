// The disk core on its own, linked with nothing but common: the facts the
// directory models' tables must keep, and the program directory's entries
// read by index at its edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "datadirectory.h"
#include "programdirectory.h"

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

}  // namespace
