// progdisk: writes 33 fixed entries of the game's program disk into the
// folder "file2zip" beside the executable, as file_xx.bin (xx the entry's
// index in lower-case hexadecimal). The directory sector and its entries
// are the model of programdirectory.h.
//
// The parts below the program run in-process too (tests, fuzzing).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "programdirectory.h"
#include "sectorsource.h"

namespace progdisk {

// The entries written, in this order: 1 and 2, 10 to 35, 190 to 194.
using diskcore::programdisk::kExtractedEntries;

using diskcore::programdisk::kDirectorySector;
using diskcore::programdisk::kDirectorySize;
using diskcore::programdisk::kDirectoryTrack;
inline constexpr int kEntrySize = static_cast<int>(diskcore::programdisk::kEntrySize);
inline constexpr int kBlockSize = static_cast<int>(diskcore::programdisk::kBlockSize);

// The geometry readSpan assumes for a size code N (index); row 0 unused.
struct SizeCodeGeometry {
    std::uint32_t sectorsPerTrack;
    std::uint32_t sectorSize;
};
inline constexpr SizeCodeGeometry kSizeCodeGeometries[] = {{0, 0}, {26, 256}, {15, 512}, {8, 1024}};
// progdisk reads with N = 3 whatever the image: the program disk's geometry.
inline constexpr int kSizeCode = 3;
static_assert(kSizeCodeGeometries[kSizeCode].sectorsPerTrack == diskcore::programdisk::kSectorsPerTrack &&
              kSizeCodeGeometries[kSizeCode].sectorSize == diskcore::programdisk::kSectorSize);

// Where an entry's data lies: its first block's place and its size, as the
// model decodes the entry.
struct EntrySpan {
    std::uint32_t track;
    std::uint32_t sector;
    std::uint32_t offset;
    std::uint32_t count;
};
// Nothing for an empty entry (startAddress 0).
std::optional<EntrySpan> decodeEntry(const std::uint8_t* directory, int index);

// count bytes from `offset` bytes past the start of (track, sector), going
// on sector after sector and, after sectorsPerTrack of size code N, with
// sector 1 of the next track index. All or nothing: one sector not
// delivered in full gives nothing.
std::unique_ptr<std::uint8_t[]> readSpan(SectorSource* source, std::uint32_t track, std::uint32_t sector,
                                         int sizeCode, std::uint32_t offset, std::uint32_t count);

// Writes folder/name (or name alone without a folder) as a new file in the
// name's place (a link there is replaced, never written through). False
// when nothing was written in full, also when the path does not fit
// kPathCapacity or names the file that `image` reads (also through a link),
// which is left untouched.
bool writeOutputFile(const char* folder, const char* name, const std::uint8_t* data, std::uint32_t count,
                     const SectorSource* image = nullptr);

// Extracts one entry; without an output folder its file counts as one that
// cannot be written (the entry's span is still read).
void extractEntry(const std::uint8_t* directory, SectorSource& source, int index, const char* outputFolder);

// Every entry of kExtractedEntries, in order.
void extractEntries(const std::uint8_t* directory, SectorSource& source, const char* outputFolder);

// The job once the executable's folder is set; returns the exit code.
int extractProgramDisk(const char* imagePath);

// The whole program, given the executable's full path (nothing when the
// platform could not give it); returns the exit code.
int run(const std::optional<std::string>& exePath, int argc, char** argv);

}  // namespace progdisk
