// The built-in size tables of musicdat and mdtsplit: the sizes of the
// music files that lie back to back from offset 0 of the archive, each
// table ended by a 0 entry.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace musicsplit {

using SizeTable = std::span<const std::int32_t>;

// The two size-table archives, by their fixed names, and the pieces they
// are cut into (pieceName, archivenames.h).
enum class SizeTableArchive { MusicDat, Mdt };
inline constexpr char kMusicDatName[] = "MUSIC.DAT";
inline constexpr char kMdtName[] = "MDT";
inline constexpr char kMdtDatName[] = "MDT.DAT";

// MUSIC.DAT of 37114 bytes: 62 files, MUSIC00.MLD to MUSIC61.MLD.
inline constexpr std::array<std::int32_t, 63> musicSizes37114 = {
    518, 459, 677, 633, 458, 978, 374, 978, 476, 365,    // 00-09
    401, 182, 1019, 747, 420, 611, 468, 591, 525, 470,   // 10-19
    731, 933, 569, 702, 671, 283, 753, 703, 1184, 371,   // 20-29
    370, 359, 595, 436, 298, 163, 356, 673, 178, 800,    // 30-39
    131, 579, 401, 683,                                  // 40-43
    386, 578, 1225, 399, 641, 1076,                      // 44-49
    194, 583, 1205, 492, 620, 666, 660, 635, 778, 489,   // 50-59
    798, 1417,                                           // 60-61
    0,
};

// MUSIC.DAT of 24272 bytes: the first 44 files of the larger archive.
inline constexpr std::array<std::int32_t, 45> musicSizes24272 = {
    518, 459, 677, 633, 458, 978, 374, 978, 476, 365,    // 00-09
    401, 182, 1019, 747, 420, 611, 468, 591, 525, 470,   // 10-19
    731, 933, 569, 702, 671, 283, 753, 703, 1184, 371,   // 20-29
    370, 359, 595, 436, 298, 163, 356, 673, 178, 800,    // 30-39
    131, 579, 401, 683,                                  // 40-43
    0,
};

// "MDT": 21 files, mdt.000 to mdt.020.
inline constexpr std::array<std::int32_t, 22> mdtSizes = {
    636, 763, 626, 706, 941, 723, 929, 504, 2016, 787,       // 000-009
    1160, 2619, 2756, 886, 1147, 605, 1245, 635, 496, 1159,  // 010-019
    656,                                                     // 020
    0,
};

// "MDT.DAT": 30 files, mdt.000 to mdt.029.
inline constexpr std::array<std::int32_t, 31> mdtDatSizes = {
    6855, 1245, 1159, 605, 656, 635, 496, 929, 504, 636,     // 000-009
    763, 626, 941, 723, 706, 787, 2756, 2619, 1160, 2016,    // 010-019
    1147, 886, 687, 2187, 3199, 1526, 1763, 843, 8248, 335,  // 020-029
    0,
};

// Entries before the ending 0.
constexpr std::size_t entryCount(SizeTable table) {
    std::size_t n = 0;
    while (n < table.size() && table[n] != 0) ++n;
    return n;
}

// Sum of the entries before the ending 0: the bytes the table covers.
constexpr std::int64_t tableTotal(SizeTable table) {
    std::int64_t total = 0;
    for (std::size_t n = 0; n < entryCount(table); ++n) total += table[n];
    return total;
}

// Every entry before the 0 is a real size, and the 0 is the last entry.
constexpr bool wellFormed(SizeTable table) {
    const std::size_t n = entryCount(table);
    if (n + 1 != table.size()) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (table[i] <= 0) return false;
    return true;
}

static_assert(wellFormed(musicSizes37114) && wellFormed(musicSizes24272));
static_assert(wellFormed(mdtSizes) && wellFormed(mdtDatSizes));

}  // namespace musicsplit
