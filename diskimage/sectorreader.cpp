/*
 * Finds and delivers single sectors of a disk image through a SectorStream, with one reader for
 * D88 images and one for raw dumps. The D88 reader takes the track offsets from the disk header
 * once, in open; each request then goes through loadTrack, which keeps one track in memory, and a
 * walk over that track's headers. The raw reader computes each place from its geometry and keeps
 * nothing between calls. In both, reading and locating share one lookup, so they agree on which
 * sector is meant.
 */
#include "sectorreader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

#include "bytes.h"
#include "d88format.h"
#include "d88track.h"

namespace {

constexpr std::uint32_t kTrackBufferSize = 16384;
// One past the last track index. loadTrack refuses it before comparing with cachedTrack, so no
// request can match it.
constexpr std::uint32_t kNoTrack = d88::kTrackCount;

class D88SectorReader final : public SectorReader {
public:
    explicit D88SectorReader(std::unique_ptr<SectorStream> stream) : stream(std::move(stream)) {}

    bool open();
    std::uint32_t readSector(std::uint32_t track, std::uint32_t sector, std::uint8_t* buffer,
                             std::uint32_t size) override;
    std::optional<SectorLocation> locateSector(std::uint32_t track, std::uint32_t sector) override;
    std::optional<std::vector<SourceTrackHeader>> trackHeaders(std::uint32_t track) override;

private:
    bool loadTrack(std::uint32_t index);
    // The header of the sector readSector delivers, in the track buffer.
    const std::uint8_t* lookUp(std::uint32_t track, std::uint32_t sector);
    // The counted headers of the loaded track, in order, until `stop`
    // returns true for one: that one, or null.
    template <class Stop>
    const std::uint8_t* walkCounted(Stop stop) const;
    std::uint32_t dataOffset(const std::uint8_t* header) const {
        // Needs a loaded track, since kNoTrack would index past trackOffsets. In a track at 688
        // whose first sector holds 512 bytes, the second header is at 528 in the buffer and its
        // data at 688 + 528 + 16 = 1232.
        return trackOffsets[cachedTrack] + static_cast<std::uint32_t>(header - trackBuffer) + d88::kSectorHeaderSize;
    }

    std::unique_ptr<SectorStream> stream;
    std::uint32_t diskSize = 0;
    std::uint32_t cachedTrack = kNoTrack;
    std::uint32_t cachedSectorCount = 0;
    std::array<std::uint32_t, d88::kTrackCount> trackOffsets{};
    std::uint8_t trackBuffer[kTrackBufferSize] = {};
};

bool D88SectorReader::open() {
    std::uint8_t bytes[d88::kDiskHeaderSize];
    if (stream->read(bytes, sizeof bytes) != sizeof bytes) return false;
    const d88::DiskHeader header = d88::parseDiskHeader(bytes);
    trackOffsets = header.trackOffsets;
    diskSize = header.diskSize;
    return true;
}

bool D88SectorReader::loadTrack(std::uint32_t index) {
    if (index >= static_cast<std::uint32_t>(d88::kTrackCount)) return false;
    if (index == cachedTrack) return true;
    const std::uint32_t start = trackOffsets[index];
    // An offset of 0 marks an absent track; without this check the disk header would be parsed as
    // sector headers.
    if (start == 0) return false;
    // A diskSize below start wraps past zero and so takes the whole buffer.
    const std::uint32_t length = std::min(d88::trackEnd(trackOffsets, diskSize, start) - start, kTrackBufferSize);
    if (!stream->seekTo(start)) return false;
    if (stream->read(trackBuffer, length) != length) {
        // A short read may have overwritten part of the buffer, so the old track must be
        // forgotten. A failed seek leaves the buffer whole and the cached track valid.
        cachedTrack = kNoTrack;
        return false;
    }
    cachedTrack = index;
    cachedSectorCount = d88::countWholeSectors({trackBuffer, length});
    return true;
}

template <class Stop>
const std::uint8_t* D88SectorReader::walkCounted(Stop stop) const {
    const std::uint8_t* h = trackBuffer;
    // The count is the only bound, as no step checks the buffer's end. It must belong to the bytes
    // now in the buffer, which is why loadTrack sets it with each new track.
    for (std::uint32_t i = 0; i < cachedSectorCount; ++i) {
        if (stop(h)) return h;
        h += d88::kSectorHeaderSize + kit::le16(h + d88::kDataSizeOffset);
    }
    return nullptr;
}

// The first counted header whose r is the sector number's low 8 bits.
const std::uint8_t* D88SectorReader::lookUp(std::uint32_t track, std::uint32_t sector) {
    if (!loadTrack(track)) return nullptr;
    const auto r = static_cast<std::uint8_t>(sector);
    return walkCounted([r](const std::uint8_t* h) { return h[d88::kSectorR] == r; });
}

std::optional<SectorLocation> D88SectorReader::locateSector(std::uint32_t track, std::uint32_t sector) {
    const std::uint8_t* h = lookUp(track, sector);
    if (!h) return std::nullopt;
    return SectorLocation{dataOffset(h), kit::le16(h + d88::kDataSizeOffset)};
}

std::uint32_t D88SectorReader::readSector(std::uint32_t track, std::uint32_t sector, std::uint8_t* buffer,
                                          std::uint32_t size) {
    const std::uint8_t* h = lookUp(track, sector);
    if (!h) return 0;
    // A smaller size cuts the copy. A sector of data size 0 returns 0 just as a missing one does,
    // though locateSector still gives its place.
    const std::uint32_t n = std::min<std::uint32_t>(kit::le16(h + d88::kDataSizeOffset), size);
    if (buffer && n > 0) std::memcpy(buffer, h + d88::kSectorHeaderSize, n);
    return n;
}

std::optional<std::vector<SourceTrackHeader>> D88SectorReader::trackHeaders(std::uint32_t track) {
    if (!loadTrack(track)) return std::nullopt;
    std::vector<SourceTrackHeader> headers;
    walkCounted([&](const std::uint8_t* h) {
        headers.push_back({d88::parseSectorHeader(h), dataOffset(h)});
        return false;
    });
    return headers;
}

class RawSectorReader final : public SectorReader {
public:
    RawSectorReader(std::unique_ptr<SectorStream> stream, const RawGeometry& geometry)
        : stream(std::move(stream)), geometry(geometry) {}

    std::uint32_t readSector(std::uint32_t track, std::uint32_t sector, std::uint8_t* buffer,
                             std::uint32_t size) override;
    std::optional<SectorLocation> locateSector(std::uint32_t track, std::uint32_t sector) override;
    std::optional<std::vector<SourceTrackHeader>> trackHeaders(std::uint32_t) override { return std::nullopt; }

private:
    std::unique_ptr<SectorStream> stream;
    RawGeometry geometry;
};

std::optional<SectorLocation> RawSectorReader::locateSector(std::uint32_t track, std::uint32_t sector) {
    // Cut before the checks, so 256 becomes 0 and is refused, and 257 means sector 1.
    sector &= 0xFF;
    if (track >= geometry.trackCount) return std::nullopt;
    if (sector == 0 || sector > geometry.sectorsPerTrack) return std::nullopt;
    const std::uint32_t sectorBytes = geometry.sectorBytes();
    // With 16 sectors of 256 bytes and a base of 0, track 2 sector 3 lies at 256 * (2 * 16 + 3 -
    // 1) = 8704.
    return SectorLocation{geometry.baseOffset + sectorBytes * (track * geometry.sectorsPerTrack + sector - 1),
                          sectorBytes};
}

std::uint32_t RawSectorReader::readSector(std::uint32_t track, std::uint32_t sector, std::uint8_t* buffer,
                                          std::uint32_t size) {
    const std::optional<SectorLocation> at = locateSector(track, sector);
    if (!at) return 0;
    const std::uint32_t n = std::min(size, at->count);
    if (!buffer || n == 0) return n;
    if (!stream->seekTo(at->offset)) return 0;
    return stream->read(buffer, n);
}

}  // namespace

bool MemorySectorStream::seekTo(std::uint32_t to) {
    position = to;
    return true;
}

std::uint32_t MemorySectorStream::read(std::uint8_t* to, std::uint32_t n) {
    // seekTo accepts positions past the end, so this check must come first to keep the subtraction
    // below from wrapping. At position 900 of 1,000 bytes, a request for 512 gets 100.
    if (position >= bytes.size()) return 0;
    const auto got = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, bytes.size() - position));
    std::memcpy(to, bytes.data() + position, got);
    position += got;
    return got;
}

std::unique_ptr<SectorReader> readD88Sectors(std::unique_ptr<SectorStream> stream) {
    std::unique_ptr<D88SectorReader> reader(new (std::nothrow) D88SectorReader(std::move(stream)));
    // Until open has run, the track offsets are all 0 and no track loads. Returning null drops the
    // stream as well.
    if (!reader || !reader->open()) return nullptr;
    return reader;
}

std::unique_ptr<SectorReader> readRawSectors(std::unique_ptr<SectorStream> stream) {
    const std::uint32_t size = stream->size();
    for (const RawGeometry& geometry : kRawGeometries) {
        if (geometry.imageSize() != size) continue;
        return std::unique_ptr<SectorReader>(new (std::nothrow) RawSectorReader(std::move(stream), geometry));
    }
    return nullptr;
}
