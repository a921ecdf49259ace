#include "lzsspacker.h"

#include <algorithm>
#include <array>

#include "chainfinder.h"
#include "packhistory.h"
#include "packmodes.h"
#include "shortestparse.h"
#include "sparseparse.h"
#include "streamwriter.h"
#include "treefinder.h"

namespace lzss::packing {

namespace {

std::uint32_t limitAt(const History& history, std::uint64_t pos) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(kMaxLength, history.end() - pos));
}

}  // namespace

std::uint64_t packSmallest(std::span<const std::uint8_t> data, StreamWriter& out, ProgressSteps& steps,
                           bool wholeGroup) {
    History history(data);
    TreeFinder finder;
    ShortestParse parse(data, out);
    // The window's zeros: of the positions before 4078, whose 18 bytes are
    // all zeros as well, 4078 is the newest and stays longest.
    for (std::uint64_t pos = kStartPosition; pos < kWindowSize; ++pos) {
        const std::uint32_t limit = limitAt(history, pos);
        if (limit < kMinLength) continue;
        history.reach(pos);
        finder.insert(history, pos, limit);
    }
    for (std::uint64_t i = 0; i < data.size(); ++i) {
        const std::uint64_t pos = kWindowSize + i;
        const std::uint32_t limit = limitAt(history, pos);
        Match match;
        if (limit >= kMinLength) {
            history.reach(pos);
            match = finder.insert(history, pos, limit);
        }
        parse.offer(match);
        steps.reached(i + 1);
    }
    parse.finish(wholeGroup);
    return parse.longestStretch();
}

// The fast parse: every position goes into the finder, and the longest
// match is searched for at every position of the classic greedy parse,
// found as the classic encoder finds it (within 4078 bytes), and after a
// short pair of it at the next position too, where a longer match may
// start. Where that gives nothing longer than the pair, the classic items
// go straight into the stream; else the cheapest parse (see sparseparse.h)
// weighs the ways from there on, the classic one among them, until they
// meet again. So the stream is never larger than the classic encoder's.
std::uint64_t packFast(std::span<const std::uint8_t> data, StreamWriter& out, ProgressSteps& steps,
                       std::size_t span) {
    // The longest classic pair after which the next position is searched as
    // well: short ones gain most.
    constexpr std::uint32_t kLookAfter = 5;
    History history(data);
    ChainFinder finder;
    SparseParse parse(data, out, span);
    bool weighing = false;  // whether the cheapest parse has ways open
    // The window's zeros, as for Smallest.
    history.reach(kStartPosition);
    for (std::uint64_t pos = kStartPosition; pos < kWindowSize; ++pos) finder.insert(history.at(pos), pos);

    const std::uint64_t size = data.size();
    Match repeat;  // the pair just before, if of the longest length
    for (std::uint64_t i = 0; i < size;) {
        // Position i is one of the classic parse.
        const std::uint64_t pos = kWindowSize + i;
        history.reach(pos);
        const std::uint8_t* const at = history.at(pos);
        const auto limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(kMaxLength, size - i));
        Match match;
        if (limit >= kMinLength) {
            // Where a pair of the longest length ends, its repeat may go on.
            Match known;
            if (repeat.length != 0) {
                const std::uint32_t length = commonLength(at - repeat.distance, at, 0, limit);
                if (length >= kMinLength) known = {length, repeat.distance};
            }
            match = finder.longest(at, pos, limit, known);
        }
        finder.insert(at, pos);
        // The next search's heads, asked for while the positions up to it go
        // in.
        finder.prefetch(ChainFinder::headsAt(at + std::max<std::uint32_t>(match.length, 1)));
        repeat = match.length == kMaxLength ? match : Match{};
        if (match.length < kMinLength) {
            if (!weighing) out.literal(at[0]);
            ++i;
            steps.reached(i);
            continue;
        }
        const bool settled = weighing && parse.offer(i, match, true);
        // After a short pair, a match at the next position pays only when
        // longer than the pair: a literal and a pair as long cover a byte
        // more than the pair for a literal's bits more, as the pair and a
        // literal do. After a pair of 4, one of 5 seldom pays for the walk
        // of the 3-byte chain that finds it.
        Match next;
        if (match.length <= kLookAfter && i + 1 < size) {
            const auto nextLimit = static_cast<std::uint32_t>(std::min<std::uint64_t>(kMaxLength, size - i - 1));
            const std::uint32_t floor = match.length == 4 ? 5 : match.length;
            if (nextLimit > floor) next = finder.longest(at + 1, pos + 1, nextLimit, {}, floor);
        }
        if (next.length >= kMinLength) {
            if (!weighing) parse.begin(i, match);
            weighing = true;
            parse.offer(i + 1, next, false);
        } else if (!weighing) {
            out.pair(i, match.distance, match.length);
        } else if (settled) {
            parse.settle();
            weighing = false;
        }
        // Up to the next position of the classic parse, the positions only
        // go in.
        for (std::uint32_t k = 1; k < match.length; ++k) finder.insert(at + k, pos + k);
        i += match.length;
        steps.reached(i);
    }
    if (weighing) parse.finish();
    return parse.forcedCommits();
}


namespace {

// A pair of the stream, and where its group starts.
struct PairAt {
    std::uint64_t start = 0;        // its first data byte
    std::size_t groupOffset = 0;    // the group's flag byte in the stream
    std::uint64_t groupStart = 0;   // the group's first data byte
    std::uint32_t length = 0;
};

// The items a cut adds to a pair of `length` bytes, `added` of them (1 to
// 7), and its cost in bits; none where it cannot.
constexpr std::uint64_t kNoCut = UINT64_MAX;
std::uint64_t cutBits(std::uint32_t length, std::uint32_t added) {
    if (added + kMinLength <= length) return kLiteralBits * added;      // a shorter pair and literals
    if (added + 1 == length) return kLiteralBits * length - kPairBits;  // literals only
    return kNoCut;
}

}  // namespace

Splits splitToWholeGroups(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& stream,
                          std::uint64_t items) {
    constexpr std::uint32_t kGroup = format::kItemsPerGroup;
    const auto wanted = static_cast<std::uint32_t>((kGroup - items % kGroup) % kGroup);
    Splits splits;
    if (wanted == 0) {
        splits.done = true;
        return splits;
    }
    // The latest pairs of each length, as many as items may be wanted: the
    // cost of a cut depends on the pair's length alone, so the least cost
    // is found among them, and they lie nearest the end.
    constexpr std::uint32_t kPerLength = kGroup - 1;
    PairAt latest[kMaxLength + 1][kPerLength];
    std::uint32_t seen[kMaxLength + 1] = {};
    {
        std::size_t at = 0;
        std::uint64_t produced = 0;
        while (at < stream.size()) {
            const std::size_t groupOffset = at;
            const std::uint64_t groupStart = produced;
            const std::uint8_t flags = stream[at++];
            for (std::uint32_t item = 0; item < kGroup && at < stream.size(); ++item) {
                if (flags >> item & 1) {
                    ++at;
                    ++produced;
                    continue;
                }
                const auto length = static_cast<std::uint32_t>(stream[at + 1] & 0x0F) + kMinLength;
                latest[length][seen[length]++ % kPerLength] = {produced, groupOffset, groupStart, length};
                at += 2;
                produced += length;
            }
        }
    }
    std::vector<PairAt> candidates;
    for (std::uint32_t length = kMinLength; length <= kMaxLength; ++length)
        for (std::uint32_t k = 0; k < std::min(seen[length], kPerLength); ++k) candidates.push_back(latest[length][k]);
    // The latest first, so that of cuts as cheap the later are kept.
    std::sort(candidates.begin(), candidates.end(), [](const PairAt& a, const PairAt& b) { return a.start > b.start; });
    // least[k][a]: the fewest bits that add `a` items with the first k
    // candidates; cut[k][a] the items candidate k - 1 adds on that way.
    const std::size_t n = candidates.size();
    std::vector<std::array<std::uint64_t, kGroup>> least(n + 1);
    std::vector<std::array<std::uint8_t, kGroup>> cut(n + 1);
    least[0].fill(kNoCut);
    least[0][0] = 0;
    for (std::size_t k = 0; k < n; ++k) {
        least[k + 1] = least[k];
        cut[k + 1].fill(0);
        for (std::uint32_t a = 1; a <= wanted; ++a)
            for (std::uint32_t add = 1; add <= a; ++add) {
                const std::uint64_t bits = cutBits(candidates[k].length, add);
                if (bits == kNoCut || least[k][a - add] == kNoCut) continue;
                if (least[k][a - add] + bits < least[k + 1][a]) {
                    least[k + 1][a] = least[k][a - add] + bits;
                    cut[k + 1][a] = static_cast<std::uint8_t>(add);
                }
            }
    }
    if (least[n][wanted] == kNoCut) return splits;
    // The cuts, by the pair's first data byte.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> cuts;
    std::size_t firstCut = 0;
    for (std::size_t k = n, a = wanted; a > 0; --k) {
        if (cut[k][a] == 0) continue;
        cuts.emplace_back(candidates[k - 1].start, cut[k][a]);
        firstCut = std::max(firstCut, k - 1);  // the candidates run back from the end
        a -= cut[k][a];
    }
    // Written again from the group of the earliest cut on.
    const PairAt& from = candidates[firstCut];
    const std::vector<std::uint8_t> tail(stream.begin() + static_cast<std::ptrdiff_t>(from.groupOffset), stream.end());
    stream.resize(from.groupOffset);
    stream.reserve(stream.size() + tail.size() + 2 * kGroup + 2);
    StreamWriter writer(stream);
    std::size_t at = 0;
    std::uint64_t produced = from.groupStart;
    while (at < tail.size()) {
        const std::uint8_t flags = tail[at++];
        for (std::uint32_t item = 0; item < kGroup && at < tail.size(); ++item) {
            if (flags >> item & 1) {
                writer.literal(tail[at++]);
                ++produced;
                continue;
            }
            const std::uint32_t position = tail[at] | (tail[at + 1] >> 4) << 8;
            const auto length = static_cast<std::uint32_t>(tail[at + 1] & 0x0F) + kMinLength;
            const auto distance =
                static_cast<std::uint32_t>(((kStartPosition + produced - position - 1) & (kWindowSize - 1)) + 1);
            at += 2;
            std::uint32_t added = 0;
            for (const auto& [start, add] : cuts)
                if (start == produced) added = add;
            if (added + 1 == length) {
                writer.literals(data.data() + produced, length);
                splits.literals += length;
                --splits.pairs;
            } else {
                writer.pair(produced, distance, length - added);
                writer.literals(data.data() + produced + length - added, added);
                splits.literals += added;
            }
            produced += length;
        }
    }
    writer.finish();
    splits.done = true;
    return splits;
}

}  // namespace lzss::packing

std::vector<std::uint8_t> LzssPacker::pack(std::span<const std::uint8_t> data) {
    stats = {};
    std::vector<std::uint8_t> out;
    lzss::packing::ProgressSteps steps(progress, data.size());
    if (!data.empty()) {
        // At most 9 bits a byte: reserved once, so that the stream is never
        // copied as it grows.
        out.reserve(data.size() + data.size() / 8 + 2);
        namespace packing = lzss::packing;
        const bool wholeGroup = ending == Ending::WholeGroup;
        auto smallest = [&] {
            out.clear();
            packing::StreamWriter writer(out);
            stats.longestStretch = packing::packSmallest(data, writer, steps, wholeGroup);
            writer.finish();
            stats.literals = writer.literals();
            stats.pairs = writer.pairs();
        };
        if (mode == Mode::Fast) {
            packing::StreamWriter writer(out);
            stats.forcedCommits = packing::packFast(data, writer, steps, packing::SparseParse::kNodes);
            writer.finish();
            stats.literals = writer.literals();
            stats.pairs = writer.pairs();
            if (wholeGroup) {
                const packing::Splits splits = packing::splitToWholeGroups(data, out, stats.literals + stats.pairs);
                if (splits.done) {
                    stats.literals += static_cast<std::uint64_t>(splits.literals);
                    stats.pairs -= static_cast<std::uint64_t>(-splits.pairs);
                } else {
                    // Too few pairs to cut: the exact parse finds a way of
                    // whole groups where there is one.
                    smallest();
                }
            }
        } else {
            smallest();
        }
        stats.wholeLastGroup = (stats.literals + stats.pairs) % lzss::format::kItemsPerGroup == 0;
    }
    steps.end();
    return out;
}
