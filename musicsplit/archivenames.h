// The names of the size-table archives' pieces, which musicdat and mdtsplit
// write and ardane's joiner reads back (the archives' own names:
// sizetables.h). Part of the music core.
#pragma once

#include <cstddef>
#include <string>

#include "sizetables.h"

namespace musicsplit {

// A piece's file name: "MUSIC%02d.MLD" or "mdt.%03d" with its number.
std::string pieceName(SizeTableArchive archive, std::size_t number);

}  // namespace musicsplit
