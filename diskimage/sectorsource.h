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

#include "host/paths.h"

// Four characters, the first in the most significant byte.
enum class ImageKind : std::uint32_t {
    None = 0,            // taken from the file name
    D88 = 0x2E443838,    // ".D88"
    Beta = 0x42455441,   // "BETA": a raw sector dump
};

class SectorSource {
public:
    virtual ~SectorSource() = default;

    // Copies at most `size` bytes of the sector into buffer and returns the
    // count; 0 when the sector is not delivered. Without a buffer nothing is
    // copied and the count that would be delivered is returned.
    virtual std::uint32_t readSector(std::uint32_t track, std::uint32_t sector, std::uint8_t* buffer,
                                     std::uint32_t size) = 0;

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

// The raw image geometries, in the order they are tried.
struct RawGeometry {
    std::uint32_t baseOffset;
    std::uint8_t trackCount;
    std::uint8_t sectorsPerTrack;
    std::uint8_t sizeCode;

    constexpr std::uint32_t sectorBytes() const { return 128u << sizeCode; }
    constexpr std::uint32_t imageSize() const { return trackCount * sectorsPerTrack * sectorBytes(); }
};

inline constexpr RawGeometry kRawGeometries[] = {
    {0, 80, 16, 1},   // 327,680 bytes
    {0, 154, 26, 1},  // 1,025,024 bytes
    {0, 154, 15, 2},  // 1,182,720 bytes
    {0, 154, 8, 3},   // 1,261,568 bytes
};
