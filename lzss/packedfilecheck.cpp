/*
 * Reports how a packed file would decode by running the decoder over its stream and comparing the
 * count produced with the size field; early returns leave the later fields at their defaults.
 */
#include "packedfilecheck.h"

#include "bytes.h"
#include "lzssdecoder.h"

namespace lzss {

namespace {

constexpr std::size_t kSizeFieldSize = 4;

}  // namespace

PackedFileCheck checkPackedFile(std::span<const std::uint8_t> file) {
    PackedFileCheck check;
    // The default verdict, NoSizeField, stands here; subspan below needs these 4 bytes. A file of
    // exactly 4 goes on with an empty stream.
    if (file.size() < kSizeFieldSize) return check;
    check.originalSize = kit::le32(file.data());
    const std::span<const std::uint8_t> stream = file.subspan(kSizeFieldSize);
    check.compressedSize = stream.size();
    if (check.originalSize != 0)
        check.ratio = static_cast<double>(check.compressedSize) / static_cast<double>(check.originalSize);
    // Checked after the sizes and ratio are set, so a TooLarge report still carries them, with
    // produced left at 0.
    if (stream.size() > UINT32_MAX) {
        check.verdict = PackedFileCheck::Verdict::TooLarge;
        return check;
    }
    LzssDecoder decoder;
    const LzssDecoder::Result result = decoder.countToEnd(stream, check.originalSize);
    check.produced = result.produced;
    // Stopped at a group start with bytes left: only the size stopped it.
    if (result.consumed < stream.size()) check.unreadTail = stream.size() - result.consumed;
    // Unread bytes don't change the verdict: originalSize 10 with 10 produced is Exact whatever
    // the tail, 12 produced Overshoots.
    if (result.produced < check.originalSize)
        check.verdict = PackedFileCheck::Verdict::EndsEarly;
    else if (result.produced > check.originalSize)
        check.verdict = PackedFileCheck::Verdict::Overshoots;
    else
        check.verdict = PackedFileCheck::Verdict::Exact;
    return check;
}

}  // namespace lzss
