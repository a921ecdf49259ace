#include "shortestparse.h"

#include <algorithm>

namespace lzss::packing {

namespace {

constexpr std::uint64_t kFirstRecords = 4096;
constexpr std::uint64_t kItemMask = 31;

}  // namespace

ShortestParse::ShortestParse(std::span<const std::uint8_t> data, StreamWriter& out)
    : data(data), out(out), records(new std::uint64_t[kFirstRecords]()), capacity(kFirstRecords) {
    for (auto& row : cost) std::fill(row, row + kCounts, kUnreached);
}

void ShortestParse::makeRoom(std::uint64_t position) {
    const std::uint64_t rootPosition = root / kCounts;
    if (position - rootPosition < capacity) return;
    std::uint64_t grown = capacity;
    while (position - rootPosition >= grown) grown *= 2;
    std::unique_ptr<std::uint64_t[]> fresh(new std::uint64_t[grown]());
    for (std::uint64_t p = rootPosition; p < position; ++p) fresh[p & (grown - 1)] = record(p);
    records = std::move(fresh);
    capacity = grown;
}

void ShortestParse::settle(Match match) {
    // Position i is settled from the positions before it.
    const std::uint64_t i = next;
    makeRoom(i);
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
        for (std::uint32_t c = 0; c < kCounts; ++c) {
            Starts& q = starts[c];
            if (pairFrom && third[c] != kUnreached) {
                // On a tie the later start, the shorter pair, wins.
                while (q.tail != q.head && q.cost[(q.tail - 1) & (kRing - 1)] >= third[c]) --q.tail;
                q.position[q.tail & (kRing - 1)] = i - kMinLength;
                q.cost[q.tail & (kRing - 1)] = third[c];
                ++q.tail;
            }
            while (q.tail != q.head) {
                const std::uint64_t start = q.position[q.head & (kRing - 1)];
                if (start + matchLength[start & (kRing - 1)] >= i) break;
                ++q.head;
            }
            const std::uint32_t to = (c + 1) % kCounts;
            std::uint64_t best = previous[c] == kUnreached ? kUnreached : previous[c] + kLiteralBits;
            std::uint64_t length = best == kUnreached ? 0 : 1;
            if (q.tail != q.head) {
                const std::uint64_t pair = q.cost[q.head & (kRing - 1)] + kPairBits;
                // A literal, the shortest item, wins a tie.
                if (pair < best) {
                    best = pair;
                    length = i - q.position[q.head & (kRing - 1)];
                }
            }
            here[to] = best;
            r |= length << (5 * to);
        }
    }
    record(i) = r;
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
    // back, newest first, until they are one. Kept newest first, each once.
    State heads[kCounts * kMaxLength];
    std::size_t count = 0;
    auto add = [&](State s) {
        std::size_t k = 0;
        while (k < count && heads[k] > s) ++k;
        if (k < count && heads[k] == s) return;
        std::copy_backward(heads + k, heads + count, heads + count + 1);
        heads[k] = s;
        ++count;
    };
    const std::uint64_t first = std::max(root / kCounts, next - std::min<std::uint64_t>(next, kMaxLength));
    for (std::uint64_t t = first; t < next; ++t)
        for (std::uint32_t c = 0; c < kCounts; ++c)
            if (cost[t & (kRing - 1)][c] != kUnreached) add(stateOf(t, c));
    if (count == 0) return root;
    while (count > 1 && heads[0] > root) {
        const State newest = heads[0];
        std::copy(heads + 1, heads + count, heads);
        --count;
        add(before(newest));
    }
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
