// Builders for the music archives the splitters read: offset-table archives
// (a table of u32 offsets, then the segments) and size-table archives (the
// segments back to back, sized by a built-in table).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "bytes.h"
#include "fixturefiles.h"

namespace fixtures {

// A table of the given u32 entries (entry 0 is the table's size as the
// archive claims it, whatever the count given), followed by `data`.
inline Bytes offsetTableArchive(const std::vector<std::uint32_t>& entries, const Bytes& data) {
    Bytes out(4 * entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) kit::putLe32(out.data() + 4 * k, entries[k]);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A well-formed offset-table archive holding `segments` in order: one
// entry per segment, the last segment running to the end of the file.
inline Bytes offsetTableArchive(const std::vector<Bytes>& segments) {
    std::vector<std::uint32_t> entries;
    Bytes data;
    const auto tableSize = static_cast<std::uint32_t>(4 * segments.size());
    for (const Bytes& segment : segments) {
        entries.push_back(tableSize + static_cast<std::uint32_t>(data.size()));
        data.insert(data.end(), segment.begin(), segment.end());
    }
    return offsetTableArchive(entries, data);
}

// `size` bytes of a music piece: a short readable head naming the piece,
// then repeatable pseudo-random bytes.
inline Bytes musicPiece(const std::string& label, std::size_t size, std::uint32_t seed) {
    Bytes out = randomBytes(size, seed);
    for (std::size_t i = 0; i < label.size() && i < size; ++i) out[i] = static_cast<std::uint8_t>(label[i]);
    return out;
}

// The segments of `sizes` (signed sizes, up to a 0 entry), each a distinct
// music piece, and the archive they make back to back.
template <typename Table>
inline std::vector<Bytes> sizeTableSegments(const Table& sizes, std::uint32_t seed) {
    std::vector<Bytes> segments;
    for (std::size_t n = 0; n < sizes.size() && sizes[n] != 0; ++n)
        segments.push_back(musicPiece("piece " + std::to_string(n) + "\n",
                                      static_cast<std::size_t>(sizes[n]), seed + static_cast<std::uint32_t>(n)));
    return segments;
}

inline Bytes concatenate(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace fixtures
