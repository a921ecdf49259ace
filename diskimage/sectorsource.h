// An open disk image from which one sector at a time is read by track index
// and sector number: a D88 image (first disk only) or a raw sector dump of
// one of four known sizes. The kinds live in sectorsource.cpp, behind
// openSectorSource.
//
// Addressing: the track index counts tracks from 0 (cylinder 0 head 0,
// cylinder 0 head 1, cylinder 1 head 0, ...); the sector number is the
// sector's R number from 1, of which only the low 8 bits are used.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "d88format.h"
#include "host/paths.h"
#include "rawgeometry.h"

// Four characters, the first in the most significant byte.
enum class ImageKind : std::uint32_t {
    None = 0,            // taken from the file name
    D88 = 0x2E443838,    // ".D88"
    Beta = 0x42455441,   // "BETA": a raw sector dump
};

// Where the bytes of a sector lie in the image file.
struct SectorLocation {
    std::uint32_t offset = 0;  // the file position of its first byte
    std::uint32_t count = 0;   // the bytes readSector delivers when asked for as many or more
    friend bool operator==(const SectorLocation&, const SectorLocation&) = default;
};

// A sector header of a D88 track, as the D88 source counts it.
struct SourceTrackHeader {
    d88::SectorHeader fields;
    std::uint32_t dataOffset = 0;  // the file position of its data
    friend bool operator==(const SourceTrackHeader&, const SourceTrackHeader&) = default;
};

class SectorSource {
public:
    virtual ~SectorSource() = default;

    // Copies at most `size` bytes of the sector into buffer and returns the
    // count; 0 when the sector is not delivered. Without a buffer nothing is
    // copied and the count that would be delivered is returned.
    virtual std::uint32_t readSector(std::uint32_t track, std::uint32_t sector, std::uint8_t* buffer,
                                     std::uint32_t size) = 0;

    // Where the sector that readSector delivers lies: for a D88 image the
    // sector found in the loaded track (which this loads, as readSector
    // does); for a raw image the computed position, the file untouched.
    // Nothing where readSector delivers nothing whatever the size.
    virtual std::optional<SectorLocation> locateSector(std::uint32_t track, std::uint32_t sector) = 0;

    // D88: the headers of the track (which this loads) as they are counted,
    // in order, the ones readSector looks among. Nothing for a raw image,
    // which has no headers, and for a track that does not load.
    virtual std::optional<std::vector<SourceTrackHeader>> trackHeaders(std::uint32_t track) = 0;

    // Whether `path` names the image file this source reads (also through
    // a link); false once it is closed.
    virtual bool isImageFile(const char* path) const = 0;

    // Closes the image file; the source is released when its owner drops it
    // (also when close was not called).
    virtual void close() = 0;
};

// Opens path as the given kind (None: as detectImageKind says); nothing for
// an unknown kind, a file that cannot be opened, a D88 file shorter than its
// header, a raw file of no known size, or no memory.
std::unique_ptr<SectorSource> openSectorSource(const char* path, ImageKind kind);

// D88 for an extension "d88" or "88d" in any case, Beta for any other.
ImageKind detectImageKind(const char* path,
                          const host::PathConventions& conv = host::hostConventions());

// The raw image geometries of progdisk, in the order they are tried: the
// rows of the disk core's one table that progdisk reads (rawgeometry.h).
using diskcore::RawGeometry;
inline constexpr const auto& kRawGeometries = diskcore::kProgdiskGeometries;
