// The fast packer's match finder: hash chains of the history positions at
// two key lengths, 6 and 3 bytes. Putting a position in costs two table
// writes; a search walks the chain of the longer key first, and is exact
// all the same, since every position that shares k bytes or more with the
// key is in the key's chain of length k: a chain that gives a match of k
// bytes or more holds the longest, and one that gives none caps what the
// shorter chain can give at k - 1.
//
// A search looks as far back as the classic encoder does, 4078 bytes (the
// ring less its lookahead): the fast packer follows its greedy parse, and
// the 18 window positions further back add next to nothing.
//
// The tables hold positions modulo 2^16. A chain runs from the newest
// position back, each link further back than the one before, and its walk
// ends at the first that is not: the real chain's positions within the
// window all come before any entry that is older than 2^16 positions (which
// may seem to lie anywhere), and every source met is compared byte by byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "packhistory.h"
#include "treefinder.h"

namespace lzss::packing {

constexpr std::uint32_t kClassicWindow = kWindowSize - kMaxLength;

class ChainFinder {
public:
    // Where a position's chains start in the tables.
    struct Heads {
        std::size_t longKey;
        std::size_t shortKey;
    };

    ChainFinder() : tables(new std::uint16_t[kTableSize]()) {}

    // The heads of the position whose bytes (and 8 more, the history's
    // slack past its end) are at `at`.
    static Heads headsAt(const std::uint8_t* at) {
        std::uint64_t first8;
        std::memcpy(&first8, at, 8);
        if constexpr (std::endian::native == std::endian::big) first8 = __builtin_bswap64(first8);
        // The bytes past the key shifted out, the rest mixed into the top.
        const std::uint64_t longMixed = (first8 << (8 * (8 - kLongKey))) * kMultiplier;
        const std::uint64_t shortMixed = (first8 << (8 * (8 - kShortKey))) * kMultiplier;
        return {kLongHeads + static_cast<std::size_t>(longMixed >> (64 - kLongBits)),
                kShortHeads + static_cast<std::size_t>(shortMixed >> (64 - kShortBits))};
    }
    // Asks for the heads ahead of a search that needs them.
    void prefetch(Heads h) const {
        __builtin_prefetch(tables.get() + h.longKey);
        __builtin_prefetch(tables.get() + h.shortKey);
    }
    // Puts history position `pos` in, whose bytes are at `at`; positions
    // come in order, each after its search.
    void insert(const std::uint8_t* at, std::uint64_t pos) {
        const Heads h = headsAt(at);
        std::uint16_t* const t = tables.get();
        const auto name = static_cast<std::uint16_t>(pos);
        const std::size_t slot = name % kWindowSize;
        t[kLongLinks + slot] = t[h.longKey];
        t[h.longKey] = name;
        t[kShortLinks + slot] = t[h.shortKey];
        t[h.shortKey] = name;
    }
    // The longest match at history position `pos` (bytes at `at`) within
    // kClassicWindow bytes back, of `limit` bytes at most (3 to 18); the
    // distance is one that gives it. `known` is a match already known there
    // (or none), and only a longer one is looked for, longer than `floor`
    // too; `known` comes back when there is none.
    Match longest(const std::uint8_t* at, std::uint64_t pos, std::uint32_t limit, Match known,
                  std::uint32_t floor = 0) const;

private:
    static constexpr std::uint32_t kLongKey = 6;
    static constexpr std::uint32_t kShortKey = 3;
    static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    static constexpr unsigned kLongBits = 15;
    static constexpr unsigned kShortBits = 16;
    // One table: the heads of each key length (the newest position of each
    // hash), then per key length and window slot the link to the one
    // before. One slot per window position: a search reads the link of a
    // source at most 4096 back before the current position takes its slot.
    static constexpr std::size_t kLongHeads = 0;
    static constexpr std::size_t kShortHeads = kLongHeads + (std::size_t{1} << kLongBits);
    static constexpr std::size_t kLongLinks = kShortHeads + (std::size_t{1} << kShortBits);
    static constexpr std::size_t kShortLinks = kLongLinks + kWindowSize;
    static constexpr std::size_t kTableSize = kShortLinks + kWindowSize;

    std::unique_ptr<std::uint16_t[]> tables;
};

}  // namespace lzss::packing
