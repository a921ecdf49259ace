// Builds D88 image files for the sample and the tests: any track table,
// sector IDs in any stored order, dataSize fields unlike the data or the
// size code, chosen sectorCount and diskSize values, and several disks in
// one file.
//
// Disk header (688 bytes): name 0x00 (17), reserved 0x11 (9), write protect
// 0x1A, media type 0x1B, diskSize 0x1C (u32), trackOffsets 0x20 (164 x u32).
// Sector header (16 bytes): c, h, r, n, sectorCount 0x04 (u16), density
// 0x06, deleted mark 0x07, status 0x08, reserved 0x09 (5), dataSize 0x0E (u16).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixturefiles.h"

namespace fixtures {

constexpr int kD88HeaderSize = 688;
constexpr int kD88SectorHeaderSize = 16;
constexpr int kD88TrackCount = 164;

struct D88Sector {
    std::uint8_t c = 0, h = 0, r = 1, n = 2;
    Bytes data;                                // the bytes stored after the header
    std::optional<std::uint16_t> dataSize;     // stored field; data.size() when unset
    std::optional<std::uint16_t> sectorCount;  // stored field; the track's sector count when unset
    std::uint8_t density = 0, deletedMark = 0, status = 0;
};

struct D88Track {
    std::vector<D88Sector> sectors;  // in stored order
};

struct D88Disk {
    std::string name;                         // up to 17 bytes
    std::map<int, D88Track> tracks;           // by track index (cylinder * 2 + head)
    std::optional<std::uint32_t> diskSize;    // stored field; the real size when unset
    std::map<int, std::uint32_t> offsetOverrides;  // stored trackOffsets entries
    Bytes tail;                               // bytes after the last track, inside the disk
};

// A sector of (128 << n) bytes, each byte `fill`, with its ID.
D88Sector makeSector(int c, int h, int r, int n, std::uint8_t fill);
// The same with the given data.
D88Sector makeSector(int c, int h, int r, int n, Bytes data);

// One disk: header, then the tracks in ascending index order.
Bytes buildD88Disk(const D88Disk& disk);
// Several disks back to back.
Bytes buildD88(const std::vector<D88Disk>& disks);

}  // namespace fixtures
