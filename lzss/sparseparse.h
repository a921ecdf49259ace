// The cheapest parse over a chosen set of positions, for the fast packer: a
// pair may start only at an offered position, with any length from 3 up to
// that position's longest match; literals go anywhere. So a way from one
// offered position to the next is either literals only, or a pair from the
// first, as long as it fits, and literals after it. The fast packer offers
// every position of the classic greedy parse from where the ways begin to
// where they meet again, which is then one of the ways weighed: what this
// parse writes is never larger.
//
// The way to a position is the cheapest of: literals from the position
// offered before it, or a pair from an open position, one whose match
// reaches past every position offered since (a later position at or past
// its match's end does as well from there on). Ties go to the later start,
// so that the ways meet. A position that no open one reaches past lies on
// every way on, and the way to it is written at once; the ways seldom part
// for longer. Only a span of positions is kept, and what lies behind the
// point where the ways to the open positions meet is written as it fills.
// Should they not meet within the span, the way to the newest position of
// the classic parse is written as it is (a forced commit, counted): its
// cost is at most the classic parse's up to there, and the rest of the
// classic parse goes on from it, so the bound holds all the same.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "streamwriter.h"
#include "treefinder.h"

namespace lzss::packing {

class SparseParse {
public:
    // Keeps `nodes` positions (a power of two, 4 or more).
    static constexpr std::size_t kNodes = std::size_t{1} << 13;
    SparseParse(std::span<const std::uint8_t> data, StreamWriter& out, std::size_t nodes = kNodes);
    // The ways begin at data position `pos` of the classic parse, with its
    // match (3 bytes or more): the stream holds the data up to there.
    void begin(std::uint64_t pos, Match match);
    // A data position where a pair may start, and its longest match (of 3
    // bytes or more), each past the one before. `classic`: a position of the
    // classic parse. A position offered that is not follows one that is,
    // right behind it. True when every way on passes through it: the way to
    // it is written.
    bool offer(std::uint64_t pos, Match match, bool classic);
    // After an offer that gave true, of a classic position, when no other
    // follows within its match: writes its pair, the whole match, and ends
    // the ways.
    void settle();
    // Writes the rest of the ways, up to the data's end, and ends them.
    void finish();
    std::uint64_t forcedCommits() const { return forced; }

private:
    struct Node {
        std::uint64_t pos = 0;
        std::uint64_t cost = 0;
        std::uint64_t from = 0;         // the node before it on its cheapest way
        std::uint8_t pairLength = 0;    // the pair that way takes from `from`, 0 for none
        std::uint8_t matchLength = 0;   // this position's longest match
        std::uint16_t matchDistance = 0;
        bool classic = false;
    };
    static constexpr std::uint64_t kMergeEvery = 256;

    Node& node(std::uint64_t number) { return ring[number & (nodes - 1)]; }
    // Writes what it must so that a node can be added.
    void makeRoom();
    // True when no node before it stays open.
    bool add(std::uint64_t pos, Match match, bool classic);
    // The way to `number` and which nodes are open, from the nodes before it;
    // true when no node before it stays open.
    bool weigh(std::uint64_t number);
    std::uint64_t meetingPoint();
    void commit(std::uint64_t to);

    std::span<const std::uint8_t> data;
    StreamWriter& out;
    std::size_t nodes;
    std::unique_ptr<Node[]> ring;        // by node number
    std::unique_ptr<std::uint64_t[]> way;  // scratch for commit
    std::uint64_t count = 0;             // nodes added
    std::uint64_t root = 0;              // written up to this node
    std::uint64_t open[kMaxLength + 1];  // node numbers, in increasing order
    std::size_t openCount = 0;
    std::uint64_t forced = 0;
};

}  // namespace lzss::packing
