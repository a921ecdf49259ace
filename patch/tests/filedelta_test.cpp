// The per-file delta: round trips, its bound, kept bytes as references,
// hostile deltas.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "editcases.h"
#include "filedelta.h"
#include "referencebps.h"

namespace {

using patchtest::Bytes;

// A delta of hand-written numbers.
Bytes numbers(std::initializer_list<std::uint64_t> values) {
    // Uses the number coding of BPS. The first value is the edited file's size, and actions with
    // their offsets follow; there is no magic and no footer.
    Bytes out;
    for (const std::uint64_t v : values) patchtest::referenceNumber(out, v);
    return out;
}

// As in the BPS tests, a failure is recorded and gives empty bytes instead of ending the test.
Bytes encode(const Bytes& original, const Bytes& edited) {
    auto r = patch::encodeFileDelta(original, edited);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.ok() ? *r.value : Bytes{};
}

TEST(FileDelta, RoundTrips) {
    for (const auto& c : patchtest::editCases()) {
        SCOPED_TRACE(c.name);
        const Bytes delta = encode(c.original, c.edited);
        // The declared size can be read without the original and without applying the delta.
        EXPECT_EQ(*patch::fileDeltaSize(delta).value, c.edited.size());
        // The bound given is exactly the edited size, so it must be inclusive; over_the_bound
        // below tries one byte less.
        const auto applied = patch::applyFileDelta(delta, c.original, c.edited.size());
        ASSERT_TRUE(applied.ok()) << applied.error;
        EXPECT_EQ(*applied.value, c.edited);
    }
}

TEST(FileDelta, HoldsNoBytesOfTheOriginalThatTheEditKeeps) {
    const Bytes original = patchtest::randomBytes(30000, 21);
    const Bytes edited = patchtest::applyEdits(
        original, {{10, 0, patchtest::randomBytes(100, 22)}, {12000, 4000, {}}, {29000, 5, {1, 2, 3, 4, 5, 6, 7}}});
    const Bytes delta = encode(original, edited);
    // Every overlapping 16-byte run is kept, so a stretch of the original is found in the delta at
    // whatever offset it begins.
    std::set<std::string> runs;
    for (std::size_t k = 0; k + 16 <= original.size(); ++k)
        runs.emplace(reinterpret_cast<const char*>(original.data() + k), 16);
    for (std::size_t k = 0; k + 16 <= delta.size(); ++k)
        ASSERT_FALSE(runs.count(std::string(reinterpret_cast<const char*>(delta.data() + k), 16))) << "at " << k;
    // The edits bring in 100 + 7 = 107 new bytes, which leaves fewer than 93 for the size and all
    // actions.
    EXPECT_LT(delta.size(), 200u);
}

// New bytes that the edited file repeats: a short repeat stays in the
// literal bytes, for deflate to match, a long one is a TargetCopy.
TEST(FileDelta, RepeatsNewBytesByTargetCopyOnlyFromItsLeastLength) {
    const Bytes original = patchtest::randomBytes(5000, 31);
    // `repeat` is the length of the text put in twice, `copied` whether its second appearance must
    // be a TargetCopy.
    struct Case {
        const char* name;
        std::size_t repeat;
        bool copied;
    };
    const std::vector<Case> cases = {
        {"below_the_key", 6, false},
        {"short", 40, false},
        {"one_below", patch::kMinTargetCopy - 1, false},
        {"least", patch::kMinTargetCopy, true},
        {"long", 2000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded unlike the original, so the text can be matched only against its own first
        // appearance in the edited file.
        const Bytes text = patchtest::randomBytes(c.repeat, 32);
        const Bytes edited = patchtest::applyEdits(original, {{1000, 0, text}, {1100, 0, text}});
        const Bytes delta = encode(original, edited);
        const auto applied = patch::applyFileDelta(delta, original, edited.size());
        ASSERT_TRUE(applied.ok()) << applied.error;
        EXPECT_EQ(*applied.value, edited);
        // Both copies of the new bytes in the delta, or one and a few bytes
        // of actions.
        if (c.copied) {
            // For the 2000-byte text this asks for less than 2024 bytes, where two literal copies
            // would take 4000.
            EXPECT_LT(delta.size(), c.repeat + 24);
        } else {
            // A text of 40 bytes must leave at least 80 in the delta, so a copy made too early
            // fails here.
            EXPECT_GE(delta.size(), 2 * c.repeat);
        }
    }
}

TEST(FileDelta, RefusesHostileDeltas) {
    const Bytes original = patchtest::imageLike(2000, 4);
    // Three bytes go and two come: 2000 - 3 + 2 = 1999, the size that over_the_bound expects to be
    // named against a limit of 1998.
    const Bytes edited = patchtest::applyEdits(original, {{500, 3, {4, 4}}});
    const Bytes good = encode(original, edited);
    struct Case {
        const char* name;
        Bytes delta;
        std::uint64_t maxSize;
        std::string error;
    };
    // An action is (length - 1) << 2 | kind, and a copy's offset is its distance << 1 with the low
    // bit as sign. So 2000 << 2 is a SourceRead of 2001 from an original of 2000, 2001 << 1 moves
    // to 2001, past the end, and 1 << 1 | 1 moves to -1. The TargetCopy is refused even at offset
    // 0, as nothing is written yet.
    const std::vector<Case> cases = {
        {"empty", {}, 1u << 20, "file delta truncated"},
        {"over_the_bound", good, edited.size() - 1, "edited file's size 1999 exceeds the limit of 1998 bytes"},
        {"claims_gigabytes", numbers({std::uint64_t{3} << 32, 0}), 1u << 20,
         "edited file's size 12884901888 exceeds the limit of 1048576 bytes"},
        {"size_too_large", {0, 0, 0, 0, 0, 0, 0, 0, 0x80}, 1u << 20, "a file delta's size is too large"},
        {"no_actions", {0x84}, 1u << 20, "target falls short of its declared size"},
        {"literal_cut", {0x84, 0x8c, 'a', 'b'}, 1u << 20, "patch truncated"},
        {"source_read_past_original", numbers({2001, 2000 << 2}), 1u << 20, "SourceRead past the end of the source"},
        {"source_copy_far", numbers({2, 1 << 2 | 2, 2001 << 1}), 1u << 20, "SourceCopy outside the source"},
        {"source_copy_before_start", numbers({2, 1 << 2 | 2, 1 << 1 | 1}), 1u << 20, "SourceCopy outside the source"},
        {"target_copy_first", numbers({2, 1 << 2 | 3, 0}), 1u << 20, "TargetCopy outside the bytes written so far"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto applied = patch::applyFileDelta(c.delta, original, c.maxSize);
        ASSERT_FALSE(applied.ok());
        if (!c.error.empty()) {
            EXPECT_EQ(applied.error, c.error);
        }
    }
    // A delta carries no checksum, so each cut has to be noticed from its numbers, its literals or
    // the size reached.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(patch::applyFileDelta(Bytes(good.begin(), good.begin() + n), original, 1u << 20).ok()) << n;
}

}  // namespace
