// The data disk's directory as a model: entries in use, sizes, names,
// logical sectors, byte positions, overlaps, and the bytes a reader gives.
#include <gtest/gtest.h>

#include "datadirectory.h"
#include "datadisk.h"
#include "fakelocator.h"

using namespace ardane;
using fixtures::Bytes;
using fixtures::DataDiskFile;

namespace {

// The expected id holds the track index, cylinder, head and R. Logical sector 25 lies on track 25
// / 9 = 2, which is cylinder 1, head 0, and 25 % 9 + 1 gives R 8. Sector 1440 is one past the last
// logical sector and still gets a place, so the conversion itself applies no upper limit.
TEST(DataDirectory, LogicalSectorsAndTheirPlaces) {
    struct Case {
        int logical;
        DataSectorId id;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 1}},   {6, {0, 0, 0, 7}},    {8, {0, 0, 0, 9}},      {9, {1, 0, 1, 1}},
        {17, {1, 0, 1, 9}},  {18, {2, 1, 0, 1}},   {25, {2, 1, 0, 8}},     {1439, {159, 79, 1, 9}},
        {1440, {160, 80, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(dataSectorId(c.logical), c.id) << "logical sector " << c.logical;
    EXPECT_EQ(datadisk::kLogicalSectors, 1440);
    EXPECT_EQ(datadisk::kEntryCount * datadisk::kEntrySize, datadisk::kDirectorySize);
}

TEST(DataDirectory, EntriesInUseWithTheirSizesAndNames) {
    const Bytes directory = fixtures::dataDirectory({
        {"PROG", 10, 25, {}},
        {"", 0, 0, {}},  // free: all eight bytes 0
        {"AB", 30, 30, {}},
        {"EMPT", 40, 39, {}},
        {"NEG", 40, 38, {}},
        {"WRAP", 0, 65535, {}},
    });
    const std::vector<DataEntry> entries = dataEntries(directory);
    // Six slots are written and five entries come back, because the slot of eight zero bytes is
    // free. An entry's index is its slot, not its rank in the list: AB is second here and has
    // index 2.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].index, 0);
    EXPECT_EQ(entries[0].formedName(), "PROG");
    EXPECT_EQ(entries[0].size(), 8192);
    EXPECT_EQ(entries[0].sectorCount(), 16u);
    EXPECT_EQ(entries[1].index, 2);
    EXPECT_EQ(entries[1].formedName(), "AB");  // cut at the first space
    EXPECT_EQ(entries[1].size(), 512);
    EXPECT_EQ(entries[2].size(), 0);
    EXPECT_EQ(entries[2].sectorCount(), 0u);
    // The size is signed and the sector count is not: 40 to 38 gives (38 - 40 + 1) * 512 = -512
    // bytes, but a count of 0, so a loop over the sectors does nothing.
    EXPECT_EQ(entries[3].size(), -512);
    EXPECT_EQ(entries[3].sectorCount(), 0u);
    EXPECT_EQ(entries[4].size(), 65536 * 512);
    EXPECT_EQ(entries[4].sectorCount(), 65536u);
}

TEST(DataDirectory, NamesEndAtASpaceOrAZero) {
    struct Case {
        std::array<std::uint8_t, 4> bytes;
        std::string formed;
    };
    const Case cases[] = {
        {{'A', 'B', 'C', 'D'}, "ABCD"}, {{'A', 'B', ' ', 'D'}, "AB"}, {{'A', 0, 'C', 'D'}, "A"},
        {{' ', 'B', 'C', 'D'}, ""},     {{0x83, 0x65, 0x83, 0x4C}, "\x83\x65\x83\x4C"},
    };
    for (const Case& c : cases) {
        DataEntry entry;
        entry.nameBytes = c.bytes;
        EXPECT_EQ(entry.formedName(), c.formed);
    }
}

TEST(DataDirectory, ADirectoryCutShortGivesItsWholeEntries) {
    Bytes directory = fixtures::dataDirectory({{"A", 10, 10, {}}, {"B", 11, 11, {}}, {"C", 12, 12, {}}});
    // 2 * 8 + 5 = 21 bytes hold two whole entries and five bytes of C, which is left out rather
    // than read from a partial entry.
    directory.resize(2 * datadisk::kEntrySize + 5);
    const std::vector<DataEntry> entries = dataEntries(directory);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].formedName(), "B");
}

TEST(DataDirectory, AnEntryIsWrittenAtItsOwnEightBytes) {
    Bytes directory = fixtures::dataDirectory({{"KEEP", 10, 12, {}}, {"", 0, 0, {}}, {"PROG", 20, 29, {}}});
    const Bytes before = directory;
    // The position counts entries in use, so [1] is PROG in slot 2. Writing it back must go by its
    // index, to byte 16; going by its position would overwrite the free slot at byte 8.
    DataEntry entry = dataEntries(directory)[1];
    entry.endSector = 0x1234;
    putDataEntry(directory, entry);
    EXPECT_EQ(dataEntryOffset(2), 16u);
    for (std::size_t i = 0; i < directory.size(); ++i) {
        const bool endField = i == 16 + datadisk::kEndSectorOffset || i == 16 + datadisk::kEndSectorOffset + 1;
        if (!endField) {
            EXPECT_EQ(directory[i], before[i]) << "byte " << i;
        }
    }
    // The end sector is stored low byte first: 0x1234 puts 0x34 at byte 22 and 0x12 at byte 23.
    EXPECT_EQ(directory[22], 0x34);
    EXPECT_EQ(directory[23], 0x12);
    EXPECT_EQ(dataEntries(directory)[1].endSector, 0x1234);
}

TEST(DataDirectory, OverlapsBySharedSectors) {
    const Bytes directory = fixtures::dataDirectory({
        {"A", 10, 19, {}},
        {"B", 19, 25, {}},  // shares 19 with A
        {"C", 26, 30, {}},
        {"EMPT", 27, 26, {}},  // covers nothing
        {"D", 28, 28, {}},     // inside C
    });
    const auto overlaps = dataOverlaps(dataEntries(directory));
    // An entry without a partner still has a key, with an empty list. EMPT starts inside C, yet
    // its end lies before its start, so it shares nothing.
    const std::map<int, std::vector<int>> expected = {{0, {1}}, {1, {0}}, {2, {4}}, {3, {}}, {4, {2}}};
    EXPECT_EQ(overlaps, expected);
}

TEST(DataDirectory, ReadableBytesEndAtTheFirstSectorMissingOrShort) {
    ardanetest::FakeLocator locator;
    // Disk 1's sectors 10 to 19 stored backwards in a flat buffer; sector
    // 15 is short, 17 missing. Disk 0 is another disk and must not be asked.
    for (int s = 10; s < 20; ++s) locator.data[{1, s}] = {static_cast<std::uint64_t>(19 - s) * 600, 512};
    // One byte below 512 is enough to end the run: 10 to 19 gives the five sectors 10 to 14, and
    // sectors 16, 18 and 19 behind the gap are not added.
    locator.data[{1, 15}].size = 511;
    locator.data.erase({1, 17});
    locator.data[{1, 12}].size = 1024;  // longer is fine: the reader gives the first 512

    struct Case {
        std::uint16_t start, end;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {10, 12, {{5400, 512}, {4800, 512}, {4200, 512}}},
        {10, 19, {{5400, 512}, {4800, 512}, {4200, 512}, {3600, 512}, {3000, 512}}},
        {16, 16, {{1800, 512}}},
        {15, 16, {}},
        {17, 18, {}},
        {12, 11, {}},  // size 0
        {12, 10, {}},  // negative
        {18, 19, {{600, 512}, {0, 512}}},
    };
    for (const Case& c : cases) {
        DataEntry entry;
        entry.startSector = c.start;
        entry.endSector = c.end;
        EXPECT_EQ(readablePieces(entry, 1, locator), c.pieces) << c.start << "-" << c.end;
    }
}

TEST(DataDirectory, NeighbouringSectorsMakeOnePiece) {
    ardanetest::FakeLocator locator;
    for (int s = 0; s < 30; ++s) locator.data[{0, s}] = {1000 + 512 * static_cast<std::uint64_t>(s), 512};
    DataEntry entry;
    entry.startSector = 10;
    entry.endSector = 29;
    // Twenty sectors that follow on in the file come back joined: sector 10 lies at 1000 + 10 *
    // 512 = 6120, and the one piece is 20 * 512 = 10,240 bytes long.
    EXPECT_EQ(readablePieces(entry, 0, locator), (std::vector<Piece>{{1000 + 5120, 20 * 512}}));
}

}  // namespace
