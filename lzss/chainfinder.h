// The fast packer's match finder: hash chains of the history positions at
// two key lengths, 6 and 3 bytes. Putting a position in costs two table
// writes; a search walks the chain of the longer key first, and is exact
// all the same, since every position that shares k bytes or more with the
// key is in the key's chain of length k: a chain that gives a match of k
// bytes or more holds the longest, and one that gives none caps what the
// shorter chain can give at k - 1, where its walk can stop.
//
// A search answers for two windows at once: the whole window of 4096 bytes,
// and the 4078 bytes that the classic encoder sees (the ring less its
// lookahead), whose greedy parse the fast packer follows.
//
// The tables hold positions modulo 2^16, small enough to stay in the
// processor's nearest caches. A chain runs from the newest position back,
// each link further back than the one before, and its walk ends at the
// first that is not: the real chain's positions within the window all come
// before any entry that is older than 2^16 positions (which may seem to lie
// anywhere), and every source met is compared byte by byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "packhistory.h"
#include "treefinder.h"

namespace lzss::packing {

constexpr std::uint32_t kClassicWindow = kWindowSize - kMaxLength;

struct Found {
    Match any;      // the longest match in the whole window
    Match classic;  // the longest within kClassicWindow bytes
};

class ChainFinder {
public:
    static constexpr unsigned kLevels = 2;
    // From the longest down to the shortest match, 3 bytes.
    static constexpr std::uint32_t kKeyLengths[kLevels] = {6, 3};

    ChainFinder() : tables(new std::uint16_t[kTableSize]()) {}

    // Takes history position `pos` as the current one; positions come in
    // order, and each is put in after its search.
    void moveTo(const History& history, std::uint64_t pos) {
        key = history.at(pos);
        name = static_cast<std::uint16_t>(pos);
        headsAt(key, heads);
    }
    // Puts the current position in; `left` is the number of history bytes
    // from it on (3 or more).
    void insert(std::uint32_t left) {
        const std::size_t slot = name % kWindowSize;
        std::uint16_t* const t = tables.get();
        for (unsigned level = 0; level < kLevels; ++level) {
            if (left < kKeyLengths[level]) continue;
            t[kLinks + level * kWindowSize + slot] = t[heads[level]];
            t[heads[level]] = name;
        }
    }
    // The longest matches at the current position, of `limit` bytes at most
    // (3 to 18). `known` is a match already known there (or none);
    // `classicToo` asks for the classic window's as well.
    Found search(std::uint32_t limit, Match known, bool classicToo) const;

private:
    static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    static constexpr unsigned kBits[kLevels] = {13, 14};
    // One table: the heads of each level (the newest position of each
    // hash), then per level and window slot the link to the one before.
    // One slot per window position: a search reads the link of a source at
    // most 4096 back before the current position takes its slot.
    static constexpr std::size_t kHeadsAt[kLevels] = {0, std::size_t{1} << kBits[0]};
    static constexpr std::size_t kLinks = kHeadsAt[kLevels - 1] + (std::size_t{1} << kBits[kLevels - 1]);
    static constexpr std::size_t kTableSize = kLinks + kLevels * kWindowSize;

    // The head entries of the key at `at`: of its first 8 bytes, read as
    // a little-endian number, the top ones are shifted out.
    static void headsAt(const std::uint8_t* at, std::size_t* out) {
        std::uint64_t first8;
        std::memcpy(&first8, at, 8);
        if constexpr (std::endian::native == std::endian::big) first8 = __builtin_bswap64(first8);
        for (unsigned level = 0; level < kLevels; ++level) {
            const std::uint64_t mixed = (first8 << (8 * (8 - kKeyLengths[level]))) * kMultiplier;
            out[level] = kHeadsAt[level] + static_cast<std::size_t>(mixed >> (64 - kBits[level]));
        }
    }

    const std::uint8_t* key = nullptr;
    std::uint16_t name = 0;  // the current position modulo 2^16
    std::size_t heads[kLevels] = {};  // the current position's head entries
    std::unique_ptr<std::uint16_t[]> tables;
};

}  // namespace lzss::packing
