// Where the kit's readers find a sector's data in the image file: the one
// question the directory models (and ardane's list, extract and rebuild)
// ask of an image beyond its directory.
// The image's own reader answers it (D88Image for data disks, the
// SectorSource for the program disk); tests answer it over flat buffers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace diskcore {

struct SectorLocation {
    std::uint64_t offset = 0;  // in the image file, of the sector's first data byte
    std::uint32_t size = 0;    // data bytes the reader delivers from there
};

class SectorLocator {
public:
    virtual ~SectorLocator() = default;

    // Logical sector s of data disk `disk` (track index s / 9, cylinder
    // track / 2, head track % 2, sector s % 9 + 1, size code 2), as D88Image
    // finds it by its whole ID; nothing when it does not.
    virtual std::optional<SectorLocation> dataSector(int disk, int logicalSector) const = 0;

    // Sector `sector` (its R) of track index `track` of the program disk, as
    // the SectorSource finds it; nothing when it does not.
    virtual std::optional<SectorLocation> programSector(std::uint32_t track, std::uint32_t sector) const = 0;
};

// A stretch of the image file.
struct Piece {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;

    friend bool operator==(const Piece&, const Piece&) = default;
};

// Appends a stretch, joining it to the last one where it follows on.
inline void appendPiece(std::vector<Piece>& pieces, Piece piece) {
    if (!pieces.empty() && pieces.back().offset + pieces.back().length == piece.offset)
        pieces.back().length += piece.length;
    else
        pieces.push_back(piece);
}

inline std::uint64_t totalLength(const std::vector<Piece>& pieces) {
    std::uint64_t total = 0;
    for (const Piece& piece : pieces) total += piece.length;
    return total;
}

}  // namespace diskcore

// ardane reaches the same names in its own namespace.
namespace ardane {
using diskcore::appendPiece;
using diskcore::Piece;
using diskcore::SectorLocation;
using diskcore::SectorLocator;
using diskcore::totalLength;
}  // namespace ardane
