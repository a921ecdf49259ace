// musicdat: cuts "MUSIC.DAT" in the current folder into MUSIC00.MLD,
// MUSIC01.MLD, ... by the size table that belongs to its exact size.
#pragma once

#include <cstdint>
#include <span>

#include "sizetables.h"

namespace musicdat {

using musicsplit::SizeTable;

// The table for an archive of `size` bytes; empty when no table fits.
SizeTable musicTableFor(long size);

// Prints "rsize = <size>" and writes the segment files of `archive` by the
// table of its size; "error" and no further files when one cannot be
// written. False, with nothing printed or written, when no table fits.
bool splitMusicDat(std::span<const std::uint8_t> archive);

// The whole program; returns the exit code.
int run();

}  // namespace musicdat
