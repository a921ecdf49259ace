// The directory of the game's program disk, as a model: 154 tracks of 8
// sectors of 1024 bytes (size code 3), the directory in track 0 sector 8,
// 256 entries of 4 bytes, entry i at 4 x i:
//   0  2  startAddress (u16): 256-byte blocks from track 0 sector 1, 32 per
//         track; 0 marks an empty entry
//   2  1  blockCount: the length in 256-byte blocks, 0 meaning 256
//   3  1  not read
// Block b lies on track index b >> 5, sector ((b >> 2) & 7) + 1, at byte
// (b & 3) x 256 of that sector; a file's blocks follow on from there.
// progdisk extracts the 33 entries of kExtractedEntries.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "sectorlocator.h"

namespace diskcore {

namespace programdisk {
inline constexpr std::uint32_t kSectorSize = 1024;
inline constexpr std::uint32_t kSectorsPerTrack = 8;
inline constexpr std::uint32_t kTrackCount = 154;
inline constexpr std::uint32_t kBlockSize = 256;
inline constexpr std::uint32_t kBlocksPerSector = kSectorSize / kBlockSize;
inline constexpr std::uint32_t kMaxBlocks = 256;
inline constexpr std::uint32_t kDirectoryTrack = 0;
inline constexpr std::uint32_t kDirectorySector = 8;
inline constexpr std::uint32_t kDirectorySize = kSectorSize;
inline constexpr std::size_t kEntrySize = 4;
inline constexpr std::size_t kEntryCount = kDirectorySize / kEntrySize;  // 256
inline constexpr std::size_t kStartAddressOffset = 0;
inline constexpr std::size_t kBlockCountOffset = 2;

// The entries progdisk writes, in this order: 1 and 2, 10 to 35, 190 to 194.
inline constexpr std::array<std::uint8_t, 33> kExtractedEntries = {
    1,  2,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,  21,  22,  23,  24,
    25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 190, 191, 192, 193, 194,
};
}  // namespace programdisk

// Where a 256-byte block lies.
struct BlockPlace {
    std::uint32_t track = 0;
    std::uint32_t sector = 0;  // R, 1 to 8
    std::uint32_t offset = 0;  // inside the sector: 0, 256, 512 or 768

    friend bool operator==(const BlockPlace&, const BlockPlace&) = default;
};
BlockPlace blockPlace(std::uint32_t block);

struct ProgramEntry {
    int index = 0;  // in the directory, 0 to 255; the listed ones are kExtractedEntries
    std::uint16_t startAddress = 0;
    std::uint8_t blockCount = 0;  // as stored: 0 means 256

    std::uint32_t blocks() const { return ((blockCount - 1u) & 0xFF) + 1; }  // 1 to 256
    std::int32_t size() const { return static_cast<std::int32_t>(blocks() * programdisk::kBlockSize); }
    // Blocks covered: startAddress to startAddress + blocks() - 1.
    std::uint32_t firstBlock() const { return startAddress; }
    std::uint32_t lastBlock() const { return startAddress + blocks() - 1; }
};

// Entry `index` (0 to 255); nothing where it is empty (startAddress 0).
std::optional<ProgramEntry> programEntry(std::span<const std::uint8_t, programdisk::kDirectorySize> directory,
                                         int index);

// The entries of programdisk::kExtractedEntries that are in use, in that order.
std::vector<ProgramEntry> programEntries(std::span<const std::uint8_t, programdisk::kDirectorySize> directory);

// Where entry `index` begins in the directory sector; its fields follow at
// programdisk::kStartAddressOffset and kBlockCountOffset.
constexpr std::size_t programEntryOffset(int index) { return static_cast<std::size_t>(index) * programdisk::kEntrySize; }

// Writes the entry's startAddress and blockCount; the byte after them,
// which nothing reads, stays as it is.
void putProgramEntry(std::span<std::uint8_t, programdisk::kDirectorySize> directory, const ProgramEntry& entry);

// For every entry, the indices of the others that share a 256-byte block
// with it (the unit a program-disk file owns; two files may share a sector
// and not a block).
std::map<int, std::vector<int>> programOverlaps(const std::vector<ProgramEntry>& entries);

// The entry's bytes that the reader delivers, as stretches of the image
// file: block after block, up to the first block whose sector is missing or
// short of 1024 bytes.
std::vector<Piece> readablePieces(const ProgramEntry& entry, const SectorLocator& locator);

}  // namespace diskcore

// ardane reaches the model under its own namespace.
namespace ardane {
namespace programdisk = ::diskcore::programdisk;
using diskcore::BlockPlace;
using diskcore::blockPlace;
using diskcore::ProgramEntry;
using diskcore::programEntries;
using diskcore::programEntry;
using diskcore::programEntryOffset;
using diskcore::programOverlaps;
using diskcore::putProgramEntry;
using diskcore::readablePieces;
}  // namespace ardane
