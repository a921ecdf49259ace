/*
 * Builds, parses and applies BPS patches held in memory. Applying a patch parses it, checks the
 * patch's CRC32 and then the source's size and CRC32, and only then runs the actions and checks
 * the result's CRC32. Failures travel back as text in the Result, so a caller gets either a
 * complete, matching target or a reason.
 */
#include "bps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "actions.h"

namespace patch {

namespace {

// Three CRC32 values of four bytes each: source, target, patch.
constexpr std::size_t kFooterSize = 12;
// The magic, three one-byte numbers and the footer.
constexpr std::size_t kLeastPatch = 4 + 3 + kFooterSize;

std::string sizeText(std::uint64_t n) { return std::to_string(n); }

}  // namespace

std::string crcText(std::uint32_t crc) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", crc);
    return text;
}

Result<Bytes> encodeBps(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target, const Crc32& crc32,
                        std::span<const std::uint8_t> metadata) {
    // This is the size check that encodeActions leaves to its caller.
    if (source.size() > kMaxEncodedSize || target.size() > kMaxEncodedSize)
        return Result<Bytes>::failure("a file of more than 4 GiB cannot be encoded");
    Bytes out(std::begin(kBpsMagic), std::end(kBpsMagic));
    putNumber(out, source.size());
    putNumber(out, target.size());
    putNumber(out, metadata.size());
    out.insert(out.end(), metadata.begin(), metadata.end());
    encodeActions(source, target, out);
    putLe(out, crc32(source), 4);
    putLe(out, crc32(target), 4);
    // Must come last: it covers everything before it, including the two CRC32 values just
    // appended.
    putLe(out, crc32(out), 4);
    return Result<Bytes>::success(std::move(out));
}

// Only parses: no CRC32 is compared here. The metadata and actions are views into `patch`, whose
// bytes must outlive the header.
Result<BpsHeader> readBps(std::span<const std::uint8_t> patch) {
    using R = Result<BpsHeader>;
    // Tested before the length, so a short file of another kind is not reported as truncated;
    // under four bytes it is.
    if (patch.size() >= 4 && std::memcmp(patch.data(), kBpsMagic, 4) != 0)
        return R::failure("not a BPS patch (no \"BPS1\" at its start)");
    if (patch.size() < kLeastPatch) return R::failure("patch truncated");
    BpsHeader header;
    const std::size_t footer = patch.size() - kFooterSize;
    // The reader stops at the footer, so a damaged number cannot run on into the CRC32 values. A
    // patch of the least size, 19 bytes, leaves 3 bytes here, one per number.
    ByteReader in(patch.subspan(4, footer - 4));
    bool tooLarge = false;
    std::uint64_t metadataSize = 0;
    if (!in.number(header.sourceSize, tooLarge) || !in.number(header.targetSize, tooLarge) ||
        !in.number(metadataSize, tooLarge))
        return R::failure(tooLarge ? "a size in the patch is too large" : "patch truncated");
    // Once this holds, both takes below stay within the reader, so their results need no check.
    if (metadataSize > in.remaining()) return R::failure("patch truncated");
    in.take(static_cast<std::size_t>(metadataSize), header.metadata);
    in.take(in.remaining(), header.actions);
    ByteReader tail(patch.subspan(footer));
    std::uint64_t crc = 0;
    tail.le(crc, 4);
    header.sourceCrc32 = static_cast<std::uint32_t>(crc);
    tail.le(crc, 4);
    header.targetCrc32 = static_cast<std::uint32_t>(crc);
    tail.le(crc, 4);
    header.patchCrc32 = static_cast<std::uint32_t>(crc);
    return R::success(header);
}

Result<Bytes> applyBps(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                       std::uint64_t maxTargetSize, const Crc32& crc32) {
    using R = Result<Bytes>;
    const Result<BpsHeader> read = readBps(patch);
    if (!read.ok()) return R::failure(read.error);
    const BpsHeader& h = *read.value;
    // The last four bytes hold this CRC32 itself and are left out. readBps has already refused
    // patches too short for the subtraction.
    const std::uint32_t patchCrc = crc32(patch.first(patch.size() - 4));
    if (patchCrc != h.patchCrc32)
        return R::failure("patch CRC32 expected " + crcText(h.patchCrc32) + ", found " + crcText(patchCrc));
    if (source.size() != h.sourceSize)
        return R::failure("source size expected " + sizeText(h.sourceSize) + ", found " + sizeText(source.size()));
    const std::uint32_t sourceCrc = crc32(source);
    if (sourceCrc != h.sourceCrc32)
        return R::failure("source CRC32 expected " + crcText(h.sourceCrc32) + ", found " + crcText(sourceCrc));
    return applyBpsActions(h, source, maxTargetSize, crc32);
}

// Compares neither the patch's CRC32 nor the source's size and CRC32; applyBps does so before
// calling.
Result<Bytes> applyBpsActions(const BpsHeader& h, std::span<const std::uint8_t> source, std::uint64_t maxTargetSize,
                              const Crc32& crc32) {
    using R = Result<Bytes>;
    // The declared size comes from the patch, so it is held to the limit before that much memory
    // is allocated.
    if (h.targetSize > maxTargetSize)
        return R::failure("target size " + sizeText(h.targetSize) + " exceeds the limit of " + sizeText(maxTargetSize) +
                          " bytes");
    Bytes target(static_cast<std::size_t>(h.targetSize));
    const std::string failure = applyActions(h.actions, source, target);
    if (!failure.empty()) return R::failure(failure);
    // Actions can fill the target exactly and still produce wrong bytes; only this comparison
    // shows that.
    const std::uint32_t targetCrc = crc32(target);
    if (targetCrc != h.targetCrc32)
        return R::failure("target CRC32 expected " + crcText(h.targetCrc32) + ", found " + crcText(targetCrc));
    return R::success(std::move(target));
}

}  // namespace patch
