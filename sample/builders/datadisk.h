// Lays out one of the game's data disks from a short list of files.
//
// Geometry: 9 sectors of 512 bytes (size code 2) per track, two heads,
// normally 80 cylinders. Logical sector s lies on track index s / 9 with
// sector number s % 9 + 1. The directory is 2,048 bytes from logical sector
// 6 on: 256 entries of name (4 bytes, space padded), startSector (u16) and
// endSector (u16, inclusive).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d88builder.h"

namespace fixtures {

constexpr int kDataSectorSize = 512;
constexpr int kDataSectorsPerTrack = 9;
constexpr int kDataDirectorySector = 6;

struct DataDiskFile {
    // Name bytes, padded with spaces to 4; an empty name makes a free entry
    // (all eight bytes 0) and places no contents.
    std::string name;
    std::uint16_t startSector = 0;
    std::uint16_t endSector = 0;
    // Written from startSector on, sector after sector, as far as it goes
    // (and never past the disk's last track).
    Bytes contents;
};

struct DataDisk {
    std::vector<DataDiskFile> files;  // directory entries from entry 0 on
    int cylinders = 80;
    std::uint8_t fill = 0xE5;         // bytes of sectors no file covers
    std::string name = "DATA DISK";
};

// The disk as a D88Disk, ready to be damaged further or built.
D88Disk makeDataDisk(const DataDisk& layout);

// The 2,048 directory bytes for the given entries.
Bytes dataDirectory(const std::vector<DataDiskFile>& files);

// Contents of `sectors` whole sectors, each sector marked with its own
// logical number and a running pattern, so a misplaced sector shows.
Bytes patternFile(int firstSector, int sectors);

}  // namespace fixtures
