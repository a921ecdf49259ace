// The packer's exact match finder: a binary search tree of the history
// positions in the window, keyed by their next 18 bytes, as the classic
// encoders keep one. A position is put in at the root, the tree below being
// split around its key on the way down; the nodes met on that way include
// the key's neighbours in sorted order, and so its longest match. Every node
// is older than the nodes above it, so the positions that have left the
// window (more than 4096 bytes back) are cut off where the way first meets
// one. A node whose key equals the new one is replaced by it.
//
// Every history position with 3 bytes or more left is put in, in order;
// the 4096 zeros too (those whose 18 bytes are all zeros only as their last).
#pragma once

#include <cstdint>
#include <memory>

#include "packhistory.h"
#include "positionnames.h"

namespace lzss::packing {

struct Match {
    std::uint32_t length = 0;    // 0 when there is none of 3 bytes or more
    std::uint32_t distance = 0;  // 1 to 4096
};

class TreeFinder {
public:
    TreeFinder();
    // Puts in history position `pos` and returns its longest match among the
    // 4096 positions before it, of `limit` bytes at most (3 to 18: what is
    // left of the history, or 18).
    Match insert(const History& history, std::uint64_t pos, std::uint32_t limit);

private:
    static constexpr std::uint32_t kSlots = PositionNames::kSlots;
    static constexpr unsigned kHashBits = 14;
    static constexpr std::size_t kRoots = std::size_t{1} << kHashBits;

    PositionNames names;
    std::unique_ptr<std::uint32_t[]> children;  // per slot: smaller, larger
    std::unique_ptr<std::uint32_t[]> roots;     // per hash of the first 3 bytes
};

}  // namespace lzss::packing
