/*
 * Reads the little-endian size field, then runs the stream through the decoder's two counting
 * calls, one per stop rule, and compares the counts with that size. The checks run in order and
 * the first that fails settles the verdict, so fields filled by later steps keep their defaults.
 */
#include "packedfilecheck.h"

#include "bytes.h"
#include "lzssdecoder.h"
#include "lzssformat.h"

namespace lzss {

namespace {

constexpr std::size_t kSizeFieldSize = 4;

}  // namespace

std::uint64_t mostProducedBy(std::uint64_t size) {
    constexpr std::uint64_t kGroupBytes = 1 + 2 * format::kItemsPerGroup;
    const std::uint64_t rest = size % kGroupBytes;
    // For 21 bytes: one whole group gives 144, and the 4 left over give 18 for a pair and 1 for
    // the odd byte, 163 in all.
    std::uint64_t most = size / kGroupBytes * format::kItemsPerGroup * format::kMaxLength;
    if (rest > 0) most += (rest - 1) / 2 * format::kMaxLength + (rest - 1) % 2;
    return most;
}

PackedFileCheck checkPackedFile(std::span<const std::uint8_t> file) {
    PackedFileCheck check;
    if (file.size() < kSizeFieldSize) return check;
    check.originalSize = kit::le32(file.data());
    const std::span<const std::uint8_t> stream = file.subspan(kSizeFieldSize);
    check.compressedSize = stream.size();
    if (stream.size() > UINT32_MAX) {
        check.verdict = PackedFileCheck::Verdict::TooLarge;
        return check;
    }
    LzssDecoder decoder;
    check.produced = decoder.countToEnd(stream, check.originalSize).produced;
    // Tested before the piece count, since such a size would otherwise come out as EndsEarly.
    if (check.originalSize > mostProducedBy(stream.size())) {
        check.verdict = PackedFileCheck::Verdict::NotPacked;
        check.mostProduced = mostProducedBy(stream.size());
        return check;
    }
    // Where the stream ends: at the item that produces the last byte, as
    // lzmusic reads it.
    const LzssDecoder::Result piece = decoder.countPiece(stream, check.originalSize);
    if (piece.produced < check.originalSize) {
        check.verdict = PackedFileCheck::Verdict::EndsEarly;
        return check;
    }
    check.verdict = PackedFileCheck::Verdict::Whole;
    check.streamSize = piece.consumed;
    check.following = stream.size() - piece.consumed;
    // An empty original keeps ratio 0 instead of dividing by zero.
    if (check.originalSize != 0)
        check.ratio = static_cast<double>(check.streamSize) / static_cast<double>(check.originalSize);
    return check;
}

}  // namespace lzss
