// The raw sector dumps the kit reads: a disk's sectors one after another
// from the file's start, no header, told apart by the file's size alone.
// One table for all readers: progdisk reads the rows marked for it (its
// sector sources, sectorsource.h), ardane every row. Part of the disk core.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "datadirectory.h"

namespace diskcore {

struct RawGeometry {
    std::uint32_t baseOffset;
    std::uint8_t trackCount;
    std::uint8_t sectorsPerTrack;
    std::uint8_t sizeCode;

    constexpr std::uint32_t sectorBytes() const { return 128u << sizeCode; }
    constexpr std::uint32_t imageSize() const { return trackCount * sectorsPerTrack * sectorBytes(); }
};

// A whole data disk dumped sector after sector: 80 cylinders of two heads,
// 9 sectors of 512 bytes each (737,280 bytes). progdisk does not read it;
// d88dir reads no raw dumps at all.
inline constexpr RawGeometry kDataDiskGeometry{0, datadisk::kCylinders * 2, datadisk::kSectorsPerTrack,
                                               datadisk::kSizeCode};

struct RawGeometryRow {
    RawGeometry geometry;
    bool readByProgdisk;
};

// Every raw geometry, in the order they are tried; the sizes all differ.
inline constexpr RawGeometryRow kRawGeometryTable[] = {
    {{0, 80, 16, 1}, true},   // 327,680 bytes
    {{0, 154, 26, 1}, true},  // 1,025,024 bytes
    {{0, 154, 15, 2}, true},  // 1,182,720 bytes
    {{0, 154, 8, 3}, true},   // 1,261,568 bytes
    {kDataDiskGeometry, false},
};

namespace rawgeometry {

constexpr std::size_t progdiskRowCount() {
    std::size_t count = 0;
    for (const RawGeometryRow& row : kRawGeometryTable) count += row.readByProgdisk ? 1 : 0;
    return count;
}

constexpr bool sizesDiffer() {
    for (std::size_t i = 0; i < std::size(kRawGeometryTable); ++i)
        for (std::size_t j = i + 1; j < std::size(kRawGeometryTable); ++j)
            if (kRawGeometryTable[i].geometry.imageSize() == kRawGeometryTable[j].geometry.imageSize()) return false;
    return true;
}
static_assert(sizesDiffer(), "a raw dump is told by its size alone");

}  // namespace rawgeometry

// progdisk's geometries: the rows it reads, in the table's order.
inline constexpr std::array<RawGeometry, rawgeometry::progdiskRowCount()> kProgdiskGeometries = [] {
    std::array<RawGeometry, rawgeometry::progdiskRowCount()> geometries{};
    std::size_t at = 0;
    for (const RawGeometryRow& row : kRawGeometryTable)
        if (row.readByProgdisk) geometries[at++] = row.geometry;
    return geometries;
}();

// The geometry of a raw dump of `size` bytes, of any row; nothing for a
// size no row has.
constexpr std::optional<RawGeometry> rawGeometryOf(std::uint64_t size) {
    for (const RawGeometryRow& row : kRawGeometryTable)
        if (row.geometry.imageSize() == size) return row.geometry;
    return std::nullopt;
}

}  // namespace diskcore
