/*
 * Turns the raw bytes of a data disk's directory into entries and back, and works out which
 * sectors an entry covers. Free slots are left out when reading, so an entry's index, not its
 * place in the vector, tells where it is written back and what the overlap map calls it. Sector
 * numbers are kept as stored; which of them can be read is found out through the locator.
 */
#include "datadirectory.h"

#include <algorithm>

#include "bytes.h"
#include "overlaps.h"

namespace diskcore {

using namespace datadisk;

// Logical sector 25, for example, is on track 2, so cylinder 1, head 0, and is sector 8 there.
DataSectorId dataSectorId(int logicalSector) {
    const int track = logicalSector / kSectorsPerTrack;
    return DataSectorId{track, track / 2, track % 2, logicalSector % kSectorsPerTrack + 1};
}

std::string DataEntry::formedName() const {
    std::string name;
    for (const std::uint8_t byte : nameBytes) {
        if (byte == ' ' || byte == 0) break;
        name += static_cast<char>(byte);
    }
    return name;
}

// Both ends are widened to signed before subtracting: start 10 and end 8 give -512.
std::int32_t DataEntry::size() const {
    return (static_cast<std::int32_t>(endSector) - static_cast<std::int32_t>(startSector) + 1) * kSectorSize;
}

std::uint32_t DataEntry::sectorCount() const {
    return endSector >= startSector ? static_cast<std::uint32_t>(endSector - startSector) + 1 : 0;
}

std::vector<DataEntry> dataEntries(std::span<const std::uint8_t> directory) {
    std::vector<DataEntry> entries;
    const std::size_t count = std::min<std::size_t>(directory.size() / kEntrySize, kEntryCount);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* bytes = directory.data() + dataEntryOffset(static_cast<int>(i));
        if (bytes[kNameOffset] == 0) continue;
        DataEntry entry;
        entry.index = static_cast<int>(i);
        std::copy_n(bytes + kNameOffset, kNameSize, entry.nameBytes.begin());
        entry.startSector = kit::le16(bytes + kStartSectorOffset);
        entry.endSector = kit::le16(bytes + kEndSectorOffset);
        entries.push_back(entry);
    }
    return entries;
}

void putDataEntry(std::span<std::uint8_t> directory, const DataEntry& entry) {
    std::uint8_t* bytes = directory.subspan(dataEntryOffset(entry.index), kEntrySize).data();
    std::copy(entry.nameBytes.begin(), entry.nameBytes.end(), bytes + kNameOffset);
    kit::putLe16(bytes + kStartSectorOffset, entry.startSector);
    kit::putLe16(bytes + kEndSectorOffset, entry.endSector);
}

std::map<int, std::vector<int>> dataOverlaps(const std::vector<DataEntry>& entries) {
    std::vector<Extent> extents;
    for (const DataEntry& e : entries)
        if (e.sectorCount() > 0) extents.push_back({e.index, e.startSector, e.endSector});
    std::map<int, std::vector<int>> overlaps = overlapsOf(std::move(extents));
    // Indexing adds an empty list where there is none, so entries without overlaps, and those
    // covering no sector, still have a key.
    for (const DataEntry& e : entries) overlaps[e.index];
    return overlaps;
}

std::vector<Piece> readablePieces(const DataEntry& entry, int disk, const SectorLocator& locator) {
    std::vector<Piece> pieces;
    const std::uint32_t count = entry.size() > 0 ? entry.sectorCount() : 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::optional<SectorLocation> sector = locator.dataSector(disk, entry.startSector + static_cast<int>(k));
        // Stops rather than skips: a gap would put later sectors at the wrong place in the file's
        // content.
        if (!sector || sector->size < kSectorSize) break;
        appendPiece(pieces, Piece{sector->offset, kSectorSize});
    }
    return pieces;
}

}  // namespace diskcore
