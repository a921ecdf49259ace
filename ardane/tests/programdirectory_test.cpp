// The program disk's directory as a model: the 33 entries progdisk
// extracts, their blocks and places, byte positions, overlaps by block, and
// the bytes a reader gives.
#include <gtest/gtest.h>

#include "fakelocator.h"
#include "programdirectory.h"
#include "progdisk_builder.h"

using namespace ardane;
using fixtures::Bytes;
using fixtures::ProgramDisk;
using fixtures::progAddress;

namespace {

// The copy runs to the end of track 0 sector 8, so the array must be at least as long as that
// sector; anything beyond it would stay zero.
std::array<std::uint8_t, programdisk::kDirectorySize> directoryOf(const ProgramDisk& disk) {
    const Bytes sector = disk.sector(0, 8);
    std::array<std::uint8_t, programdisk::kDirectorySize> directory{};
    std::copy(sector.begin(), sector.end(), directory.begin());
    return directory;
}

// Every sector of the raw dump, where a raw image holds it.
ardanetest::FakeLocator rawLocator() {
    ardanetest::FakeLocator locator;
    // Tracks count from 0 and sectors from 1, hence the s - 1. With eight sectors of 1024 bytes to
    // a track, track 2 sector 1 lies at (16 + 0) * 1024 = 16384.
    for (std::uint32_t t = 0; t < programdisk::kTrackCount; ++t)
        for (std::uint32_t s = 1; s <= programdisk::kSectorsPerTrack; ++s)
            locator.program[{t, s}] = {(t * 8 + s - 1) * 1024ull, 1024};
    return locator;
}

TEST(ProgramDirectory, BlocksAndTheirPlaces) {
    struct Case {
        std::uint32_t block;
        BlockPlace place;
    };
    // A sector holds four blocks of 256 bytes and a track 32 blocks. Block 35 is 32 + 3, so track
    // 1, sector 1, byte 768. Block 65535 is 2047 * 32 + 31: the place is plain arithmetic and is
    // not held to the tracks the disk has.
    const Case cases[] = {
        {0, {0, 1, 0}},   {3, {0, 1, 768}},  {4, {0, 2, 0}},     {31, {0, 8, 768}},
        {32, {1, 1, 0}},  {35, {1, 1, 768}}, {36, {1, 2, 0}},    {65535, {2047, 8, 768}},
    };
    for (const Case& c : cases) EXPECT_EQ(blockPlace(c.block), c.place) << "block " << c.block;
}

TEST(ProgramDirectory, TheExtractedEntriesInUseInTheirOrder) {
    ProgramDisk disk;
    disk.setEntry(0, progAddress(5, 1), 1);     // never extracted
    disk.setEntry(1, progAddress(2, 1), 4);
    disk.setEntry(2, 0, 9);                     // empty whatever its count
    disk.setEntry(3, progAddress(6, 1), 1);     // never extracted
    disk.setEntry(35, progAddress(3, 2, 1), 0); // 256 blocks
    disk.setEntry(190, 35, 2);
    disk.setEntry(195, progAddress(7, 1), 1);   // never extracted
    // Entries come back by rising index with unused ones left out, so the positions 0, 1 and 2
    // below stand for the indexes 1, 35 and 190.
    const std::vector<ProgramEntry> entries = programEntries(directoryOf(disk));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].index, 1);
    EXPECT_EQ(entries[0].startAddress, progAddress(2, 1));
    EXPECT_EQ(entries[0].blocks(), 4u);
    EXPECT_EQ(entries[0].size(), 1024);
    EXPECT_EQ(entries[1].index, 35);
    // The count keeps its stored form, 0, while blocks() and size() give what it stands for: 256
    // blocks of 256 bytes, 65536 in all.
    EXPECT_EQ(entries[1].blockCount, 0);
    EXPECT_EQ(entries[1].blocks(), 256u);
    EXPECT_EQ(entries[1].size(), 65536);
    EXPECT_EQ(entries[2].index, 190);
    EXPECT_EQ(entries[2].firstBlock(), 35u);
    EXPECT_EQ(entries[2].lastBlock(), 36u);
}

TEST(ProgramDirectory, AnEntryIsWrittenAtItsOwnBytesAndTheSpareByteStays) {
    ProgramDisk disk;
    disk.setEntry(10, progAddress(4, 1), 3, 0xAB);
    disk.setEntry(11, progAddress(5, 1), 3, 0xCD);
    auto directory = directoryOf(disk);
    const auto before = directory;
    // Entry 10 is the first one in use, so it is element 0.
    ProgramEntry entry = programEntries(directory)[0];
    entry.blockCount = 1;
    putProgramEntry(directory, entry);
    EXPECT_EQ(programEntryOffset(10), 40u);
    // An entry takes four bytes, so entry 10 starts at byte 40 and its count is byte 42. That is
    // the one byte allowed to change; entry 11, right behind it, guards against a write that runs
    // on.
    for (std::size_t i = 0; i < directory.size(); ++i)
        if (i != 40 + programdisk::kBlockCountOffset) {
            EXPECT_EQ(directory[i], before[i]) << "byte " << i;
        }
    EXPECT_EQ(directory[42], 1);
    EXPECT_EQ(directory[43], 0xAB);
}

TEST(ProgramDirectory, OverlapsByBlockNotBySector) {
    ProgramDisk disk;
    disk.setEntry(10, progAddress(4, 1, 0), 2);  // blocks 0-1 of the sector
    disk.setEntry(11, progAddress(4, 1, 2), 2);  // blocks 2-3: same sector, no block shared
    disk.setEntry(12, progAddress(4, 1, 3), 1);  // shares block 3 with 11
    disk.setEntry(13, progAddress(4, 1, 0), 0);  // 256 blocks over all of them
    // The map is keyed by entry index and holds both directions of each overlap. Entry 10 covers
    // blocks 128 and 129, entry 11 covers 130 and 131, entry 12 only 131, and entry 13 covers 128
    // to 383.
    const auto overlaps = programOverlaps(programEntries(directoryOf(disk)));
    const std::map<int, std::vector<int>> expected = {{10, {13}}, {11, {12, 13}}, {12, {11, 13}}, {13, {10, 11, 12}}};
    EXPECT_EQ(overlaps, expected);
}

TEST(ProgramDirectory, ReadableBytesAreTheSpanProgdiskReads) {
    ProgramDisk disk;
    disk.setEntry(1, 35, 2);                     // the last block of track 1 sector 1, the first of sector 2
    disk.setEntry(2, progAddress(0, 8, 3), 3);   // from the directory sector's last block on into track 1
    disk.setEntry(10, progAddress(153, 8, 2), 4);  // runs past the disk's last track
    const std::vector<ProgramEntry> entries = programEntries(directoryOf(disk));
    const ardanetest::FakeLocator locator = rawLocator();
    // Blocks 35 and 36 lie in two sectors, yet they read as one run of 512 bytes.
    EXPECT_EQ(ardanetest::gather(disk.raw(), readablePieces(entries[0], locator)), disk.span(35, 512));
    EXPECT_EQ(ardanetest::gather(disk.raw(), readablePieces(entries[1], locator)), disk.span(progAddress(0, 8, 3), 768));
    // Blocks 31 to 33 cross from track 0 into track 1, but they adjoin in the raw image, so they
    // are joined into a single piece at 7936.
    EXPECT_EQ(readablePieces(entries[1], locator), (std::vector<Piece>{{7 * 1024 + 768, 768}}));
    // Four blocks are asked for and just two are left on the disk, so the reader gives 512 bytes
    // instead of failing.
    EXPECT_EQ(ardanetest::gather(disk.raw(), readablePieces(entries[2], locator)), disk.span(progAddress(153, 8, 2), 512));
}

TEST(ProgramDirectory, ReadableBytesEndAtTheFirstSectorMissingOrShort) {
    ProgramDisk disk;
    disk.setEntry(1, progAddress(3, 7, 2), 12);  // sectors 7 and 8 of track 3, then track 4 sectors 1 to 2
    const ProgramEntry entry = programEntries(directoryOf(disk))[0];
    struct Case {
        const char* what;
        std::uint32_t track, sector, size;  // the sector damaged
        bool missing;
        std::uint32_t readable;
    };
    // The file takes two blocks of sector 7, four of sector 8, four of track 4 sector 1 and two of
    // sector 2. A short sector gives nothing, even where the blocks wanted lie inside what is
    // left: with 1023 bytes, block 2 would still be whole, but the result is 0.
    const Case cases[] = {
        {"whole", 0, 0, 1024, false, 12 * 256},
        {"its first sector short", 3, 7, 1023, false, 0},
        {"its second sector missing", 3, 8, 0, true, 512},
        {"the next track's first sector short", 4, 1, 512, false, 512 + 1024},
        {"a sector past its end missing", 4, 3, 0, true, 12 * 256},
    };
    for (const Case& c : cases) {
        ardanetest::FakeLocator locator = rawLocator();
        // Track 0 sector 0 means no damage, which the second condition lets through untouched.
        // Each case starts from a new locator, so damage does not add up.
        if (c.missing)
            locator.program.erase({c.track, c.sector});
        else if (c.track || c.sector)
            locator.program[{c.track, c.sector}].size = c.size;
        EXPECT_EQ(totalLength(readablePieces(entry, locator)), c.readable) << c.what;
    }
}

}  // namespace
