// A disk image read one sector at a time by track index and sector number,
// as progdisk reads it: a D88 image (first disk only) or a raw sector dump
// of one of four known sizes, over a positioned stream of the image's
// bytes (SectorStream): a file for the programs (sectorsource.h), memory
// for a caller that holds the image (MemorySectorStream).
//
// Addressing: the track index counts tracks from 0 (cylinder 0 head 0,
// cylinder 0 head 1, cylinder 1 head 0, ...); the sector number is the
// sector's R number from 1, of which only the low 8 bits are used.
//
// D88 (first disk only): the disk header at position 0 (d88format.h) gives
// diskSize and the 164 trackOffsets, taken here as positions in the image.
// A track is a run of 16-byte sector headers (r at 0x02, sectorCount at
// 0x04, dataSize at 0x0E), each followed by its data; a sector is found by
// r alone. One track of at most 16,384 bytes is kept in memory, so the
// sectors of one track cost one read.
//
// Raw: the sectors back to back, track after track, in one of the
// geometries of kRawGeometries, chosen by the image's size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "d88format.h"
#include "rawgeometry.h"

// The image's bytes as the readers take them: a position, then bytes read
// from it on.
class SectorStream {
public:
    virtual ~SectorStream() = default;
    // False where the position cannot be taken; the stream is as it was.
    virtual bool seekTo(std::uint32_t position) = 0;
    // Up to n bytes from the position on, which moves past them; the count,
    // 0 where nothing can be read.
    virtual std::uint32_t read(std::uint8_t* to, std::uint32_t n) = 0;
    // The image's size in bytes (its low 32 bits).
    virtual std::uint32_t size() const = 0;
};

// An image held in memory, which must outlive the stream.
class MemorySectorStream final : public SectorStream {
public:
    explicit MemorySectorStream(std::span<const std::uint8_t> bytes) : bytes(bytes) {}
    bool seekTo(std::uint32_t to) override;
    std::uint32_t read(std::uint8_t* to, std::uint32_t n) override;
    std::uint32_t size() const override { return static_cast<std::uint32_t>(bytes.size()); }

private:
    std::span<const std::uint8_t> bytes;
    std::uint64_t position = 0;
};

// Where the bytes of a sector lie in the image.
struct SectorLocation {
    std::uint32_t offset = 0;  // the position of its first byte
    std::uint32_t count = 0;   // the bytes readSector delivers when asked for as many or more
    friend bool operator==(const SectorLocation&, const SectorLocation&) = default;
};

// A sector header of a D88 track, as the D88 reader counts it.
struct SourceTrackHeader {
    d88::SectorHeader fields;
    std::uint32_t dataOffset = 0;  // the position of its data
    friend bool operator==(const SourceTrackHeader&, const SourceTrackHeader&) = default;
};

class SectorReader {
public:
    virtual ~SectorReader() = default;

    // Copies at most `size` bytes of the sector into buffer and returns the
    // count; 0 when the sector is not delivered. Without a buffer nothing is
    // copied and the count that would be delivered is returned.
    virtual std::uint32_t readSector(std::uint32_t track, std::uint32_t sector, std::uint8_t* buffer,
                                     std::uint32_t size) = 0;

    // Where the sector that readSector delivers lies: for a D88 image the
    // sector found in the loaded track (which this loads, as readSector
    // does); for a raw image the computed position, the stream untouched.
    // Nothing where readSector delivers nothing whatever the size.
    virtual std::optional<SectorLocation> locateSector(std::uint32_t track, std::uint32_t sector) = 0;

    // D88: the headers of the track (which this loads) as they are counted,
    // in order, the ones readSector looks among. Nothing for a raw image,
    // which has no headers, and for a track that does not load.
    virtual std::optional<std::vector<SourceTrackHeader>> trackHeaders(std::uint32_t track) = 0;
};

// The raw image geometries of progdisk, in the order they are tried: the
// rows of the disk core's one table that progdisk reads (rawgeometry.h).
using diskcore::RawGeometry;
inline constexpr const auto& kRawGeometries = diskcore::kProgdiskGeometries;

// The image of `stream`, read from its position 0 (where a stream just
// opened stands), as a D88 image: nothing when it is shorter than its disk
// header, or for no memory.
std::unique_ptr<SectorReader> readD88Sectors(std::unique_ptr<SectorStream> stream);

// The same as a raw dump: nothing for a size of no geometry in
// kRawGeometries, or for no memory.
std::unique_ptr<SectorReader> readRawSectors(std::unique_ptr<SectorStream> stream);
