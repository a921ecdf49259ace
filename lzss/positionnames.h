// The 32-bit names under which the match finders keep history positions in
// their tables: a position's name is its distance from a base plus 2 * 4096,
// so that the name 0, which every table starts with, lies out of every
// window. Before a name would pass 2^31 the base moves up by 2^30 and every
// table entry down by as much; an entry that would pass 0 is out of the
// window anyway and becomes 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "packhistory.h"

namespace lzss::packing {

class PositionNames {
public:
    // Table slots per position: twice the window, so that no two positions
    // in one window share a slot.
    static constexpr std::uint32_t kSlots = 2 * kWindowSize;

    std::uint32_t name(std::uint64_t pos) const { return static_cast<std::uint32_t>(pos - base) + kSlots; }
    // Whether the tables must move down (lower() on each, then moved())
    // before `pos` gets its name.
    bool full(std::uint64_t pos) const { return pos - base >= kLimit; }
    static void lower(std::uint32_t* table, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) table[k] = table[k] > kStep ? table[k] - kStep : 0;
    }
    void moved() { base += kStep; }

private:
    static constexpr std::uint64_t kStep = std::uint64_t{1} << 30;
    static constexpr std::uint64_t kLimit = (std::uint64_t{1} << 31) - kSlots;
    std::uint64_t base = 0;
};

}  // namespace lzss::packing
