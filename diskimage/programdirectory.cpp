/*
 * Translates between the bytes of the program disk's directory sector and entries, and between
 * block numbers and places on the disk. programEntry is the one decoder, which programEntries runs
 * over the extracted indices, and putProgramEntry is its counterpart for writing. Block numbers
 * are the common currency: programOverlaps compares entries by them, and readablePieces turns each
 * into a stretch of the image file through blockPlace and the locator.
 */
#include "programdirectory.h"

#include "bytes.h"
#include "overlaps.h"

namespace diskcore {

using namespace programdisk;

BlockPlace blockPlace(std::uint32_t block) {
    // Block 45 gives track 1, sector 4 and offset 256: 45 is 32 + 13, and 13 is three whole
    // sectors of four blocks and one block more.
    return BlockPlace{block >> 5, ((block >> 2) & 7) + 1, (block & 3) * kBlockSize};
}

std::optional<ProgramEntry> programEntry(std::span<const std::uint8_t, kDirectorySize> directory, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= kEntryCount) return std::nullopt;
    const std::uint8_t* bytes = directory.subspan(programEntryOffset(index), kEntrySize).data();
    const ProgramEntry entry{index, kit::le16(bytes + kStartAddressOffset), bytes[kBlockCountOffset]};
    if (entry.startAddress == 0) return std::nullopt;
    return entry;
}

std::vector<ProgramEntry> programEntries(std::span<const std::uint8_t, kDirectorySize> directory) {
    std::vector<ProgramEntry> entries;
    for (const int index : kExtractedEntries)
        if (const std::optional<ProgramEntry> entry = programEntry(directory, index)) entries.push_back(*entry);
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
        // Stops instead of skipping the block, because a file's bytes are delivered in one run and
        // nothing after a gap would be reached.
        if (!sector || sector->size < kSectorSize) break;
        appendPiece(pieces, Piece{sector->offset + place.offset, kBlockSize});
    }
    return pieces;
}

}  // namespace diskcore
