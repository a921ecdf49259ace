// A track read whole, as progdisk's D88 source reads it: where it ends and
// how many of its sectors count, on tracks made here header by header.
#include "d88track.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The two fields are written as given, so a case can state a sector count that disagrees with the
// number of headers built.
struct Header {
    std::uint16_t sectorCount;
    std::uint16_t dataSize;
};

// The headers back to back, each followed by its data, cut to `keep` bytes.
Bytes track(const std::vector<Header>& headers, std::size_t keep = SIZE_MAX) {
    Bytes out;
    std::uint8_t r = 1;
    for (const Header& h : headers) {
        Bytes header(d88::kSectorHeaderSize, 0);
        header[d88::kSectorR] = r++;
        // Both 16-bit fields go in low byte first: a dataSize of 512 (0x0200) becomes 00 02.
        header[d88::kSectorCountOffset] = static_cast<std::uint8_t>(h.sectorCount);
        header[d88::kSectorCountOffset + 1] = static_cast<std::uint8_t>(h.sectorCount >> 8);
        header[d88::kDataSizeOffset] = static_cast<std::uint8_t>(h.dataSize);
        header[d88::kDataSizeOffset + 1] = static_cast<std::uint8_t>(h.dataSize >> 8);
        out.insert(out.end(), header.begin(), header.end());
        out.resize(out.size() + h.dataSize, 0xE5);
    }
    // Only ever shortens: without the test, the default `keep` of SIZE_MAX would ask resize for an
    // impossible length.
    if (keep < out.size()) out.resize(keep);
    return out;
}

TEST(D88Track, CountsTheWholeSectorsUntilAHeadersOwnCount) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint32_t count;
    };
    // Nine equal headers of 16 + 512 = 528 bytes each, 4752 in all; the cut cases below are
    // multiples of 528 plus or minus a few bytes.
    const std::vector<Header> nine(9, {9, 512});
    // A sector counts only if its header and all its data are present. The count is checked again
    // at each header, as "at least" and not "equal": with counts 5, 1, 5 the second header is
    // already past its own 1, so the result is 2. A 0 in the first header gives 0, but in the
    // second it gives 2.
    const std::vector<Case> cases = {
        {"nine of nine", track(nine), 9},
        {"empty", {}, 0},
        {"less than a header", track(nine, 15), 0},
        {"the first header's count 0", track({{0, 512}, {9, 512}}), 0},
        {"the last sector's data cut by a byte", track(nine, 9 * 528 - 1), 8},
        {"a header without its data", track(nine, 2 * 528 + 16), 2},
        {"a count of 2 in the first header", track({{2, 256}, {2, 256}, {2, 256}}), 2},
        {"a later header's count ends it sooner", track({{5, 128}, {1, 128}, {5, 128}}), 2},
        {"a later header's count 0 ends it after that header", track({{2, 16}, {0, 16}, {9, 16}}), 2},
        {"a larger count in a later header", track({{1, 0}, {3, 0}, {3, 0}, {3, 0}}), 1},
        {"data sizes of 0", track({{3, 0}, {3, 0}, {3, 0}}), 3},
    };
    for (const Case& c : cases) EXPECT_EQ(d88::countWholeSectors(c.bytes), c.count) << c.name;
}

TEST(D88Track, EndsAtTheNextLargerOffsetBelowDiskSize) {
    // Offsets are deliberately out of order, so the end must come from comparing values, not from
    // the next entry: the track at 688 ends at 3000, though 5000 follows it in the table. Entries
    // left at 0 are never larger than a start and so end nothing.
    std::array<std::uint32_t, d88::kTrackCount> offsets{};
    offsets[0] = 688;
    offsets[1] = 5000;
    offsets[2] = 3000;
    offsets[3] = 9000;  // beyond diskSize
    offsets[4] = 3000;  // the same start again
    EXPECT_EQ(d88::trackEnd(offsets, 8000, 688), 3000u);
    // The duplicate 3000 must not end the track at its own start, which would make it empty.
    EXPECT_EQ(d88::trackEnd(offsets, 8000, 3000), 5000u);
    EXPECT_EQ(d88::trackEnd(offsets, 8000, 5000), 8000u) << "the last runs to diskSize";
    EXPECT_EQ(d88::trackEnd(offsets, 8000, 9000), 8000u) << "beyond diskSize: below its start, which wraps";
    EXPECT_EQ(d88::trackEnd(offsets, 4000, 688), 3000u);
    EXPECT_EQ(d88::trackEnd(offsets, 4000, 3000), 4000u) << "5000 lies past diskSize";
}

}  // namespace
