// The bound on what extract writes: its size for images of every kind.
#include <gtest/gtest.h>

#include <limits>

#include "d88dir.h"
#include "extractbound.h"

using namespace ardane;

namespace {

// The bound is the one d88dir keeps.
static_assert(kWholeDiskBytes == static_cast<std::uint64_t>(d88dir::kFileBufferSize));
static_assert(kExtractBoundFactor == static_cast<std::uint64_t>(d88dir::kBoundFactor));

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

}  // namespace
