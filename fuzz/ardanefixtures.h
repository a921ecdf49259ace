// The images ardane's rebuild target extracts once and rebuilds from for
// every input, and what the seeds are made from: small data disks and a
// program disk with entries of every kind (across tracks, overlapping,
// empty, below size 0, past the disk).
#pragma once

#include <set>

#include "d88builder.h"
#include "datadisk.h"
#include "progdisk_builder.h"

namespace fuzzing {

inline fixtures::Bytes rebuildDataImage() {
    using namespace fixtures;
    DataDisk first;
    first.cylinders = 2;
    first.files = {
        {"PROG", 10, 14, patternFile(10, 5)}, {"DATA", 17, 19, patternFile(17, 3)}, {"DATA", 20, 20, patternFile(20, 1)},
        {},                                   {"COM1", 21, 22, patternFile(21, 2)}, {"AB", 24, 23, {}},
        {"OVR1", 25, 28, patternFile(25, 4)}, {"OVR2", 27, 30, patternFile(27, 4)}, {"LAST", 34, 40, patternFile(34, 7)},
    };
    DataDisk second;
    second.cylinders = 1;
    second.files = {{"ONE", 10, 12, patternFile(10, 3)}, {"\x83\x65\x83\x4C", 13, 13, patternFile(13, 1)}};
    return buildD88({makeDataDisk(first), makeDataDisk(second)});
}

// Three tracks of the program disk: what the entries reach, and no more.
inline fixtures::Bytes rebuildProgramImage() {
    using namespace fixtures;
    ProgramDisk disk;
    disk.setEntry(1, progAddress(0, 1), 2);
    disk.setEntry(2, progAddress(1, 1, 3), 2);
    disk.setEntry(10, progAddress(0, 8, 2), 4);
    disk.setEntry(11, progAddress(2, 7), 12);
    disk.setEntry(12, progAddress(1, 2), 3);
    disk.setEntry(13, progAddress(1, 3), 1);
    disk.setEntry(194, progAddress(40, 1), 2);
    std::set<int> absent;
    for (int t = 3; t < kProgTracks; ++t) absent.insert(t);
    return disk.d88(absent);
}

}  // namespace fuzzing
