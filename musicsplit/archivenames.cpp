/*
 * Formats a piece's number into its archive's file name pattern.
 */
#include "archivenames.h"

#include <cstdio>

namespace musicsplit {

// The widths are minimums: 7 gives mdt.007, 1000 gives mdt.1000.
std::string pieceName(SizeTableArchive archive, std::size_t number) {
    char name[32];
    if (archive == SizeTableArchive::MusicDat)
        std::snprintf(name, sizeof name, "MUSIC%02zu.MLD", number);
    else
        std::snprintf(name, sizeof name, "mdt.%03zu", number);
    return name;
}

}  // namespace musicsplit
