#include "shortestparse.h"

#include <algorithm>

namespace lzss::packing {

ShortestParse::ShortestParse(std::span<const std::uint8_t> data, StreamWriter& out, std::size_t span)
    : data(data),
      out(out),
      span(span),
      cost(new std::uint64_t[span]),
      length(new std::uint8_t[span]()),
      distance(new std::uint16_t[span]()),
      way(new std::uint32_t[span]) {
    cost[0] = 0;
    for (std::uint64_t t = 1; t < kMaxLength; ++t) cost[t] = kUnreached;
}

void ShortestParse::reach(std::uint64_t to, std::uint64_t c, std::uint32_t len, std::uint32_t dist) {
    const std::size_t s = slot(to);
    // On a tie the later item, the shorter, wins.
    if (c <= cost[s]) {
        cost[s] = c;
        length[s] = static_cast<std::uint8_t>(len);
        distance[s] = static_cast<std::uint16_t>(dist);
    }
}

void ShortestParse::offer(Match match) {
    // Position i is settled: every way to it is known.
    const std::uint64_t i = next;
    if (i + kMaxLength - root >= span) {
        commit(meetingPoint());
        if (i + kMaxLength - root >= span) {
            // The ways still part: keep only the one through i.
            commit(i);
            ++forced;
            for (std::uint64_t t = i + 1; t < i + kMaxLength; ++t) cost[slot(t)] = kUnreached;
        }
    }
    cost[slot(i + kMaxLength)] = kUnreached;
    const std::uint64_t c = cost[slot(i)];
    reach(i + 1, c + kLiteralBits, 1, 0);
    for (std::uint32_t len = kMinLength; len <= match.length; ++len) reach(i + len, c + kPairBits, len, match.distance);
    if (++next % kMergeEvery == 0) commit(meetingPoint());
}

std::uint64_t ShortestParse::meetingPoint() const {
    // Every way on from here leaves the positions whose ways are all tried
    // (those before `next`) by the last item of a way to an open one, from
    // next to next + 17; follow those back until they are one.
    std::uint64_t heads[kMaxLength];
    std::size_t count = 0;
    const std::uint64_t end = std::min<std::uint64_t>(next + kMaxLength, data.size() + 1);
    for (std::uint64_t t = next; t < end; ++t)
        if (cost[slot(t)] != kUnreached) heads[count++] = t - length[slot(t)];
    return packing::meetingPoint(heads, count, root, [&](std::uint64_t at) { return at - length[slot(at)]; });
}

void ShortestParse::commit(std::uint64_t to) {
    std::size_t items = 0;
    for (std::uint64_t at = to; at > root; at -= length[slot(at)]) way[items++] = static_cast<std::uint32_t>(to - at);
    while (items > 0) {
        const std::uint64_t end = to - way[--items];
        const std::uint32_t len = length[slot(end)];
        const std::uint64_t start = end - len;
        if (len == 1)
            out.literal(data[start]);
        else
            out.pair(start, distance[slot(end)], len);
    }
    root = to;
}

void ShortestParse::finish() { commit(next); }

}  // namespace lzss::packing
