// Entries that share space: a table of shapes, and random directories held
// against a comparison of every pair.
#include <gtest/gtest.h>

#include <random>

#include "overlaps.h"

using namespace ardane;

namespace {

// Both ends of an extent are inclusive: 10 to 20 and 20 to 29 share unit 20, while 10 to 19 and 20
// to 29 share nothing. Every entry needs a key in the expected map, with an empty list if it
// overlaps nothing.
struct OverlapCase {
    const char* what;
    std::vector<Extent> extents;
    std::map<int, std::vector<int>> overlaps;
};

// Lists run in ascending entry number, whatever the input order. The last row ends at 0xFFFFFFFF,
// where computing last + 1 in 32 bits would wrap to 0.
const OverlapCase kCases[] = {
    {"none", {}, {}},
    {"apart", {{0, 10, 19}, {1, 20, 29}}, {{0, {}}, {1, {}}}},
    {"touching at one unit", {{0, 10, 20}, {1, 20, 29}}, {{0, {1}}, {1, {0}}}},
    {"one inside another", {{5, 10, 100}, {7, 50, 50}}, {{5, {7}}, {7, {5}}}},
    {"the same span twice", {{1, 30, 40}, {2, 30, 40}}, {{1, {2}}, {2, {1}}}},
    {"a chain", {{0, 0, 5}, {1, 5, 10}, {2, 10, 15}}, {{0, {1}}, {1, {0, 2}}, {2, {1}}}},
    {"out of order", {{3, 50, 60}, {1, 0, 100}, {2, 70, 80}}, {{1, {2, 3}}, {2, {1}}, {3, {1}}}},
    {"the top of the range", {{0, 0xFFFFFFF0u, 0xFFFFFFFFu}, {1, 0xFFFFFFFFu, 0xFFFFFFFFu}}, {{0, {1}}, {1, {0}}}},
};

TEST(Overlaps, Shapes) {
    for (const OverlapCase& c : kCases) EXPECT_EQ(overlapsOf(c.extents), c.overlaps) << c.what;
}

TEST(Overlaps, RandomDirectoriesAgreeWithEveryPair) {
    // The fixed seed repeats the same directories on each run, so a reported round can be
    // reproduced.
    std::mt19937 random(14);
    for (int round = 0; round < 200; ++round) {
        std::vector<Extent> extents;
        const int count = static_cast<int>(random() % 257);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t first = random() % 1500;
            extents.push_back({i, first, first + static_cast<std::uint32_t>(random() % (round % 2 ? 40 : 3))});
        }
        std::map<int, std::vector<int>> expected;
        for (const Extent& a : extents) {
            // Indexing alone creates the key, so an entry without overlaps still compares equal.
            expected[a.entry];
            for (const Extent& b : extents)
                if (a.entry != b.entry && a.first <= b.last && b.first <= a.last) expected[a.entry].push_back(b.entry);
        }
        ASSERT_EQ(overlapsOf(extents), expected) << "round " << round;
    }
}

}  // namespace
