// The bound on what extract writes: its size for images of every kind, and
// content granted up to it and held back past it.
#include <gtest/gtest.h>

#include <limits>

#include "extractbound.h"

using namespace ardane;

namespace {

TEST(ExtractBound, FourWholeDisksPerHeaderOrFourTimesTheImage) {
    struct Case {
        int disks;
        std::uint64_t imageSize;
        std::uint64_t limit;
    };
    const Case cases[] = {
        {1, 1261568, 4 * 1261568},            // the program disk: the image is larger than a data disk
        {1, 348848, 4 * 737280},              // a small data disk
        {2, 1476288, 4 * 1476288},            // two whole disks: their headers make the image a little more
        {64, 700, 64 * 4 * 737280ull},        // 64 headers at one offset (a disk size of 0)
        {0, 100, 400},                        // no disk at all
        {0, 0, 0},
        {3, std::numeric_limits<std::uint64_t>::max() / 2, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractLimit(c.disks, c.imageSize), c.limit) << c.disks << " disks, " << c.imageSize << " bytes";
}

TEST(ExtractBound, ContentUpToTheBoundAndNoneAfter) {
    ExtractBound bound(1, 1000);  // 2,949,120 bytes
    EXPECT_EQ(bound.limit(), 2949120u);
    EXPECT_EQ(bound.grant(737280), 737280u);
    EXPECT_EQ(bound.grant(0), 0u);
    EXPECT_EQ(bound.grant(2 * 737280), 2 * 737280u);
    EXPECT_FALSE(bound.reached());
    EXPECT_EQ(bound.grant(737280 + 10), 737280u);  // the rest of the bound
    EXPECT_TRUE(bound.reached());
    EXPECT_EQ(bound.heldBack(), 10u);
    EXPECT_EQ(bound.grant(512), 0u);
    EXPECT_EQ(bound.granted(), 2949120u);
    EXPECT_EQ(bound.heldBack(), 522u);
}

TEST(ExtractBound, EveryEntryOfSixtyFourDisksNamingAWholeDisk) {
    // The worst an image can ask for: 64 x 256 entries of 737,280 bytes.
    ExtractBound bound(64, 64 * 688);
    std::uint64_t written = 0;
    for (int i = 0; i < 64 * 256; ++i) written += bound.grant(kWholeDiskBytes);
    EXPECT_EQ(written, 4 * 64 * kWholeDiskBytes);
    EXPECT_EQ(bound.heldBack(), (64 * 256 - 4 * 64) * kWholeDiskBytes);
}

}  // namespace
