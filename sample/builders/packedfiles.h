// Packed files and music archives made by the kit's own packer (LzssPacker,
// the LZSS core), as `ardane pack` and `ardane pack-music` write them, for
// the sample, the tests, the fuzz seeds and the benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "fixturefiles.h"
#include "lzsspacker.h"

namespace fixtures {

// A four-byte little-endian size field followed by `stream`.
Bytes withSizeField(std::uint32_t originalSize, const Bytes& stream);

// A packed file of `data` as `ardane pack` makes it: its size, then the
// packer's stream, its last group whole where the data allows, so that the
// file unpacks to its size also padded with zeros to whole sectors. Fast
// for inputs of many mebibytes.
Bytes packFile(const Bytes& data, LzssPacker::Mode mode = LzssPacker::Mode::Smallest);

// A music archive as `ardane pack-music` makes it: every piece packed as a
// file, back to back, its last group as the parse ends it (lzmusic ends a
// piece at its size). Fast for pieces of many mebibytes.
Bytes packArchive(const std::vector<Bytes>& pieces, LzssPacker::Mode mode = LzssPacker::Mode::Smallest);

}  // namespace fixtures
