// The other direction of the splitters: music archives made from their
// pieces, so that each splitter gives the pieces back. Part of the music
// core: tables and sizes over bytes, no file (ardane reads and writes them).
//   offset-table archive: a table of u32 offsets, one per segment (entry k
//     is where segment k starts; entry 0 is also the table's size), then
//     the segments in order, the last one running to the end of the file;
//     an empty segment is an empty slot
//   MUSIC.DAT and MDT / MDT.DAT: the pieces back to back, each as long as
//     the built-in size table that their count selects fixes
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archivenames.h"
#include "sizetables.h"

namespace musicsplit {

using ByteSpan = std::span<const std::uint8_t>;

// The size of the offset-table archive of segments of these sizes; nothing
// when there is no segment or when an offset, or the archive's size, would
// not fit in 32 bits.
std::optional<std::uint32_t> offsetTableArchiveSize(std::span<const std::uint64_t> segmentSizes);

// The offset table of segments of these sizes, which follow it back to
// back to make the archive; nothing where offsetTableArchiveSize gives
// nothing.
std::optional<std::vector<std::uint8_t>> offsetTable(std::span<const std::uint64_t> segmentSizes);

// The table that `count` pieces select (44 or 62 pieces of MUSIC.DAT; 21
// pieces of MDT, 30 of MDT.DAT); empty when no table has that count.
SizeTable tableForPieceCount(SizeTableArchive archive, std::size_t count);

// The file a table is cut from: "MUSIC.DAT", "MDT" or "MDT.DAT".
std::string archiveNameFor(SizeTableArchive archive, SizeTable table);

// The counts of pieces that select a table, in ascending order.
std::vector<std::size_t> pieceCounts(SizeTableArchive archive);

// The first piece whose size its table fixes otherwise.
struct SizeMismatch {
    std::size_t piece;
    std::uint64_t size;
    std::int32_t wanted;
};
std::optional<SizeMismatch> firstSizeMismatch(SizeTable table, std::span<const std::uint64_t> sizes);

}  // namespace musicsplit
