/*
 * Reads entries out of the directory sector, writes them back, and maps their blocks to places on
 * the disk and in the image file. Reading and writing use the same field offsets, so an entry put
 * back unchanged leaves the sector as it was.
 */
#include "programdirectory.h"

#include "bytes.h"
#include "overlaps.h"

namespace ardane {

using namespace programdisk;

BlockPlace blockPlace(std::uint32_t block) {
    // Block 77 lies on track 2, in sector (19 & 7) + 1 = 4, at byte 1 x 256 = 256.
    return BlockPlace{block >> 5, ((block >> 2) & 7) + 1, (block & 3) * kBlockSize};
}

std::vector<ProgramEntry> programEntries(std::span<const std::uint8_t, kDirectorySize> directory) {
    std::vector<ProgramEntry> entries;
    for (const int index : progdisk::kExtractedEntries) {
        const std::optional<progdisk::EntrySpan> span = progdisk::decodeEntry(directory.data(), index);
        // Unused entries are skipped, so a position in the result is not a directory index; each
        // entry carries its own.
        if (!span) continue;
        const std::uint8_t* bytes = directory.data() + programEntryOffset(index);
        entries.push_back(ProgramEntry{index, kit::le16(bytes + kStartAddressOffset), bytes[kBlockCountOffset]});
    }
    return entries;
}

void putProgramEntry(std::span<std::uint8_t, kDirectorySize> directory, const ProgramEntry& entry) {
    std::uint8_t* bytes = directory.data() + programEntryOffset(entry.index);
    kit::putLe16(bytes + kStartAddressOffset, entry.startAddress);
    bytes[kBlockCountOffset] = entry.blockCount;
}

std::map<int, std::vector<int>> programOverlaps(const std::vector<ProgramEntry>& entries) {
    std::vector<Extent> extents;
    for (const ProgramEntry& e : entries) extents.push_back({e.index, e.firstBlock(), e.lastBlock()});
    return overlapsOf(std::move(extents));
}

std::vector<Piece> readablePieces(const ProgramEntry& entry, const SectorLocator& locator) {
    std::vector<Piece> pieces;
    for (std::uint32_t block = entry.firstBlock(); block <= entry.lastBlock(); ++block) {
        const BlockPlace place = blockPlace(block);
        const std::optional<SectorLocation> sector = locator.programSector(place.track, place.sector);
        // Stops instead of skipping, so the pieces are always an unbroken beginning of the file.
        if (!sector || sector->size < kSectorSize) break;
        appendPiece(pieces, Piece{sector->offset + place.offset, kBlockSize});
    }
    return pieces;
}

}  // namespace ardane
