// BPS written again from the format's public description, one plain step
// at a time and sharing nothing with the product, to hold ardane's patches
// against: an applier, a TargetRead-only encoder, and an assembler of
// hand-written actions.
//
// The format: "BPS1", the source size, the target size and the metadata
// size as numbers, the metadata, then actions until 12 bytes are left, and
// three CRC32s (source, target, the patch up to them), little-endian. A
// number is read as: data = 0, shift = 1; repeat { x = next byte; data +=
// (x & 0x7f) * shift; if x & 0x80 stop; shift <<= 7; data += shift }. An
// action is a number: its low two bits the kind, the rest the length less
// one. SourceRead copies source[outputOffset...]; TargetRead takes bytes
// from the patch; SourceCopy and TargetCopy read a number whose low bit is
// the sign and the rest the distance that their cursor moves, then copy
// from the source (or the target written so far), the cursor moving on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "testcrc32.h"

namespace patchtest {

using Bytes = std::vector<std::uint8_t>;

// The target, or nothing when the patch is not one this source takes
// (any CRC, size or bound wrong; a target of more than `maxTarget` bytes).
// Without `checkTargetCrc` the target's CRC32 is not held against the
// patch's.
inline std::optional<Bytes> referenceApply(const Bytes& patch, const Bytes& source,
                                           std::uint64_t maxTarget = std::uint64_t{1} << 30,
                                           bool checkTargetCrc = true) {
    if (patch.size() < 4 + 3 + 12) return std::nullopt;
    if (patch[0] != 'B' || patch[1] != 'P' || patch[2] != 'S' || patch[3] != '1') return std::nullopt;
    const std::size_t actionsEnd = patch.size() - 12;
    std::size_t at = 4;
    bool bad = false;
    auto readNumber = [&]() -> std::uint64_t {
        std::uint64_t data = 0, shift = 1;
        while (true) {
            if (at >= actionsEnd || shift > (std::uint64_t{1} << 56)) {
                bad = true;
                return 0;
            }
            const std::uint8_t x = patch[at++];
            data += (x & 0x7f) * shift;
            if (x & 0x80) break;
            shift <<= 7;
            data += shift;
        }
        return data;
    };
    auto le32At = [&](std::size_t p) {
        return std::uint32_t(patch[p]) | std::uint32_t(patch[p + 1]) << 8 | std::uint32_t(patch[p + 2]) << 16 |
               std::uint32_t(patch[p + 3]) << 24;
    };
    const std::uint64_t sourceSize = readNumber();
    const std::uint64_t targetSize = readNumber();
    const std::uint64_t metadataSize = readNumber();
    if (bad || sourceSize != source.size() || targetSize > maxTarget) return std::nullopt;
    if (metadataSize > actionsEnd - at) return std::nullopt;
    at += metadataSize;
    if (crc32(std::span(patch).first(patch.size() - 4)) != le32At(patch.size() - 4)) return std::nullopt;
    if (crc32(source) != le32At(patch.size() - 12)) return std::nullopt;
    Bytes target;
    std::uint64_t sourceRelative = 0, targetRelative = 0;
    while (at < actionsEnd) {
        const std::uint64_t data = readNumber();
        if (bad) return std::nullopt;
        const unsigned command = data & 3;
        const std::uint64_t length = (data >> 2) + 1;
        for (std::uint64_t k = 0; k < length; ++k) {
            if (target.size() >= targetSize) return std::nullopt;
            if (command == 0) {
                if (target.size() >= source.size()) return std::nullopt;
                target.push_back(source[target.size()]);
            } else if (command == 1) {
                if (at >= actionsEnd) return std::nullopt;
                target.push_back(patch[at++]);
            } else {
                if (k == 0) {
                    const std::uint64_t offset = readNumber();
                    if (bad) return std::nullopt;
                    std::uint64_t& cursor = command == 2 ? sourceRelative : targetRelative;
                    if (offset & 1)
                        cursor -= offset >> 1;
                    else
                        cursor += offset >> 1;
                }
                if (command == 2) {
                    if (sourceRelative >= source.size()) return std::nullopt;
                    target.push_back(source[sourceRelative++]);
                } else {
                    if (targetRelative >= target.size()) return std::nullopt;
                    target.push_back(target[targetRelative++]);
                }
            }
        }
    }
    if (target.size() != targetSize) return std::nullopt;
    if (checkTargetCrc && crc32(target) != le32At(patch.size() - 8)) return std::nullopt;
    return target;
}

inline void referenceNumber(Bytes& out, std::uint64_t data) {
    while (true) {
        const std::uint8_t x = data & 0x7f;
        data >>= 7;
        if (data == 0) {
            out.push_back(0x80 | x);
            break;
        }
        out.push_back(x);
        data--;
    }
}

// One hand-written action: its kind (0 to 3), its length, and for the
// copies the signed move of their cursor; a TargetRead takes `bytes`.
struct ReferenceAction {
    unsigned kind;
    std::uint64_t length;
    std::int64_t move = 0;
    Bytes bytes = {};
};

// A patch of `actions` for `source` and `target`, which the caller says the
// actions make; metadata as given. The three CRC32s are the true ones.
inline Bytes referenceAssemble(const Bytes& source, const Bytes& target, const std::vector<ReferenceAction>& actions,
                               const Bytes& metadata = {}) {
    Bytes out = {'B', 'P', 'S', '1'};
    referenceNumber(out, source.size());
    referenceNumber(out, target.size());
    referenceNumber(out, metadata.size());
    out.insert(out.end(), metadata.begin(), metadata.end());
    for (const ReferenceAction& a : actions) {
        referenceNumber(out, (a.length - 1) << 2 | a.kind);
        if (a.kind == 1) out.insert(out.end(), a.bytes.begin(), a.bytes.end());
        if (a.kind >= 2) {
            const std::uint64_t magnitude = a.move < 0 ? std::uint64_t(-a.move) : std::uint64_t(a.move);
            referenceNumber(out, magnitude << 1 | (a.move < 0 ? 1 : 0));
        }
    }
    auto put32 = [&](std::uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(std::uint8_t(v >> (8 * k)));
    };
    put32(crc32(source));
    put32(crc32(target));
    put32(crc32(out));
    return out;
}

// The simplest conforming encoder: the whole target as one TargetRead (none
// for an empty target).
inline Bytes referenceTargetReadOnly(const Bytes& source, const Bytes& target) {
    std::vector<ReferenceAction> actions;
    if (!target.empty()) actions.push_back({1, target.size(), 0, target});
    return referenceAssemble(source, target, actions);
}

}  // namespace patchtest
