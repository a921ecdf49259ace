#include "treefinder.h"

#include <algorithm>

namespace lzss::packing {

namespace {

std::uint32_t hash3(const std::uint8_t* p, unsigned bits) {
    const std::uint32_t key = p[0] | p[1] << 8 | p[2] << 16;
    return (key * 2654435761u) >> (32 - bits);
}

Match atLeastThree(Match m) { return m.length >= kMinLength ? m : Match{}; }

}  // namespace

TreeFinder::TreeFinder()
    : children(new std::uint32_t[2 * kSlots]()), roots(new std::uint32_t[kRoots]()) {}

Match TreeFinder::insert(const History& history, std::uint64_t pos, std::uint32_t limit) {
    if (names.full(pos)) {
        PositionNames::lower(children.get(), 2 * kSlots);
        PositionNames::lower(roots.get(), kRoots);
        names.moved();
    }
    const std::uint8_t* const key = history.at(pos);
    const std::uint32_t name = names.name(pos);
    std::uint32_t* const root = &roots[hash3(key, kHashBits)];
    std::uint32_t node = *root;
    *root = name;
    // Where the next node smaller (larger) than the key is hung, and how
    // many bytes the key shares with the smaller (larger) side so far:
    // every node between them shares at least the lesser of the two.
    std::uint32_t* smaller = &children[2 * (name % kSlots)];
    std::uint32_t* larger = smaller + 1;
    std::uint32_t smallerLength = 0;
    std::uint32_t largerLength = 0;
    Match best;
    for (;;) {
        const std::uint32_t distance = name - node;
        if (distance > kWindowSize) {
            *smaller = *larger = 0;
            return atLeastThree(best);
        }
        std::uint32_t* const pair = &children[2 * (node % kSlots)];
        const std::uint8_t* const source = key - distance;
        const std::uint32_t length = commonLength(source, key, std::min(smallerLength, largerLength), limit);
        if (length > best.length) {
            best = {length, distance};
            if (length == limit) {
                // The same key: the new node takes the old one's place.
                *smaller = pair[0];
                *larger = pair[1];
                return atLeastThree(best);
            }
        }
        if (source[length] < key[length]) {
            *smaller = node;
            smaller = pair + 1;
            node = *smaller;
            smallerLength = length;
        } else {
            *larger = node;
            larger = pair;
            node = *larger;
            largerLength = length;
        }
    }
}

}  // namespace lzss::packing
