/*
 * Appends literals and pairs to one growing buffer; both methods share the open group's flag byte
 * index and item count, and start a new group once eight items are in.
 */
#include "lzssfixtures.h"

#include <stdexcept>

namespace fixtures {

namespace {

constexpr std::size_t kWindowSize = 4096;

}  // namespace

void LzssStreamWriter::literal(std::uint8_t byte) {
    if (itemsInGroup == 8) {
        // Kept as an index because out may reallocate as it grows.
        flagAt = out.size();
        out.push_back(0);
        itemsInGroup = 0;
    }
    out[flagAt] |= static_cast<std::uint8_t>(1 << itemsInGroup++);
    out.push_back(byte);
}

void LzssStreamWriter::pair(std::uint16_t position, int length) {
    if (position >= kWindowSize || length < 3 || length > 18) throw std::invalid_argument("no such pair");
    if (itemsInGroup == 8) {
        flagAt = out.size();
        out.push_back(0);
        itemsInGroup = 0;
    }
    // The flag bit stays 0, which marks a pair.
    ++itemsInGroup;
    out.push_back(static_cast<std::uint8_t>(position));
    // Position 4078 (0xFEE) with length 18 gives 0xEE, 0xFF.
    out.push_back(static_cast<std::uint8_t>((position >> 8) << 4 | (length - 3)));
}

}  // namespace fixtures
