// mdtsplit: cuts "MDT" (or, when that cannot be opened, "MDT.DAT") in the
// current folder into mdt.000, mdt.001, ... by the size table of the name
// it was found under.
#pragma once

#include <cstdint>
#include <span>

#include "sizetables.h"

namespace mdtsplit {

using musicsplit::SizeTable;

// Prints "file size = <archiveSize>" and writes the segments of `data` (the
// archive's bytes from its start, at most archiveSize of them) by `table`,
// one line each. A segment that crosses the end of `data` is written cut
// short and told of; segments beyond it are not written. "error" and no
// further files when a segment file cannot be written.
void splitMdt(long archiveSize, std::span<const std::uint8_t> data, SizeTable table);

// The whole program; returns the exit code.
int run();

}  // namespace mdtsplit
