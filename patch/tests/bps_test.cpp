// BPS: ardane's patches applied by the product and by a reference applier
// written from the public format; patches from a reference encoder and
// hand-assembled actions applied by the product; what a patch must never
// hold; hostile patches.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bps.h"
#include "editcases.h"
#include "referencebps.h"
#include "testcrc32.h"

namespace {

using patchtest::Bytes;
using patchtest::ReferenceAction;

// Adapts the tests' own crc32 to the callback type the BPS functions take; the same crc32 computes
// the footers and error texts expected below.
const patch::Crc32 kCrc = [](std::span<const std::uint8_t> b) { return patchtest::crc32(b); };
// 4 << 20 is 4194304 bytes, the number that the claims_a_terabyte case expects in its message; a
// larger declared target is refused.
constexpr std::uint64_t kLimit = 4u << 20;

// A failed encode is recorded by EXPECT and gives empty bytes, so the calling test runs on and can
// fail a second time on the empty patch.
Bytes encode(const Bytes& source, const Bytes& target, const Bytes& metadata = {}) {
    auto r = patch::encodeBps(source, target, kCrc, metadata);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.ok() ? *r.value : Bytes{};
}

// The patch with its three CRC32s made true again after a change.
Bytes refooted(Bytes p, const Bytes& source, const Bytes& target) {
    // The footer is three CRC32s of four bytes: source, target, patch. The caller must pass at
    // least 12 bytes, or the unsigned subtraction wraps; hand-built patches are therefore first
    // lengthened by 12 bytes to be dropped here.
    p.resize(p.size() - 12);
    // Appends a CRC32 low byte first, the byte order of the BPS footer.
    auto put = [&](std::uint32_t v) {
        for (int k = 0; k < 4; ++k) p.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    put(patchtest::crc32(source));
    put(patchtest::crc32(target));
    // This has to come last: the patch's CRC32 covers everything before it, the two CRC32s just
    // appended included.
    put(patchtest::crc32(p));
    return p;
}

// Applying with a second, separate applier catches an encoder and applier that agree with each
// other but not with the format.
TEST(Bps, RoundTripsThroughProductAndReference) {
    for (const auto& c : patchtest::editCases()) {
        SCOPED_TRACE(c.name);
        const Bytes p = encode(c.original, c.edited);
        const auto applied = patch::applyBps(p, c.original, kLimit, kCrc);
        ASSERT_TRUE(applied.ok()) << applied.error;
        EXPECT_EQ(*applied.value, c.edited);
        const auto reference = patchtest::referenceApply(p, c.original);
        ASSERT_TRUE(reference.has_value()) << "the reference applier refuses ardane's patch";
        EXPECT_EQ(*reference, c.edited);
        EXPECT_EQ(p, encode(c.original, c.edited)) << "the same inputs must give the same patch";
    }
}

TEST(Bps, LaysOutThePatchAsTheFormatSays) {
    // "abcdefgh" grown by "XY": one SourceRead of 8 ((8 - 1) << 2 | 0 = 28)
    // and one TargetRead of 2 ((2 - 1) << 2 | 1 = 5), each a one-byte number.
    const Bytes source = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    Bytes target = source;
    target.push_back('X');
    target.push_back('Y');
    // A set high bit marks the last byte of a number, so 0x88, 0x8a and 0x80 are source size 8,
    // target size 10 and metadata length 0; 0x9c and 0x85 are the actions 28 and 5.
    Bytes expected = {'B', 'P', 'S', '1', 0x88, 0x8a, 0x80, 0x9c, 0x85, 'X', 'Y'};
    for (const std::uint32_t crc : {patchtest::crc32(source), patchtest::crc32(target)})
        for (int k = 0; k < 4; ++k) expected.push_back(static_cast<std::uint8_t>(crc >> (8 * k)));
    // Taken only after both file CRC32s are in place, since it covers them too.
    const std::uint32_t patchCrc = patchtest::crc32(expected);
    for (int k = 0; k < 4; ++k) expected.push_back(static_cast<std::uint8_t>(patchCrc >> (8 * k)));
    EXPECT_EQ(encode(source, target), expected);
}

TEST(Bps, SmallEditsMakeSmallPatches) {
    // Against 20,000 bytes, what was changed and a few dozen bytes.
    for (const auto& c : patchtest::editCases()) {
        if (c.original.empty() || c.edited.empty()) continue;
        SCOPED_TRACE(c.name);
        // Sizes are unsigned, so an edit that shortens the file is given 0 here; plain subtraction
        // would wrap to a huge bound and the check would pass whatever the patch's size.
        const std::size_t added = c.edited.size() > c.original.size() ? c.edited.size() - c.original.size() : 0;
        // The 400 bytes of slack have to hold header, actions, footer and any bytes replaced
        // without growth, which `added` does not count.
        EXPECT_LE(encode(c.original, c.edited).size(), added + 400);
    }
}

TEST(Bps, MetadataIsCarried) {
    const Bytes source = patchtest::imageLike(3000, 3);
    const Bytes target = patchtest::applyEdits(source, {{10, 5, {1, 2, 3}}});
    const Bytes metadata = {'<', 'x', '>'};
    const Bytes p = encode(source, target, metadata);
    const auto header = patch::readBps(p);
    ASSERT_TRUE(header.ok()) << header.error;
    // Copied into a Bytes so that the contents are compared, whatever type the header holds the
    // metadata in.
    EXPECT_EQ(Bytes(header.value->metadata.begin(), header.value->metadata.end()), metadata);
    EXPECT_EQ(header.value->sourceSize, source.size());
    EXPECT_EQ(header.value->targetSize, target.size());
    EXPECT_EQ(header.value->sourceCrc32, patchtest::crc32(source));
    EXPECT_EQ(header.value->targetCrc32, patchtest::crc32(target));
    EXPECT_EQ(patchtest::referenceApply(p, source), target);
}

// The actions are written by hand, so applyBps meets sequences that encodeBps may never choose,
// such as a source position moving backwards.
TEST(Bps, AppliesPatchesFromOtherEncoders) {
    const Bytes source = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    // An action is its kind (0 SourceRead, 1 TargetRead, 2 SourceCopy, 3 TargetCopy), its length,
    // a relative offset for the two copies, and the literal bytes of a TargetRead.
    struct Case {
        const char* name;
        Bytes target;
        std::vector<ReferenceAction> actions;
    };
    // Copy offsets are relative to where the last copy of that kind ended. In
    // source_copy_back_and_forth, +7 reads h, i, j and leaves the position at 10, -10 returns to 0
    // for a, b, and +2 from 2 reads e, f at 4. In target_copy_run, five bytes are copied from
    // position 0 when one is written, so the copy has to go byte by byte and read what it has just
    // written.
    const std::vector<Case> cases = {
        {"source_read", {'a', 'b', 'c', 'X'}, {{0, 3}, {1, 1, 0, {'X'}}}},
        {"source_copy_back_and_forth", {'h', 'i', 'j', 'a', 'b', 'e', 'f'}, {{2, 3, 7}, {2, 2, -10}, {2, 2, 2}}},
        {"target_copy_run", {'Z', 'Z', 'Z', 'Z', 'Z', 'Z'}, {{1, 1, 0, {'Z'}}, {3, 5, 0}}},
        {"target_copy_back",
         {'q', 'r', 's', 'c', 'd', 'r', 's', 'q'},
         {{1, 3, 0, {'q', 'r', 's'}}, {2, 2, 2}, {3, 2, 1}, {3, 1, -3}}},
        {"all_four",
         {'a', 'b', '1', '2', 'i', 'j', '1', '2', 'b'},
         {{0, 2}, {1, 2, 0, {'1', '2'}}, {2, 2, 8}, {3, 2, 2}, {2, 1, -9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes p = patchtest::referenceAssemble(source, c.target, c.actions, {'m'});
        // The reference applier judges the case first, so a slip in the hand-written actions is
        // not taken for a fault of applyBps.
        ASSERT_EQ(patchtest::referenceApply(p, source), c.target) << "the case itself is wrong";
        const auto applied = patch::applyBps(p, source, kLimit, kCrc);
        ASSERT_TRUE(applied.ok()) << applied.error;
        EXPECT_EQ(*applied.value, c.target);
    }
    for (const auto& c : patchtest::editCases()) {
        SCOPED_TRACE(c.name);
        const auto applied =
            patch::applyBps(patchtest::referenceTargetReadOnly(c.original, c.edited), c.original, kLimit, kCrc);
        ASSERT_TRUE(applied.ok()) << applied.error;
        EXPECT_EQ(*applied.value, c.edited);
    }
}

// Every 16-byte run of `original`, against every 16-byte run of `p`.
void expectNoRunOf16(const Bytes& original, const Bytes& p) {
    // A set of all runs makes each position of the patch one lookup. For 65536 bytes it holds up
    // to 65521 strings, overlapping ones included.
    std::set<std::string> runs;
    // Written as k + 16 <= size because size - 16 would wrap for inputs shorter than 16 bytes;
    // those simply give no runs.
    for (std::size_t k = 0; k + 16 <= original.size(); ++k)
        runs.emplace(reinterpret_cast<const char*>(original.data() + k), 16);
    for (std::size_t k = 0; k + 16 <= p.size(); ++k)
        ASSERT_FALSE(runs.count(std::string(reinterpret_cast<const char*>(p.data() + k), 16)))
            << "the patch holds 16 bytes of the original at patch offset " << k;
}

TEST(Bps, HoldsNoBytesOfTheOriginalThatTheEditKeeps) {
    // Random bytes, in which no 16-byte run comes twice by chance; the
    // edits put in bytes of their own.
    const Bytes original = patchtest::randomBytes(65536, 11);
    // Another seed than the original's, so the inserted bytes, which the patch must carry
    // literally, do not match runs of the original.
    const Bytes fresh = patchtest::randomBytes(2000, 12);
    // An edit is a position, the count of bytes removed there and the bytes put in their place;
    // {0, 20000, {}} only removes.
    const std::vector<Bytes> edited = {
        patchtest::applyEdits(original, {{100, 0, Bytes(fresh.begin(), fresh.begin() + 300)},
                                         {30000, 500, Bytes(fresh.begin() + 300, fresh.begin() + 310)},
                                         {50000, 3, Bytes(fresh.begin() + 400, fresh.begin() + 403)}}),
        patchtest::applyEdits(original, {{0, 20000, {}}, {40000, 0, Bytes(fresh.begin(), fresh.end())}}),
        // Kept stretches moved around, and bytes changed 9 apart.
        [&] {
            // The two parts swap places, so the kept bytes no longer lie at their old offsets and
            // SourceRead, which reads the source at the target's own position, cannot give them.
            Bytes e(original.begin() + 40000, original.end());
            e.insert(e.end(), original.begin(), original.begin() + 40000);
            // Changes 9 apart leave 8 kept bytes between them. Any 16 bytes of the edited file
            // within this stretch then include a changed one, so the encoder may send the stretch
            // literally and still hold no 16-byte run.
            for (std::size_t k = 1000; k < 2000; k += 9) e[k] ^= 0x5A;
            return e;
        }(),
    };
    for (std::size_t k = 0; k < edited.size(); ++k) {
        SCOPED_TRACE("edit " + std::to_string(k));
        expectNoRunOf16(original, encode(original, edited[k]));
    }
}

TEST(Bps, RefusesHostilePatches) {
    const Bytes source = patchtest::imageLike(4000, 5);
    const Bytes target = patchtest::applyEdits(source, {{1000, 10, {9, 9, 9}}, {3000, 0, {1, 2}}});
    const Bytes good = encode(source, target);
    // Assembles a patch for the usual source from a target and actions that need not agree.
    const auto hand = [&](const Bytes& t, std::vector<ReferenceAction> actions) {
        return patchtest::referenceAssemble(source, t, actions);
    };
    const Bytes eight(8, 'x');
    // A header with no actions: the true source size, a target size of 2^40 = 1099511627776 and no
    // metadata.
    Bytes hugeTarget = {'B', 'P', 'S', '1'};
    patchtest::referenceNumber(hugeTarget, source.size());
    patchtest::referenceNumber(hugeTarget, std::uint64_t{1} << 40);
    patchtest::referenceNumber(hugeTarget, 0);
    // Room for the footer that refooted strips and writes anew; with true CRC32s the patch cannot
    // be refused for its checksum instead of its size.
    hugeTarget.resize(hugeTarget.size() + 12);
    hugeTarget = refooted(hugeTarget, source, target);
    // Nine bytes without the high bit run the source size on into a tenth, at seven bits a byte;
    // the two last 0x80 are a target size and a metadata length of 0.
    Bytes longNumber = {'B', 'P', 'S', '1', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80};
    longNumber.resize(longNumber.size() + 12);
    longNumber = refooted(longNumber, source, target);
    Bytes badPatchCrc = good;
    // The CRC32 is stored low byte first, so the last byte is its top one: flipping its lowest bit
    // changes the value by 0x01000000, as the expected message has it.
    badPatchCrc.back() ^= 1;
    // The target's CRC32 changed, the patch's made true for it.
    Bytes p = good;
    // Eight bytes from the end the target's CRC32 begins. The patch's own is cut off and computed
    // again below, so that only the check of the finished target can refuse.
    p[good.size() - 8] ^= 1;
    p.resize(p.size() - 4);
    const std::uint32_t pCrc = patchtest::crc32(p);
    for (int k = 0; k < 4; ++k) p.push_back(static_cast<std::uint8_t>(pCrc >> (8 * k)));
    struct Case {
        const char* name;
        Bytes patch;
        Bytes source;
        std::string error;
    };
    // Zeros of the same length as the source, so the size check passes and the CRC32 check is
    // reached.
    const std::uint32_t wrongCrc = patchtest::crc32(Bytes(source.size(), 0));
    // The bounds are tried at their edges: SourceCopy of 8 from 3995 would end at 4003 in a
    // 4000-byte source, and target_copy_ahead starts at 2 when just bytes 0 and 1 are written. The
    // shorter source also has another CRC32, yet the size is what must be named.
    const std::vector<Case> cases = {
        {"empty", {}, source, "patch truncated"},
        {"magic_only", {'B', 'P', 'S', '1'}, source, "patch truncated"},
        {"another_version",
         [&] {
             Bytes b = good;
             // The footer is left untrue on purpose: the message expected shows that the magic is
             // looked at before the patch's CRC32.
             b[3] = '2';
             return b;
         }(),
         source, "not a BPS patch (no \"BPS1\" at its start)"},
        {"bad_patch_crc", badPatchCrc, source,
         "patch CRC32 expected " +
             patch::crcText(patchtest::crc32(std::span(good).first(good.size() - 4)) ^ 0x01000000u) + ", found " +
             patch::crcText(patchtest::crc32(std::span(good).first(good.size() - 4)))},
        {"other_source", good, Bytes(source.size(), 0),
         "source CRC32 expected " + patch::crcText(patchtest::crc32(source)) + ", found " + patch::crcText(wrongCrc)},
        {"shorter_source", good, Bytes(source.begin(), source.end() - 1), "source size expected 4000, found 3999"},
        {"target_crc", p, source, ""},
        {"claims_a_terabyte", hugeTarget, source, "target size 1099511627776 exceeds the limit of 4194304 bytes"},
        {"number_too_long", longNumber, source, "a size in the patch is too large"},
        {"writes_past_target", hand(eight, {{1, 8, 0, eight}, {0, 1}}), source,
         "target would exceed its declared size"},
        {"stops_short", hand(eight, {{1, 4, 0, Bytes(4, 'x')}}), source, "target falls short of its declared size"},
        {"source_read_past_end",
         [&] {
             // One byte longer than the source, so the declared target has room for the read and
             // the source's end is what stops it.
             Bytes t(source.size() + 1, 0);
             return patchtest::referenceAssemble(source, t, {{0, source.size() + 1}});
         }(),
         source, "SourceRead past the end of the source"},
        {"source_copy_before_start", hand(eight, {{2, 8, -1}}), source, "SourceCopy outside the source"},
        {"source_copy_past_end", hand(eight, {{2, 8, 3995}}), source, "SourceCopy outside the source"},
        {"target_copy_unwritten", hand(eight, {{3, 8, 0}}), source, "TargetCopy outside the bytes written so far"},
        {"target_copy_ahead", hand(eight, {{1, 2, 0, {'x', 'x'}}, {3, 6, 2}}), source,
         "TargetCopy outside the bytes written so far"},
        {"literal_past_actions",
         [&] {
             Bytes b = hand(eight, {{1, 8, 0, eight}});
             // The 12-byte footer ends the patch, so end() - 13 is the last literal byte. Without
             // it the TargetRead of 8 finds 7 bytes before the footer.
             b.erase(b.end() - 13);  // one literal byte less
             return refooted(b, source, eight);
         }(),
         source, "patch truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto applied = patch::applyBps(c.patch, c.source, kLimit, kCrc);
        ASSERT_FALSE(applied.ok());
        // Only target_crc leaves its error empty; its message is checked after the loop.
        if (!c.error.empty()) {
            EXPECT_EQ(applied.error, c.error);
        }
        EXPECT_FALSE(patchtest::referenceApply(c.patch, c.source).has_value()) << "the case is not hostile";
    }
    const auto targetCrc = patch::applyBps(p, source, kLimit, kCrc);
    // rfind with position 0 can match only at the start, which makes it a prefix test; the found
    // CRC32 that follows is left open.
    EXPECT_EQ(targetCrc.error.rfind("target CRC32 expected ", 0), 0u) << targetCrc.error;
}

TEST(Bps, RefusesEveryTruncation) {
    const Bytes source = patchtest::imageLike(3000, 8);
    const Bytes target =
        patchtest::applyEdits(source, {{100, 10, {7, 7, 7}}, {2000, 0, patchtest::randomBytes(50, 1)}});
    const Bytes good = encode(source, target);
    // Stops before good.size(), since the whole patch is valid and must not be among the cuts.
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE("cut to " + std::to_string(n));
        const Bytes cut(good.begin(), good.begin() + n);
        EXPECT_FALSE(patch::applyBps(cut, source, kLimit, kCrc).ok());
        // And with its footer made true: the actions themselves cut short.
        if (n >= 4 && n < good.size() - 12) {
            // From 4 on, the magic is whole. At good.size() - 12 nothing but the footer would be
            // missing, and refooted would rebuild the valid patch, so the range ends before it.
            Bytes footed = cut;
            footed.resize(n + 12);
            EXPECT_FALSE(patch::applyBps(refooted(footed, source, target), source, kLimit, kCrc).ok());
        }
    }
}

}  // namespace
