// BPS patches, the beat format of the common patchers, over one whole file:
//   "BPS1"
//   number  sourceSize
//   number  targetSize
//   number  metadataSize, then as many bytes of metadata
//   ...     actions (actions.h), up to the last 12 bytes
//   4       source CRC32 (u32 little-endian)
//   4       target CRC32
//   4       patch CRC32, of every byte before it
// Numbers are BPS's variable-length numbers (bytestream.h).
//
// The core computes no hash: the caller passes its CRC32 (the IEEE
// polynomial, reflected, as zlib's crc32 gives it).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "bytestream.h"
#include "result.h"

namespace patch {

using Crc32 = std::function<std::uint32_t(std::span<const std::uint8_t>)>;

inline constexpr std::uint8_t kBpsMagic[4] = {'B', 'P', 'S', '1'};

// A patch that turns `source` into `target`; fails only for an input of
// more than kMaxEncodedSize bytes. Deterministic: the same inputs give the
// same bytes.
Result<Bytes> encodeBps(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target, const Crc32& crc32,
                        std::span<const std::uint8_t> metadata = {});

// What a BPS patch says of itself, read without applying it: its spans lie
// in the patch passed in.
struct BpsHeader {
    std::uint64_t sourceSize = 0;
    std::uint64_t targetSize = 0;
    std::span<const std::uint8_t> metadata;
    std::span<const std::uint8_t> actions;
    std::uint32_t sourceCrc32 = 0;
    std::uint32_t targetCrc32 = 0;
    std::uint32_t patchCrc32 = 0;
};
Result<BpsHeader> readBps(std::span<const std::uint8_t> patch);

// The target that `patch` makes from `source`, after the patch's CRC32,
// the source's size and CRC32 and the declared target size (at most
// `maxTargetSize`) are checked; the target's CRC32 is checked last.
// Memory: the target, allocated once at its declared size.
Result<Bytes> applyBps(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                       std::uint64_t maxTargetSize, const Crc32& crc32);
// applyBps's last steps, for a caller that has read `header` and checked
// the patch's CRC32 and the source's size and CRC32 itself: the declared
// target size held to `maxTargetSize`, the actions run, the target's
// CRC32 checked.
Result<Bytes> applyBpsActions(const BpsHeader& header, std::span<const std::uint8_t> source,
                              std::uint64_t maxTargetSize, const Crc32& crc32);

// "0x" and eight lower-case hex digits, as the errors print CRC32s.
std::string crcText(std::uint32_t crc);

}  // namespace patch
