// LZSS streams for tests, the fuzz seeds and the benchmarks: packed files
// and music archives made by the kit's own packer (LzssPacker, the LZSS
// core), and streams written item by item for what no packer makes.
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
#include "lzsspacker.h"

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

// A four-byte little-endian size field followed by `stream`.
Bytes withSizeField(std::uint32_t originalSize, const Bytes& stream);

// A packed file of `data` as `ardane pack` makes it: its size, then the
// packer's stream, its last group whole where the data allows. Fast for
// inputs of many mebibytes.
Bytes packFile(const Bytes& data, LzssPacker::Mode mode = LzssPacker::Mode::Smallest);

// A music archive as `ardane pack-music` makes it: every piece packed as a
// file, back to back, its last group as the parse ends it (lzmusic ends a
// piece at its size). Fast for pieces of many mebibytes.
Bytes packArchive(const std::vector<Bytes>& pieces, LzssPacker::Mode mode = LzssPacker::Mode::Smallest);

}  // namespace fixtures
