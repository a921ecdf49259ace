#include "lzsspacker.h"

#include <algorithm>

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
                           std::size_t span) {
    History history(data);
    TreeFinder finder;
    ShortestParse parse(data, out, span);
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
    parse.finish();
    return parse.forcedCommits();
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
        packing::StreamWriter writer(out);
        stats.forcedCommits = mode == Mode::Fast
                                  ? packing::packFast(data, writer, steps, packing::SparseParse::kNodes)
                                  : packing::packSmallest(data, writer, steps, packing::ShortestParse::kSpan);
        writer.finish();
        stats.literals = writer.literals();
        stats.pairs = writer.pairs();
    }
    steps.end();
    return out;
}
