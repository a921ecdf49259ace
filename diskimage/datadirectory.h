// The directory of the game's data disks, as a model.
//
// Every track holds sectors 1 to 9 of 512 bytes (size code 2) on two heads;
// files are addressed by logical sector: s lies on track index s / 9
// (cylinder track / 2, head track % 2) as sector s % 9 + 1. A whole disk of
// 80 cylinders has 1,440 logical sectors. The directory is 2,048 bytes from
// logical sector 6 on: 256 entries of 8 bytes,
//   0  4  name: the bytes before the first space, at most 4; a first byte
//         of 0 marks a free entry
//   4  2  startSector (u16), the file's first logical sector
//   6  2  endSector (u16), its last, inclusive
// A file's size is (endSector - startSector + 1) x 512, a signed 32-bit
// number: 0 when endSector is one below startSector, negative below that.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "sectorlocator.h"

namespace diskcore {

namespace datadisk {
inline constexpr int kSectorSize = 512;
inline constexpr int kSizeCode = 2;
inline constexpr int kSectorsPerTrack = 9;
inline constexpr int kCylinders = 80;
inline constexpr int kLogicalSectors = kCylinders * 2 * kSectorsPerTrack;  // 1,440
inline constexpr int kDirectorySector = 6;
inline constexpr int kDirectorySize = 2048;
inline constexpr int kEntrySize = 8;
inline constexpr int kEntryCount = kDirectorySize / kEntrySize;  // 256
// Logical sectors 0 to 9 hold the start of the disk and its directory.
inline constexpr int kFirstFileSector = 10;

inline constexpr std::size_t kNameOffset = 0;
inline constexpr std::size_t kNameSize = 4;
inline constexpr std::size_t kStartSectorOffset = 4;
inline constexpr std::size_t kEndSectorOffset = 6;
}  // namespace datadisk

// Where a logical sector lies.
struct DataSectorId {
    int track = 0;
    int cylinder = 0;
    int head = 0;
    int sector = 0;  // R, from 1

    friend bool operator==(const DataSectorId&, const DataSectorId&) = default;
};
DataSectorId dataSectorId(int logicalSector);

struct DataEntry {
    int index = 0;  // slot in the directory, 0 to 255
    std::array<std::uint8_t, datadisk::kNameSize> nameBytes{};
    std::uint16_t startSector = 0;
    std::uint16_t endSector = 0;

    // The name as d88dir forms it: the bytes before the first space or 0,
    // at most 4.
    std::string formedName() const;
    std::int32_t size() const;
    // Logical sectors covered: startSector to endSector, none when the
    // end lies below the start.
    std::uint32_t sectorCount() const;
};

// The entries in use, in directory order. A directory shorter than 2,048
// bytes (one cut short by a sector that could not be read) gives the whole
// entries it holds.
std::vector<DataEntry> dataEntries(std::span<const std::uint8_t> directory);

// Where entry `index` begins inside the directory; its fields follow at
// datadisk::kNameOffset, kStartSectorOffset and kEndSectorOffset.
constexpr std::size_t dataEntryOffset(int index) { return static_cast<std::size_t>(index) * datadisk::kEntrySize; }

// Writes the entry's 8 bytes into a directory of 2,048 bytes.
void putDataEntry(std::span<std::uint8_t> directory, const DataEntry& entry);

// For every entry, the indices of the others that share a logical sector
// with it.
std::map<int, std::vector<int>> dataOverlaps(const std::vector<DataEntry>& entries);

// The entry's bytes that the reader delivers, as stretches of the image
// file: whole sectors from startSector on, up to the first that is missing
// or short, at most the entry's size.
std::vector<Piece> readablePieces(const DataEntry& entry, int disk, const SectorLocator& locator);

}  // namespace diskcore

// ardane reaches the model under its own namespace.
namespace ardane {
namespace datadisk = ::diskcore::datadisk;
using diskcore::DataEntry;
using diskcore::dataEntries;
using diskcore::dataEntryOffset;
using diskcore::dataOverlaps;
using diskcore::DataSectorId;
using diskcore::dataSectorId;
using diskcore::putDataEntry;
using diskcore::readablePieces;
}  // namespace ardane
