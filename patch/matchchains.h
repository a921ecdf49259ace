// The delta encoder's match finder: hash chains over the positions of a
// buffer, keyed by their next kKeyLength bytes, with matches as long as
// the bytes agree (no window, no cap on length). One index holds every
// position of the source at once; another takes the target's positions as
// the encoder passes them, for copies within the target.
//
// The LZSS packer's finders (lzss/chainfinder.h, treefinder.h) are built
// around the 4096-byte window and the 18-byte pairs of that format: their
// tables hold positions modulo 2^16 in window slots, and their comparisons
// stop at 18 bytes. A delta needs references anywhere in a source of
// megabytes and matches of any length, which is another table.
//
// The hash reads its key byte by byte, so that the chains and so the
// encoder's choices are the same on every host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace patch {

class MatchChains {
public:
    static constexpr std::size_t kKeyLength = 8;
    // Chain links followed per search; a search that stops there may miss a
    // match further back, which costs size, never correctness.
    static constexpr unsigned kMaxSteps = 48;

    // An index for positions of `data` (at most 2^32 - 2 bytes).
    explicit MatchChains(std::span<const std::uint8_t> data);

    // Puts position `pos` in (positions come in increasing order); one
    // with fewer than kKeyLength bytes left is not kept.
    void insert(std::size_t pos);
    void insertAll();

    struct Found {
        std::size_t from = 0;
        std::size_t length = 0;  // 0: none of kKeyLength bytes or more
    };
    // The longest match for `key` (`keyLength` bytes of it readable) among
    // the positions put in, the newest first, each shorter than `limit`;
    // only one longer than `atLeast` counts. A match may run on past
    // `limit`, into the bytes of `key` itself when both lie in `data`.
    Found longest(const std::uint8_t* key, std::size_t keyLength, std::size_t limit, std::size_t atLeast) const;

private:
    static std::uint64_t hash(const std::uint8_t* p, unsigned bits);

    std::span<const std::uint8_t> data;
    unsigned bits;
    std::vector<std::uint32_t> heads;  // per hash: the newest position + 1, 0 for none
    std::vector<std::uint32_t> links;  // per position: the one before it + 1
};

// How many bytes from a and b agree, up to `limit`.
inline std::size_t commonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

}  // namespace patch
