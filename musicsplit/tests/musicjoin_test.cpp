// The archives made from their pieces: laid out as the splitters read them,
// and refused where the format cannot hold them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "bytes.h"
#include "files.h"
#include "musicjoin.h"

using namespace musicsplit;
using fixtures::Bytes;

namespace {

// The archive of `segments`: their offset table, then the segments.
std::optional<Bytes> joinOffsetTable(const std::vector<ByteSpan>& segments) {
    std::vector<std::uint64_t> sizes;
    for (const ByteSpan& segment : segments) sizes.push_back(segment.size());
    // The table is worked out from the sizes alone, so a refusal comes back before any segment
    // byte is copied.
    std::optional<Bytes> archive = offsetTable(sizes);
    // The offsets count on the segments following in the same order with no gap, so they are
    // appended just as their sizes were listed.
    if (archive)
        for (const ByteSpan& segment : segments) archive->insert(archive->end(), segment.begin(), segment.end());
    return archive;
}

TEST(JoinOffsetTable, EntriesAreSegmentStartsAndEmptySegmentsAreEmptySlots) {
    const Bytes a = fixtures::toBytes("abc");
    const Bytes b = fixtures::toBytes("hello");
    // The spans only view a and b, which must outlive them; the default span has size 0 and stands
    // for the empty segment.
    const std::vector<ByteSpan> segments = {a, ByteSpan{}, b};
    const auto archive = joinOffsetTable(segments);
    ASSERT_TRUE(archive);
    // Three entries of 4 bytes put the first segment at 12, and 3 + 0 + 5 bytes bring the end to
    // 20.
    ASSERT_EQ(archive->size(), 12u + 3 + 5);
    EXPECT_EQ(kit::le32(archive->data()), 12u);      // the table's size and the first start
    EXPECT_EQ(kit::le32(archive->data() + 4), 15u);  // the empty segment: no bytes between 15 and 15
    EXPECT_EQ(kit::le32(archive->data() + 8), 15u);  // the last runs to the end of the file
    EXPECT_EQ(Bytes(archive->begin() + 12, archive->end()), fixtures::toBytes("abchello"));
}

// The lone entry holds 4, which is both the table's size and the file's size, so its slot runs
// from 4 to 4.
TEST(JoinOffsetTable, OneEmptySegmentIsATableOfOneEntry) {
    const std::vector<ByteSpan> segments = {ByteSpan{}};
    const auto archive = joinOffsetTable(segments);
    ASSERT_TRUE(archive);
    EXPECT_EQ(*archive, (Bytes{4, 0, 0, 0}));
}

TEST(JoinOffsetTable, NoSegmentIsNoArchive) { EXPECT_FALSE(joinOffsetTable({})); }

TEST(OffsetTableArchiveSize, OffsetsMustFitThirtyTwoBits) {
    // Held in 64 bits, so that the sums and sizes in the rows can pass the 32-bit limit without
    // wrapping.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    struct Row {
        std::vector<std::uint64_t> sizes;
        std::optional<std::uint32_t> size;
    };
    // Each segment adds 4 bytes of table: kMax - 4 comes to exactly kMax and fits, while kMax - 3
    // is one byte too many. Both two-segment rows would wrap to 6 in 32-bit sums, so a wrapped
    // total would look like a small archive.
    const Row rows[] = {
        {{}, std::nullopt},
        {{0}, 4},
        {{10, 0, 7}, 12 + 17},
        {{kMax - 4}, static_cast<std::uint32_t>(kMax)},
        {{kMax - 3}, std::nullopt},
        {{kMax / 2, kMax / 2}, std::nullopt},
        {{kMax, kMax}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.sizes));
        EXPECT_EQ(offsetTableArchiveSize(row.sizes), row.size);
    }
}

TEST(SizeTableArchives, CountsSelectTables) {
    // Comparing data pointers shows that the span views the built-in table itself, not a copy with
    // equal entries.
    EXPECT_EQ(tableForPieceCount(SizeTableArchive::MusicDat, 44).data(), musicSizes24272.data());
    EXPECT_EQ(tableForPieceCount(SizeTableArchive::MusicDat, 62).data(), musicSizes37114.data());
    EXPECT_EQ(tableForPieceCount(SizeTableArchive::Mdt, 21).data(), mdtSizes.data());
    EXPECT_EQ(tableForPieceCount(SizeTableArchive::Mdt, 30).data(), mdtDatSizes.data());
    // Besides the neighbours of 44 and 62, this tries 21 and 30, which select a table only for the
    // other archive.
    for (const std::size_t count : {0, 1, 21, 30, 43, 45, 61, 63})
        EXPECT_TRUE(tableForPieceCount(SizeTableArchive::MusicDat, count).empty()) << count;
    for (const std::size_t count : {0, 20, 22, 29, 31, 44, 62})
        EXPECT_TRUE(tableForPieceCount(SizeTableArchive::Mdt, count).empty()) << count;
    EXPECT_EQ(pieceCounts(SizeTableArchive::MusicDat), (std::vector<std::size_t>{44, 62}));
    EXPECT_EQ(pieceCounts(SizeTableArchive::Mdt), (std::vector<std::size_t>{21, 30}));
}

TEST(SizeTableArchives, NamesFollowTheSplitters) {
    EXPECT_EQ(pieceName(SizeTableArchive::MusicDat, 0), "MUSIC00.MLD");
    EXPECT_EQ(pieceName(SizeTableArchive::MusicDat, 61), "MUSIC61.MLD");
    EXPECT_EQ(pieceName(SizeTableArchive::Mdt, 0), "mdt.000");
    EXPECT_EQ(pieceName(SizeTableArchive::Mdt, 29), "mdt.029");
    // Both MUSIC.DAT tables share one name, while for Mdt the table decides between two.
    EXPECT_EQ(archiveNameFor(SizeTableArchive::MusicDat, musicSizes24272), "MUSIC.DAT");
    EXPECT_EQ(archiveNameFor(SizeTableArchive::MusicDat, musicSizes37114), "MUSIC.DAT");
    EXPECT_EQ(archiveNameFor(SizeTableArchive::Mdt, mdtSizes), "MDT");
    EXPECT_EQ(archiveNameFor(SizeTableArchive::Mdt, mdtDatSizes), "MDT.DAT");
}

TEST(SizeTableArchives, TheFirstPieceOfAnotherSizeIsNamed) {
    // Takes 21 of the 22 entries, since the ending 0 is no piece.
    std::vector<std::uint64_t> sizes(mdtSizes.begin(), mdtSizes.begin() + 21);
    EXPECT_FALSE(firstSizeMismatch(mdtSizes, sizes));
    // Two pieces are made wrong, one too long and a later one empty, so the result must be the
    // lower index: piece 7, with 505 bytes against 504.
    sizes[7] += 1;
    sizes[9] = 0;
    const auto mismatch = firstSizeMismatch(mdtSizes, sizes);
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->piece, 7u);
    EXPECT_EQ(mismatch->size, static_cast<std::uint64_t>(mdtSizes[7]) + 1);
    EXPECT_EQ(mismatch->wanted, mdtSizes[7]);
}

}  // namespace
