/*
 * Finds where a track ends and counts the sectors that lie whole within its bytes.
 */
#include "d88track.h"

#include "bytes.h"

namespace d88 {

std::uint32_t trackEnd(const std::array<std::uint32_t, kTrackCount>& trackOffsets, std::uint32_t diskSize,
                       std::uint32_t start) {
    // The offsets need not be in order, so all are compared: with 688 and 5000 and diskSize 9000,
    // start 688 ends at 5000 and start 5000 at 9000.
    std::uint32_t end = diskSize;
    for (std::uint32_t offset : trackOffsets) {
        if (offset > start && offset < diskSize && offset < end) end = offset;
    }
    return end;
}

std::uint32_t countWholeSectors(std::span<const std::uint8_t> track) {
    const std::uint8_t* const bytes = track.data();
    const auto length = static_cast<std::uint32_t>(track.size());
    std::uint32_t count = 0;
    if (length >= kSectorHeaderSize && kit::le16(bytes + kSectorCountOffset) != 0) {
        std::uint32_t at = 0;
        std::uint32_t remaining = length;
        std::uint32_t limit = 0;
        do {
            if (remaining < kSectorHeaderSize) break;
            const std::uint8_t* h = bytes + at;
            const std::uint32_t step = kSectorHeaderSize + kit::le16(h + kDataSizeOffset);
            if (remaining < step) break;
            // Each header renews the limit, so a later header with count 0 is still counted and
            // then ends the loop.
            limit = kit::le16(h + kSectorCountOffset);
            ++count;
            remaining -= step;
            at += step;
        } while (count < limit);
    }
    return count;
}

}  // namespace d88
