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

#include <cstddef>

namespace d88 {

constexpr std::size_t kDiskHeaderSize = 688;
constexpr std::size_t kDiskSizeOffset = 0x1C;
constexpr std::size_t kTrackOffsetsOffset = 0x20;
constexpr int kTrackCount = 164;

constexpr std::size_t kSectorHeaderSize = 16;
constexpr std::size_t kSectorC = 0x00;
constexpr std::size_t kSectorH = 0x01;
constexpr std::size_t kSectorR = 0x02;
constexpr std::size_t kSectorN = 0x03;
constexpr std::size_t kSectorCountOffset = 0x04;
constexpr std::size_t kDataSizeOffset = 0x0E;

}  // namespace d88
