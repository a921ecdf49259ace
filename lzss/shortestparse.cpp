#include "shortestparse.h"

#include <algorithm>

namespace lzss::packing {

namespace {

constexpr std::uint64_t kItemMask = 31;

}  // namespace

ShortestParse::ShortestParse(std::span<const std::uint8_t> data, StreamWriter& out)
    : data(data), out(out) {
    for (auto& row : cost) std::fill(row, row + kCounts, kUnreached);
}

void ShortestParse::settle(Match match) {
    // Position i is settled from the positions before it.
    const std::uint64_t i = next;
    std::uint64_t* const here = cost[i & (kRing - 1)];
    std::uint64_t r = match.length >= kMinLength ? std::uint64_t{match.distance - 1} << kDistanceShift : 0;
    if (i == 0) {
        std::fill(here, here + kCounts, kUnreached);
        here[0] = 0;
    } else {
        const std::uint64_t* const previous = cost[(i - 1) & (kRing - 1)];
        // A pair may start 3 positions back from now on.
        const bool pairFrom = i >= kMinLength && matchLength[(i - kMinLength) & (kRing - 1)] >= kMinLength;
        const std::uint64_t* const third = cost[(i - kMinLength) & (kRing - 1)];
        const std::uint64_t start = i - kMinLength;
        const std::uint64_t reach = start + matchLength[start & (kRing - 1)];
        for (std::uint32_t c = 0; c < kCounts; ++c) {
            Starts& q = starts[c];
            std::uint32_t head = q.head;
            std::uint32_t tail = q.tail;
            const std::uint64_t from = third[c];
            if (pairFrom && from != kUnreached) {
                // On a tie the later start, the shorter pair, wins.
                while (tail != head && q.cost[(tail - 1) & (kRing - 1)] >= from) --tail;
                q.position[tail & (kRing - 1)] = start;
                q.reach[tail & (kRing - 1)] = reach;
                q.cost[tail & (kRing - 1)] = from;
                ++tail;
            }
            while (tail != head && q.reach[head & (kRing - 1)] < i) ++head;
            q.head = head;
            q.tail = tail;
            const std::uint32_t to = (c + 1) % kCounts;
            // Unreached costs are far above any reached one, and stay so
            // with an item added.
            const std::uint64_t literal = previous[c] + kLiteralBits;
            const std::uint64_t pair = tail != head ? q.cost[head & (kRing - 1)] + kPairBits : kUnreached;
            // A literal, the shortest item, wins a tie.
            const bool takePair = pair < literal;
            const std::uint64_t best = takePair ? pair : literal;
            std::uint64_t length = takePair ? i - q.position[head & (kRing - 1)] : 1;
            length = best >= kUnreached ? 0 : length;
            here[to] = best >= kUnreached ? kUnreached : best;
            r |= length << (5 * to);
        }
    }
    records.push_back(r);
    matchLength[i & (kRing - 1)] = static_cast<std::uint8_t>(match.length);
}

void ShortestParse::offer(Match match) {
    settle(match);
    ++next;
    longest = std::max(longest, next - root / kCounts);
    if (next >= nextSearch) {
        commit(meetingPoint());
        nextSearch = next + std::max(kMergeEvery, next - root / kCounts);
    }
}

ShortestParse::State ShortestParse::meetingPoint() {
    // Every way on leaves the settled positions (those before `next`) by an
    // item from a state of one of the last 18; their ways are followed
    // back, newest first, until they are one. Kept in rising order, each
    // once: a way steps back to just below the newest, so that its place
    // is found from the end.
    State heads[kCounts * kMaxLength];
    std::size_t count = 0;
    auto add = [&](State s) {
        std::size_t k = count;
        while (k > 0 && heads[k - 1] > s) --k;
        if (k > 0 && heads[k - 1] == s) return;
        std::copy_backward(heads + k, heads + count, heads + count + 1);
        heads[k] = s;
        ++count;
    };
    const std::uint64_t first = std::max(root / kCounts, next - std::min<std::uint64_t>(next, kMaxLength));
    for (std::uint64_t t = first; t < next; ++t)
        for (std::uint32_t c = 0; c < kCounts; ++c)
            if (cost[t & (kRing - 1)][c] != kUnreached) add(stateOf(t, c));
    if (count == 0) return root;
    while (count > 1 && heads[count - 1] > root) add(before(heads[--count]));
    return count == 1 ? heads[0] : root;
}

void ShortestParse::commit(State to) {
    // Back along the way, each item's length at the position it starts;
    // then forward from the root, writing the items.
    for (State s = to; s > root; s = before(s)) {
        const std::uint64_t length = lastItem(s);
        std::uint64_t& r = record(s / kCounts - length);
        r = (r & ~(kItemMask << kForwardShift)) | length << kForwardShift;
    }
    const std::uint64_t end = to / kCounts;
    for (std::uint64_t p = root / kCounts; p < end;) {
        const std::uint64_t r = record(p);
        const auto length = static_cast<std::uint32_t>(r >> kForwardShift & kItemMask);
        if (length == 1)
            out.literal(data[p]);
        else
            out.pair(p, static_cast<std::uint32_t>((r >> kDistanceShift & (kWindowSize - 1)) + 1), length);
        p += length;
    }
    root = to;
    for (; base < end; ++base) records.pop_front();
}

bool ShortestParse::finish(bool wholeGroup) {
    settle({});
    const std::uint64_t* const last = cost[next & (kRing - 1)];
    // The fewest bytes; among ways of as many bytes, one of whole groups.
    // A way of b bits takes ceil(b / 8) bytes.
    std::uint32_t best = 0;
    auto bytes = [](std::uint64_t bits) { return bits == kUnreached ? kUnreached : (bits + 7) / 8; };
    if (!(wholeGroup && last[0] != kUnreached)) {
        for (std::uint32_t c = 1; c < kCounts; ++c)
            if (bytes(last[c]) < bytes(last[best])) best = c;
    }
    commit(stateOf(next, best));
    return best == 0;
}

}  // namespace lzss::packing
