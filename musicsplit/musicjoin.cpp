/*
 * Works out the layout of joined archives without touching a file. For offset tables, one function
 * bounds the whole archive to 32 bits and the other relies on that bound when it writes the
 * entries. For size tables, one list ties archive, table and file name together, and the lookups
 * by count and by table both search it.
 */
#include "musicjoin.h"

#include <algorithm>
#include <limits>

#include "bytes.h"

namespace musicsplit {

namespace {

constexpr std::size_t kEntrySize = 4;
constexpr std::uint64_t kLargestOffset = std::numeric_limits<std::uint32_t>::max();

struct TableChoice {
    SizeTableArchive archive;
    SizeTable table;
    const char* name;
};

// Within each archive the smaller count comes first; pieceCounts keeps this order and sorts
// nothing.
const TableChoice kTables[] = {
    {SizeTableArchive::MusicDat, musicSizes24272, kMusicDatName},
    {SizeTableArchive::MusicDat, musicSizes37114, kMusicDatName},
    {SizeTableArchive::Mdt, mdtSizes, kMdtName},
    {SizeTableArchive::Mdt, mdtDatSizes, kMdtDatName},
};

}  // namespace

std::optional<std::uint32_t> offsetTableArchiveSize(std::span<const std::uint64_t> segmentSizes) {
    if (segmentSizes.empty() || segmentSizes.size() > kLargestOffset / kEntrySize) return std::nullopt;
    // Every segment starts at an offset that must fit the table's entries;
    // the last one runs to the end of the file, whose size the splitter
    // also takes in 32 bits.
    std::uint64_t end = kEntrySize * std::uint64_t{segmentSizes.size()};
    for (const std::uint64_t size : segmentSizes) {
        // Compared by subtraction, since end + size could wrap in 64 bits; end never exceeds the
        // limit, so the difference cannot wrap either.
        if (size > kLargestOffset - end) return std::nullopt;
        end += size;
    }
    return static_cast<std::uint32_t>(end);
}

std::optional<std::vector<std::uint8_t>> offsetTable(std::span<const std::uint64_t> segmentSizes) {
    if (!offsetTableArchiveSize(segmentSizes)) return std::nullopt;
    std::vector<std::uint8_t> table(kEntrySize * segmentSizes.size());
    std::uint64_t at = table.size();
    for (std::size_t k = 0; k < segmentSizes.size(); ++k) {
        // Sizes 10, 0 and 5 give a table of 12 bytes with the entries 12, 22, 22; the equal pair
        // marks the empty slot. The size check above keeps the cast from losing bits.
        kit::putLe32(table.data() + kEntrySize * k, static_cast<std::uint32_t>(at));
        at += segmentSizes[k];
    }
    return table;
}

SizeTable tableForPieceCount(SizeTableArchive archive, std::size_t count) {
    for (const TableChoice& choice : kTables)
        if (choice.archive == archive && entryCount(choice.table) == count) return choice.table;
    return {};
}

std::string archiveNameFor(SizeTableArchive archive, SizeTable table) {
    for (const TableChoice& choice : kTables)
        if (choice.archive == archive && choice.table.data() == table.data()) return choice.name;
    return {};
}

std::vector<std::size_t> pieceCounts(SizeTableArchive archive) {
    std::vector<std::size_t> counts;
    for (const TableChoice& choice : kTables)
        if (choice.archive == archive) counts.push_back(entryCount(choice.table));
    return counts;
}

std::optional<SizeMismatch> firstSizeMismatch(SizeTable table, std::span<const std::uint64_t> sizes) {
    for (std::size_t n = 0; n < sizes.size(); ++n) {
        // Behind the table's end 0 is wanted, so a further piece with any bytes is a mismatch.
        // Missing pieces are not noticed here; the count is matched in tableForPieceCount.
        const std::int32_t wanted = n < entryCount(table) ? table[n] : 0;
        if (sizes[n] != static_cast<std::uint64_t>(wanted)) return SizeMismatch{n, sizes[n], wanted};
    }
    return std::nullopt;
}

}  // namespace musicsplit
