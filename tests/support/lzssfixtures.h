// LZSS streams for tests, the fuzz seeds and the benchmarks: packed files
// and music archives made by the kit's own packer (packedfiles.h, one of the
// sample's builders), and streams written item by item for what no packer
// makes.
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
#include "packedfiles.h"

namespace fixtures {

// Writes a stream item by item, for streams no packer makes: items of a
// given shape, pairs that reach where the packer's never do, streams that
// a test damages or cuts on purpose. The last group may be left partial;
// the flag bits of its missing items are 0.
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

}  // namespace fixtures
