// Which directory entries of one disk share space: in O(n log n) plus the
// number of pairs found.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace diskcore {

// The units (logical sectors of a data disk, 256-byte blocks of the program
// disk) that one entry covers, both ends included.
struct Extent {
    int entry = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// For every entry given, the other entries whose extents share a unit with
// its own, ascending. Entries are told apart by their `entry` number.
std::map<int, std::vector<int>> overlapsOf(std::vector<Extent> extents);

}  // namespace diskcore

namespace ardane {
using diskcore::Extent;
using diskcore::overlapsOf;
}  // namespace ardane
