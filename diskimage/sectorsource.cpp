// The two kinds of disk image behind SectorSource.
//
// D88 (first disk only): the disk header at file position 0 (d88format.h)
// gives diskSize and the 164 trackOffsets, taken here as file positions. A
// track is a run of 16-byte sector headers (r at 0x02, sectorCount at
// 0x04, dataSize at 0x0E), each followed by its data; a sector is found by
// r alone. One track of at most 16,384 bytes is kept in
// memory, so the sectors of one track cost one file read.
//
// Raw: the sectors back to back, track after track, in one of the
// geometries of kRawGeometries, chosen by the file's size.
#include "sectorsource.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "bytes.h"
#include "d88format.h"
#include "d88track.h"
#include "fileops.h"

namespace {

using fileops::FileHandle;

constexpr std::uint32_t kTrackBufferSize = 16384;
constexpr std::uint32_t kNoTrack = d88::kTrackCount;

class D88SectorSource final : public SectorSource {
public:
    ~D88SectorSource() override { close(); }

    bool open(const char* path);
    std::uint32_t readSector(std::uint32_t track, std::uint32_t sector, std::uint8_t* buffer,
                             std::uint32_t size) override;
    std::optional<SectorLocation> locateSector(std::uint32_t track, std::uint32_t sector) override;
    std::optional<std::vector<SourceTrackHeader>> trackHeaders(std::uint32_t track) override;
    bool isImageFile(const char* path) const override { return fileops::denotes(path, file); }
    void close() override {
        fileops::closeFile(file);
        file = fileops::kInvalidHandle;
    }

private:
    bool loadTrack(std::uint32_t index);
    // The header of the sector readSector delivers, in the track buffer.
    const std::uint8_t* lookUp(std::uint32_t track, std::uint32_t sector);
    // The counted headers of the loaded track, in order, until `stop`
    // returns true for one: that one, or null.
    template <class Stop>
    const std::uint8_t* walkCounted(Stop stop) const;
    std::uint32_t dataOffset(const std::uint8_t* header) const {
        return trackOffsets[cachedTrack] + static_cast<std::uint32_t>(header - trackBuffer) + d88::kSectorHeaderSize;
    }

    FileHandle file = fileops::kInvalidHandle;
    std::uint32_t diskSize = 0;
    std::uint32_t cachedTrack = kNoTrack;
    std::uint32_t cachedSectorCount = 0;
    std::array<std::uint32_t, d88::kTrackCount> trackOffsets{};
    std::uint8_t trackBuffer[kTrackBufferSize] = {};
};

bool D88SectorSource::open(const char* path) {
    file = fileops::openForRead(path);
    if (file == fileops::kInvalidHandle) return false;
    std::uint8_t bytes[d88::kDiskHeaderSize];
    if (fileops::readBytes(file, bytes, sizeof bytes) != sizeof bytes) {
        close();
        return false;
    }
    const d88::DiskHeader header = d88::parseDiskHeader(bytes);
    trackOffsets = header.trackOffsets;
    diskSize = header.diskSize;
    return true;
}

bool D88SectorSource::loadTrack(std::uint32_t index) {
    if (index >= static_cast<std::uint32_t>(d88::kTrackCount)) return false;
    if (index == cachedTrack) return true;
    const std::uint32_t start = trackOffsets[index];
    if (start == 0) return false;
    // A diskSize below start wraps past zero and so takes the whole buffer.
    const std::uint32_t length = std::min(d88::trackEnd(trackOffsets, diskSize, start) - start, kTrackBufferSize);
    if (fileops::seekTo(file, start) != start) return false;
    if (fileops::readBytes(file, trackBuffer, length) != length) {
        cachedTrack = kNoTrack;
        return false;
    }
    cachedTrack = index;
    cachedSectorCount = d88::countWholeSectors({trackBuffer, length});
    return true;
}

template <class Stop>
const std::uint8_t* D88SectorSource::walkCounted(Stop stop) const {
    const std::uint8_t* h = trackBuffer;
    for (std::uint32_t i = 0; i < cachedSectorCount; ++i) {
        if (stop(h)) return h;
        h += d88::kSectorHeaderSize + kit::le16(h + d88::kDataSizeOffset);
    }
    return nullptr;
}

// The first counted header whose r is the sector number's low 8 bits.
const std::uint8_t* D88SectorSource::lookUp(std::uint32_t track, std::uint32_t sector) {
    if (!loadTrack(track)) return nullptr;
    const auto r = static_cast<std::uint8_t>(sector);
    return walkCounted([r](const std::uint8_t* h) { return h[d88::kSectorR] == r; });
}

std::optional<SectorLocation> D88SectorSource::locateSector(std::uint32_t track, std::uint32_t sector) {
    const std::uint8_t* h = lookUp(track, sector);
    if (!h) return std::nullopt;
    return SectorLocation{dataOffset(h), kit::le16(h + d88::kDataSizeOffset)};
}

std::uint32_t D88SectorSource::readSector(std::uint32_t track, std::uint32_t sector, std::uint8_t* buffer,
                                          std::uint32_t size) {
    const std::uint8_t* h = lookUp(track, sector);
    if (!h) return 0;
    const std::uint32_t n = std::min<std::uint32_t>(kit::le16(h + d88::kDataSizeOffset), size);
    if (buffer && n > 0) std::memcpy(buffer, h + d88::kSectorHeaderSize, n);
    return n;
}

std::optional<std::vector<SourceTrackHeader>> D88SectorSource::trackHeaders(std::uint32_t track) {
    if (!loadTrack(track)) return std::nullopt;
    std::vector<SourceTrackHeader> headers;
    walkCounted([&](const std::uint8_t* h) {
        headers.push_back({d88::parseSectorHeader(h), dataOffset(h)});
        return false;
    });
    return headers;
}

class RawSectorSource final : public SectorSource {
public:
    RawSectorSource(FileHandle file, const RawGeometry& geometry) : file(file), geometry(geometry) {}
    ~RawSectorSource() override { close(); }

    std::uint32_t readSector(std::uint32_t track, std::uint32_t sector, std::uint8_t* buffer,
                             std::uint32_t size) override;
    std::optional<SectorLocation> locateSector(std::uint32_t track, std::uint32_t sector) override;
    std::optional<std::vector<SourceTrackHeader>> trackHeaders(std::uint32_t) override { return std::nullopt; }
    bool isImageFile(const char* path) const override { return fileops::denotes(path, file); }
    void close() override {
        fileops::closeFile(file);
        file = fileops::kInvalidHandle;
    }

private:
    FileHandle file;
    RawGeometry geometry;
};

std::optional<SectorLocation> RawSectorSource::locateSector(std::uint32_t track, std::uint32_t sector) {
    sector &= 0xFF;
    if (track >= geometry.trackCount) return std::nullopt;
    if (sector == 0 || sector > geometry.sectorsPerTrack) return std::nullopt;
    const std::uint32_t sectorBytes = geometry.sectorBytes();
    return SectorLocation{geometry.baseOffset + sectorBytes * (track * geometry.sectorsPerTrack + sector - 1),
                          sectorBytes};
}

std::uint32_t RawSectorSource::readSector(std::uint32_t track, std::uint32_t sector, std::uint8_t* buffer,
                                          std::uint32_t size) {
    const std::optional<SectorLocation> at = locateSector(track, sector);
    if (!at) return 0;
    const std::uint32_t n = std::min(size, at->count);
    if (!buffer || n == 0) return n;
    if (fileops::seekTo(file, at->offset) != at->offset) return 0;
    return fileops::readBytes(file, buffer, n);
}

std::unique_ptr<SectorSource> openD88(const char* path) {
    std::unique_ptr<D88SectorSource> source(new (std::nothrow) D88SectorSource);
    if (!source || !source->open(path)) return nullptr;
    return source;
}

std::unique_ptr<SectorSource> openRaw(const char* path) {
    const FileHandle file = fileops::openForRead(path);
    if (file == fileops::kInvalidHandle) return nullptr;
    const std::uint32_t size = fileops::fileSize(file);
    for (const RawGeometry& geometry : kRawGeometries) {
        if (geometry.imageSize() != size) continue;
        std::unique_ptr<SectorSource> source(new (std::nothrow) RawSectorSource(file, geometry));
        if (!source) fileops::closeFile(file);
        return source;
    }
    fileops::closeFile(file);
    return nullptr;
}

}  // namespace

ImageKind detectImageKind(const char* path, const host::PathConventions& conv) {
    const char* extension = host::extensionOf(conv, path);
    if (host::compareNoCase(conv, extension, "d88") == 0 || host::compareNoCase(conv, extension, "88d") == 0)
        return ImageKind::D88;
    return ImageKind::Beta;
}

std::unique_ptr<SectorSource> openSectorSource(const char* path, ImageKind kind) {
    if (kind == ImageKind::None) kind = detectImageKind(path);
    switch (kind) {
        case ImageKind::D88: return openD88(path);
        case ImageKind::Beta: return openRaw(path);
        default: return nullptr;
    }
}
