// The cheapest parse of the data into literals (9 bits each with their
// flag bit) and pairs (17 bits), as a shortest path over the states (data
// position, count of items so far modulo 8): from position i a literal
// leads to i + 1 and a pair to i + 3 ... i + M, M the longest match at i,
// since every shorter length of a match is a match as well, each to the
// next count. Fewest bits make fewest bytes, and a way that ends at a count
// of 0 is a stream whose last group holds all eight items.
//
// Positions are settled in order, each from the 18 before it: a literal
// from the one before, or a pair from an earlier one whose match reaches
// it. Per count the pairs' starts are kept in a queue by cost, so that
// settling a position takes the same few steps whatever the match lengths:
// a start that a later one costs no less than is dropped from its back
// (the later one's match reaches as far, being the same source's copy
// going on), and one whose match no longer reaches, from its front. The
// last item of each state's cheapest way is kept for every position since
// the root: behind the newest, the
// cheapest ways to all states still open come back to one common state,
// and everything before it is written at once. Among ways of equal cost
// the one with the shortest last item is kept, which makes the ways meet
// (in a run of zeros, at multiples of 18). Where they stay apart, the
// record grows with the stretch, 8 bytes a position, so that the parse is
// exact on every input; the common state is looked for again after twice
// the stretch each time it is not found, which keeps the search linear.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>

#include "streamwriter.h"
#include "treefinder.h"

namespace lzss::packing {

class ShortestParse {
public:
    ShortestParse(std::span<const std::uint8_t> data, StreamWriter& out);
    // The longest match at the next data position (0, 1, ... in turn).
    void offer(Match match);
    // After the last position: writes the cheapest way to the end, among
    // the ways of a multiple of eight items when `wholeGroup` and one
    // exists. True when the stream written holds such a count.
    bool finish(bool wholeGroup);
    // The most positions held at once, from the root to the newest.
    std::uint64_t longestStretch() const { return longest; }

private:
    static constexpr std::uint32_t kCounts = 8;
    static constexpr std::uint64_t kRing = 32;  // a power of two past 18
    static constexpr std::uint64_t kMergeEvery = 1024;
    // Far above any cost, and so with an item's bits added.
    static constexpr std::uint64_t kUnreached = UINT64_MAX / 2;
    // A record: bits 5c..5c+4 the last item's length of the cheapest way
    // to (position, count c), 1 for a literal, 0 for none; bits 40..51 the
    // distance less one of the longest match at the position; bits 52..56,
    // while a way is written, the length of its item that starts there.
    static constexpr unsigned kDistanceShift = 40;
    static constexpr unsigned kForwardShift = 52;

    using State = std::uint64_t;  // position * 8 + count
    static State stateOf(std::uint64_t position, std::uint32_t count) { return position * kCounts + count; }

    std::uint64_t& record(std::uint64_t position) { return records[position - base]; }
    std::uint32_t lastItem(State state) {
        return static_cast<std::uint32_t>(record(state / kCounts) >> (5 * (state % kCounts)) & 31);
    }
    State before(State state) {
        return stateOf(state / kCounts - lastItem(state), static_cast<std::uint32_t>((state + kCounts - 1) % kCounts));
    }
    // The costs and the record of the next position, whose longest match
    // is `match`.
    void settle(Match match);
    // The newest state through which the cheapest ways to every open state
    // pass (the root when they meet no later).
    State meetingPoint();
    // Writes the way from the root to `to`, which becomes the root.
    void commit(State to);

    std::span<const std::uint8_t> data;
    StreamWriter& out;
    // Per position of the last 32, the states' costs and the longest match.
    std::uint64_t cost[kRing][kCounts];
    std::uint8_t matchLength[kRing] = {};
    // Per count, the starts of pairs that may reach the next position:
    // positions in order and costs rising, from `head` to `tail`.
    struct Starts {
        std::uint64_t position[kRing];
        std::uint64_t reach[kRing];  // the position its match reaches
        std::uint64_t cost[kRing];
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
    };
    Starts starts[kCounts];
    // From the root's position on, in pieces of a fixed size: no copy as
    // they grow.
    std::deque<std::uint64_t> records;
    std::uint64_t base = 0;  // the position of records.front()
    State root = 0;              // written up to here
    std::uint64_t next = 0;      // the next position to settle
    std::uint64_t nextSearch = kMergeEvery;
    std::uint64_t longest = 0;
};

}  // namespace lzss::packing
