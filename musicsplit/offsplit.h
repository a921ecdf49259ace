// offsplit: cuts offset-table archives into numbered ".MLD" files.
//
// An archive begins with a table of u32 offsets (little-endian):
//   0      4  entry 0: start of the first segment and size of the table (T)
//   4k     4  entry k (4k < T): start of segment k, end of segment k-1
//   T      .. segment data
// Slot k runs from entry k (cur) to entry k+1 (next); when entry k+1 would
// lie at offset T, next is the file's size, so the last slot runs to the end.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "fileaccess.h"

namespace offsplit {

// Cuts one archive already in memory: prints a line per slot and writes
// each non-empty slot to "<base><nn>.MLD". `fileSize` is the size found by
// name (the end of the last slot). A segment name that names one of the
// run's `inputs` counts as a file that cannot be created. Raises
// SplitFailure, which ends the work on this archive; segment files written
// before it stay.
void splitContents(const std::string& base, std::uint32_t fileSize, std::span<const std::uint8_t> contents,
                   const RunInputs& inputs);

// Reads the archive `name` and cuts it (splitContents) beside itself.
void splitFile(const std::string& name, const RunInputs& inputs);

// The whole program: each argument in turn, a failure reported on one line
// and the next argument taken; returns the exit code.
int run(int argc, char** argv);

}  // namespace offsplit
