#include "sparseparse.h"

#include <algorithm>

namespace lzss::packing {

SparseParse::SparseParse(std::span<const std::uint8_t> data, StreamWriter& out, std::size_t nodes)
    : data(data), out(out), nodes(nodes), ring(new Node[nodes]), way(new std::uint64_t[nodes]) {}

void SparseParse::begin(std::uint64_t pos, Match match) {
    count = 0;
    root = 0;
    openCount = 0;
    add(pos, match, true);
}

bool SparseParse::offer(std::uint64_t pos, Match match, bool classic) {
    makeRoom();
    return add(pos, match, classic);
}

void SparseParse::makeRoom() {
    if (count - root < nodes - 1) return;
    commit(meetingPoint());
    if (count - root < nodes - 1) return;
    // The ways still part: keep only the one through the newest node of the
    // classic parse, the newest or the one right before it.
    ++forced;
    const std::uint64_t newest = count - 1;
    const std::uint64_t keep = node(newest).classic ? newest : newest - 1;
    commit(keep);
    openCount = 0;
    if (node(keep).matchLength >= kMinLength) open[openCount++] = keep;
    // The newest node, if not kept, is weighed again from the kept one (an
    // open node, so the newest's way passes through it).
    if (keep != newest) weigh(newest);
}

bool SparseParse::add(std::uint64_t pos, Match match, bool classic) {
    const std::uint64_t number = count++;
    Node& n = node(number);
    n.pos = pos;
    n.matchLength = static_cast<std::uint8_t>(match.length);
    n.matchDistance = static_cast<std::uint16_t>(match.distance);
    n.classic = classic;
    if (weigh(number)) {
        commit(number);
        return true;
    }
    if (count % kMergeEvery == 0) commit(meetingPoint());
    return false;
}

bool SparseParse::weigh(std::uint64_t number) {
    Node& n = node(number);
    const std::uint64_t pos = n.pos;
    n.from = number;
    n.pairLength = 0;
    n.cost = 0;
    std::size_t kept = 0;
    if (number > 0) {
        const Node& last = node(number - 1);
        n.from = number - 1;
        n.cost = last.cost + kLiteralBits * (pos - last.pos);
        for (std::size_t k = 0; k < openCount; ++k) {
            const Node& o = node(open[k]);
            const std::uint64_t gap = pos - o.pos;
            if (gap >= kMinLength) {
                const std::uint64_t length = std::min<std::uint64_t>(o.matchLength, gap);
                const std::uint64_t c = o.cost + kPairBits + kLiteralBits * (gap - length);
                if (c < n.cost || (c == n.cost && open[k] > n.from)) {
                    n.cost = c;
                    n.from = open[k];
                    n.pairLength = static_cast<std::uint8_t>(length);
                }
            }
            // A match that ends at or before this position does no better
            // from any later one than this position does.
            if (o.pos + o.matchLength > pos) open[kept++] = open[k];
        }
    }
    openCount = kept;
    if (n.matchLength >= kMinLength) open[openCount++] = number;
    return kept == 0;
}

std::uint64_t SparseParse::meetingPoint() {
    // Every way on starts from the newest node or from an open one.
    std::uint64_t heads[kMaxLength + 2];
    std::size_t k = 0;
    heads[k++] = count - 1;
    for (std::size_t o = 0; o < openCount; ++o) heads[k++] = open[o];
    return packing::meetingPoint(heads, k, root, [&](std::uint64_t number) { return node(number).from; });
}

void SparseParse::commit(std::uint64_t to) {
    if (to == root) return;
    std::size_t items = 0;
    for (std::uint64_t at = to; at > root; at = node(at).from) way[items++] = at;
    while (items > 0) {
        const Node& n = node(way[--items]);
        const Node& from = node(n.from);
        std::uint64_t literalsFrom = from.pos;
        if (n.pairLength != 0) {
            out.pair(from.pos, from.matchDistance, n.pairLength);
            literalsFrom += n.pairLength;
        }
        out.literals(data.data() + literalsFrom, static_cast<std::size_t>(n.pos - literalsFrom));
    }
    root = to;
}

void SparseParse::settle() {
    const Node& n = node(root);
    out.pair(n.pos, n.matchDistance, n.matchLength);
    count = 0;
    root = 0;
    openCount = 0;
}

void SparseParse::finish() {
    makeRoom();
    add(data.size(), Match{}, true);
    commit(count - 1);
    count = 0;
    root = 0;
    openCount = 0;
}

}  // namespace lzss::packing
