// Makes LZSS streams for tests, the sample and the benchmarks.
//
// Stream: groups of a flag byte and up to eight items; flag bits from bit 0
// upward, 1 = literal (one byte), 0 = pair (b0, b1) with window position
// b0 | (b1 >> 4) << 8 and length (b1 & 0x0F) + 3. The 4096-byte window
// starts all zero with its write position at 4078.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "files.h"

namespace fixtures {

// Writes a stream item by item, for streams made by hand. The last group
// may be left partial; the flag bits of its missing items are 0.
class LzssStreamWriter {
public:
    void literal(std::uint8_t byte);
    // A pair: window position 0 to 4095, length 3 to 18.
    void pair(std::uint16_t position, int length);
    // The stream so far.
    const Bytes& bytes() const { return out; }

private:
    Bytes out;
    std::size_t flagAt = 0;
    int itemsInGroup = 8;
};

// A stream that decodes to `data`: at each position the longest match
// found in the window (greedy, up to 18 bytes, also running into the bytes
// being produced and into the window's initial zeros), a literal where
// none of 3 bytes or more is found. The last group is partial unless the
// item count is a multiple of eight.
Bytes lzssEncode(const Bytes& data);

// A four-byte little-endian size field followed by `stream`.
Bytes withSizeField(std::uint32_t originalSize, const Bytes& stream);

// A packed file of `data`: its size, then its stream.
Bytes packFile(const Bytes& data);

// A music archive: every piece packed as a file, back to back.
Bytes packArchive(const std::vector<Bytes>& pieces);

}  // namespace fixtures
