// The cheapest parse of the data into literals (9 bits each with their
// flag bit) and pairs (17 bits), as a shortest path over the data
// positions: from position i a literal leads to i + 1 and a pair to i + 3
// ... i + M, M the longest match at i, since every shorter length of a
// match is a match as well. Fewest bits make fewest bytes.
//
// Positions are settled in order. Only a span of them is kept: behind the
// newest, the cheapest ways to the positions still open all come back to
// one common position, and everything before it can be written at once.
// Among ways of equal cost the one with the shortest last item is kept,
// which makes the ways meet (in a run of zeros, at multiples of 18). Should
// they not meet within the span, the way to the newest settled position is
// written as it is (a forced commit, counted: the result may then be a few
// bits from the least).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "streamwriter.h"
#include "treefinder.h"

namespace lzss::packing {

class ShortestParse {
public:
    // Keeps `span` positions (a power of two, 64 or more).
    static constexpr std::size_t kSpan = std::size_t{1} << 15;
    ShortestParse(std::span<const std::uint8_t> data, StreamWriter& out, std::size_t span = kSpan);
    // The longest match at the next data position (0, 1, ... in turn).
    void offer(Match match);
    // After the last position: writes what is left.
    void finish();
    std::uint64_t forcedCommits() const { return forced; }

private:
    static constexpr std::uint64_t kMergeEvery = 1024;
    static constexpr std::uint64_t kUnreached = UINT64_MAX;

    std::size_t slot(std::uint64_t at) const { return static_cast<std::size_t>(at & (span - 1)); }
    void reach(std::uint64_t to, std::uint64_t cost, std::uint32_t length, std::uint32_t distance);
    // The newest position through which the cheapest ways to every open
    // position pass (the root when they meet no later).
    std::uint64_t meetingPoint() const;
    // Writes the way from the root to `to`, which becomes the root.
    void commit(std::uint64_t to);

    std::span<const std::uint8_t> data;
    StreamWriter& out;
    std::size_t span;
    // Per kept position: the cheapest cost found, and the last item of that
    // way (its length, 1 for a literal, and its distance).
    std::unique_ptr<std::uint64_t[]> cost;
    std::unique_ptr<std::uint8_t[]> length;
    std::unique_ptr<std::uint16_t[]> distance;
    std::unique_ptr<std::uint32_t[]> way;  // scratch for commit: the way's positions, back from its end
    std::uint64_t root = 0;  // written up to here
    std::uint64_t next = 0;  // the next position to settle
    std::uint64_t forced = 0;
};

}  // namespace lzss::packing
