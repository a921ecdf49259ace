// The D88 disk image format, as the readers of this folder see it.
//
// A file holds disks back to back. Each disk starts with a header:
//   0x00  17  disk name (not interpreted)
//   0x11   9  reserved
//   0x1A   1  write-protect flag
//   0x1B   1  media type
//   0x1C   4  diskSize: u32, header and all track data
//   0x20 656  trackOffsets: 164 x u32 from the disk's start, 0 = no track
// A track index is cylinder * 2 + head. A track is a run of sectors, each a
// 16-byte header followed at once by dataSize bytes:
//   0x00 c, 0x01 h, 0x02 r, 0x03 n (size code: 128 << n bytes)
//   0x04 sectorCount (u16), 0x06 density, 0x07 deleted mark, 0x08 status,
//   0x09 reserved (5), 0x0E dataSize (u16)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bytes.h"

namespace d88 {

constexpr std::size_t kDiskHeaderSize = 688;
constexpr std::size_t kDiskNameOffset = 0x00;
constexpr std::size_t kDiskNameSize = 17;
constexpr std::size_t kWriteProtectOffset = 0x1A;
constexpr std::size_t kMediaTypeOffset = 0x1B;
constexpr std::size_t kDiskSizeOffset = 0x1C;
constexpr std::size_t kTrackOffsetsOffset = 0x20;
constexpr int kTrackCount = 164;

constexpr std::size_t kSectorHeaderSize = 16;
constexpr std::size_t kSectorC = 0x00;
constexpr std::size_t kSectorH = 0x01;
constexpr std::size_t kSectorR = 0x02;
constexpr std::size_t kSectorN = 0x03;
constexpr std::size_t kSectorCountOffset = 0x04;
constexpr std::size_t kDensityOffset = 0x06;
constexpr std::size_t kDeletedMarkOffset = 0x07;
constexpr std::size_t kStatusOffset = 0x08;
constexpr std::size_t kDataSizeOffset = 0x0E;

// The fields of a disk header, as stored.
struct DiskHeader {
    std::array<std::uint8_t, kDiskNameSize> name{};
    std::uint8_t writeProtect = 0;
    std::uint8_t mediaType = 0;
    std::uint32_t diskSize = 0;
    std::array<std::uint32_t, kTrackCount> trackOffsets{};
};

// `bytes` holds kDiskHeaderSize bytes.
inline DiskHeader parseDiskHeader(const std::uint8_t* bytes) {
    DiskHeader header;
    for (std::size_t k = 0; k < kDiskNameSize; ++k) header.name[k] = bytes[kDiskNameOffset + k];
    header.writeProtect = bytes[kWriteProtectOffset];
    header.mediaType = bytes[kMediaTypeOffset];
    header.diskSize = kit::le32(bytes + kDiskSizeOffset);
    for (int t = 0; t < kTrackCount; ++t) header.trackOffsets[t] = kit::le32(bytes + kTrackOffsetsOffset + 4 * t);
    return header;
}

// The fields of a sector header, as stored.
struct SectorHeader {
    std::uint8_t c = 0, h = 0, r = 0, n = 0;
    std::uint16_t sectorCount = 0;
    std::uint8_t density = 0, deletedMark = 0, status = 0;
    std::uint16_t dataSize = 0;
    friend bool operator==(const SectorHeader&, const SectorHeader&) = default;
};

// `bytes` holds kSectorHeaderSize bytes.
inline SectorHeader parseSectorHeader(const std::uint8_t* bytes) {
    SectorHeader header;
    header.c = bytes[kSectorC];
    header.h = bytes[kSectorH];
    header.r = bytes[kSectorR];
    header.n = bytes[kSectorN];
    header.sectorCount = kit::le16(bytes + kSectorCountOffset);
    header.density = bytes[kDensityOffset];
    header.deletedMark = bytes[kDeletedMarkOffset];
    header.status = bytes[kStatusOffset];
    header.dataSize = kit::le16(bytes + kDataSizeOffset);
    return header;
}

}  // namespace d88
