#include "d88walks.h"

#include <algorithm>
#include <bit>

#include "d88format.h"

namespace d88 {

namespace {

constexpr std::size_t kMemoSlots = 16;
// No sectorCount is larger: a walk that has examined this many headers
// without ending goes on to where the headers end.
constexpr std::uint64_t kLargestCount = 65535;

struct Slice {
    std::uint32_t chain;
    std::uint32_t from;  // the first node of the chain in the walk
    std::uint32_t to;    // one past the last
};

// An index of a chain's nodes by a 32-bit key: key << 32 | node index, one
// entry per node, in sorted runs of consecutive nodes. A run's length is at
// least twice that of the run after it, rounded down to powers of two, so
// there are at most 32 runs and an entry is merged again only into a run
// twice as long: each entry is sorted in once and merged O(log n) times.
// Made when it is searched: the nodes read since are sorted in as one run.
class NodeIndex {
public:
    // Brings the index to the chain's first `count` nodes; key(k) is node k's.
    template <class Key>
    void cover(std::uint32_t count, Key key) {
        const auto old = static_cast<std::uint32_t>(entries.size());
        if (count <= old) return;
        for (std::uint32_t k = old; k < count; ++k) entries.push_back(std::uint64_t{key(k)} << 32 | k);
        std::sort(at(old), entries.end());
        // The runs to merge with the new one: those, from the last back,
        // not longer by a power of two than all that follows them.
        std::size_t first = runEnds.size();
        std::uint32_t length = count - old;
        while (first > 0 && std::bit_width(runLength(first - 1)) <= std::bit_width(length)) {
            length += runLength(first - 1);
            --first;
        }
        // The shortest first, so that each merge costs at most three times
        // its older run.
        for (std::size_t r = runEnds.size(); r > first + 1; --r)
            std::inplace_merge(at(runStart(r - 2)), at(runStart(r - 1)), at(old));
        if (first < runEnds.size()) std::inplace_merge(at(runStart(first)), at(old), entries.end());
        runEnds.resize(first);
        runEnds.push_back(count);
    }

    // The first node in [from, to) whose key is `key`, if any.
    std::optional<std::uint32_t> first(std::uint32_t key, std::uint32_t from, std::uint32_t to) const {
        std::uint32_t start = 0;
        for (const std::uint32_t end : runEnds) {
            if (start >= to) break;
            if (end > from) {
                const auto last = entries.begin() + end;
                const auto e = std::lower_bound(entries.begin() + start, last, std::uint64_t{key} << 32 | from);
                if (e != last && (*e >> 32) == key && static_cast<std::uint32_t>(*e) < to)
                    return static_cast<std::uint32_t>(*e);
            }
            start = end;
        }
        return std::nullopt;
    }

private:
    std::vector<std::uint64_t>::iterator at(std::uint32_t entry) {
        return entries.begin() + static_cast<std::ptrdiff_t>(entry);
    }
    std::uint32_t runStart(std::size_t run) const { return run == 0 ? 0 : runEnds[run - 1]; }
    std::uint32_t runLength(std::size_t run) const { return runEnds[run] - runStart(run); }

    std::vector<std::uint64_t> entries;
    std::vector<std::uint32_t> runEnds;  // one past each run's last entry, in order
};

}  // namespace

// Headers read one after another from a position on: nodes in the order of
// the file. What follows the last node is not read yet, is a node of another
// chain (the two go on together from there), or ends every walk there.
struct TrackWalks::Chain {
    enum class Next : std::uint8_t { Unread, Link, Ended };

    std::vector<WalkHeader> nodes;
    NodeIndex byId;  // by the header's ID, for lookups
    // By sectorCount - node index (mod 2^32), for walks that reach the
    // chain's nodes after another walk read them: node k ends a walk that
    // came to node j having examined i headers when its sectorCount is
    // i + (k - j) + 1, that is when its key is i - j + 1. Within the
    // 65,535 - i nodes from j, the only ones that can end the walk, both
    // sides lie in 1 to 65,535, so keys equal mod 2^32 are equal.
    NodeIndex ends;
    std::int64_t nextPosition = 0;
    Next next = Next::Unread;
    WalkEnd ended = WalkEnd::ShortHeader;  // when Ended
    Cursor link{};                         // when Link
};

struct TrackWalks::Walk {
    struct Memo {
        std::uint32_t id = 0;
        bool used = false;
        bool found = false;
        Cursor at{};
    };
    std::vector<Slice> slices;
    WalkEnd end = WalkEnd::ShortHeader;
    std::array<Memo, kMemoSlots> memo{};
};

// Which file positions hold a node: one bit per position, in pages made
// where the first node of their stretch is read, and for each page the
// chains with a node there. A chain's positions grow, so it comes to a
// page once.
class TrackWalks::PositionSet {
public:
    bool contains(std::int64_t position) const {
        if (position < 0) return false;
        const auto page = static_cast<std::size_t>(position >> kPageShift);
        if (page >= pages.size() || !pages[page].bits) return false;
        const auto bit = static_cast<std::size_t>(position) & kPageMask;
        return (pages[page].bits[bit >> 6] >> (bit & 63)) & 1;
    }

    void insert(std::int64_t position, std::uint32_t chain) {
        const auto page = static_cast<std::size_t>(position >> kPageShift);
        if (page >= pages.size()) pages.resize(page + 1);
        Page& p = pages[page];
        if (!p.bits) p.bits = std::make_unique<std::uint64_t[]>(kPageWords);
        const auto bit = static_cast<std::size_t>(position) & kPageMask;
        p.bits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        if (p.chains.empty() || p.chains.back() != chain) p.chains.push_back(chain);
    }

    // The chains with a node in the page of `position`, which the set holds.
    const std::vector<std::uint32_t>& chainsNear(std::int64_t position) const {
        return pages[static_cast<std::size_t>(position >> kPageShift)].chains;
    }

private:
    static constexpr int kPageShift = 18;  // 256 Ki positions: 32 KiB of bits
    static constexpr std::size_t kPageMask = (std::size_t{1} << kPageShift) - 1;
    static constexpr std::size_t kPageWords = (std::size_t{1} << kPageShift) / 64;
    struct Page {
        std::unique_ptr<std::uint64_t[]> bits;
        std::vector<std::uint32_t> chains;
    };
    std::vector<Page> pages;
};

TrackWalks::TrackWalks(Reader read) : read(std::move(read)), positions(std::make_unique<PositionSet>()) {}

TrackWalks::~TrackWalks() = default;

void TrackWalks::clear() {
    chains.clear();
    walks.clear();
    walkAt.clear();
    positions = std::make_unique<PositionSet>();
}

// The node at `position`, which the position set holds: a binary search in
// each chain with a node near it, whose positions grow.
TrackWalks::Cursor TrackWalks::owner(std::int64_t position) const {
    for (const std::uint32_t c : positions->chainsNear(position)) {
        const auto& nodes = chains[c].nodes;
        const auto it = std::lower_bound(nodes.begin(), nodes.end(), position,
                                         [](const WalkHeader& node, std::int64_t p) { return node.position < p; });
        if (it != nodes.end() && it->position == position)
            return {c, static_cast<std::uint32_t>(it - nodes.begin())};
    }
    return {0, 0};  // never: every position in the set is a node
}

// Reads the header after the chain's last node: a new node, a link into the
// chain that holds that position already, or the end of every walk there.
bool TrackWalks::readNext(std::uint32_t c, WalkEnd& end) {
    const std::int64_t position = chains[c].nextPosition;
    if (positions->contains(position)) {
        chains[c].link = owner(position);
        chains[c].next = Chain::Next::Link;
        return true;
    }
    std::uint8_t bytes[kSectorHeaderSize];
    const bool whole = position >= 0 && read(position, bytes, sizeof bytes) == sizeof bytes;
    const SectorHeader header = whole ? parseSectorHeader(bytes) : SectorHeader{};
    Chain& chain = chains[c];
    if (!whole || header.sectorCount == 0) {
        chain.next = Chain::Next::Ended;
        chain.ended = whole ? WalkEnd::CountZero : WalkEnd::ShortHeader;
        end = chain.ended;
        return false;
    }
    const std::uint32_t id = packId(header.c, header.h, header.r, header.n);
    chain.nodes.push_back({position, id, header.sectorCount, header.dataSize});
    chain.nextPosition = position + static_cast<std::int64_t>(kSectorHeaderSize) + header.dataSize;
    positions->insert(position, c);
    return true;
}

std::uint32_t TrackWalks::walkFrom(std::int64_t start) {
    const auto [known, fresh] = walkAt.try_emplace(start, static_cast<std::uint32_t>(walks.size()));
    if (!fresh) return known->second;

    Cursor at{};
    if (positions->contains(start)) {
        at = owner(start);
    } else {
        chains.emplace_back();
        chains.back().nextPosition = start;
        at = {static_cast<std::uint32_t>(chains.size() - 1), 0};
    }
    Walk walk;
    const auto take = [&walk, &at](std::uint32_t to) {
        Slice* last = walk.slices.empty() ? nullptr : &walk.slices.back();
        if (last && last->chain == at.chain && last->to == at.index)
            last->to = to;
        else
            walk.slices.push_back({at.chain, at.index, to});
        at.index = to;
    };
    std::uint64_t examined = 0;  // headers before `at`
    for (;;) {
        Chain& chain = chains[at.chain];
        const auto read = static_cast<std::uint32_t>(chain.nodes.size());
        if (at.index < read) {
            // Nodes another walk read: where this one ends among them is
            // one search.
            std::optional<std::uint32_t> last;
            if (examined < kLargestCount) {
                const auto to = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(read, at.index + (kLargestCount - examined)));
                chain.ends.cover(read, [&chain](std::uint32_t k) {
                    return static_cast<std::uint32_t>(chain.nodes[k].sectorCount) - k;
                });
                last = chain.ends.first(static_cast<std::uint32_t>(examined + 1) - at.index, at.index, to);
            }
            if (last) {
                take(*last + 1);
                walk.end = WalkEnd::LastOfCount;
                break;
            }
            examined += read - at.index;
            take(read);
            continue;
        }
        if (chain.next == Chain::Next::Link) {
            at = chain.link;
            continue;
        }
        if (chain.next == Chain::Next::Ended) {
            walk.end = chain.ended;
            break;
        }
        if (!readNext(at.chain, walk.end)) break;
        if (chains[at.chain].nodes.size() == read) continue;  // a link
        // A node this walk is the first to read, examined as it comes.
        const bool lastOfCount = chains[at.chain].nodes[read].sectorCount == examined + 1;
        ++examined;
        take(read + 1);
        if (lastOfCount) {
            walk.end = WalkEnd::LastOfCount;
            break;
        }
    }
    walks.push_back(std::move(walk));
    return known->second;
}

std::optional<WalkHeader> TrackWalks::find(std::uint32_t walkIndex, std::uint32_t id) {
    Walk& walk = walks[walkIndex];
    Walk::Memo& memo = walk.memo[(id * 2654435761u) >> 28];
    if (!memo.used || memo.id != id) {
        memo = {id, true, false, {}};
        for (const Slice& slice : walk.slices) {
            Chain& chain = chains[slice.chain];
            chain.byId.cover(static_cast<std::uint32_t>(chain.nodes.size()),
                             [&chain](std::uint32_t k) { return chain.nodes[k].id; });
            if (const std::optional<std::uint32_t> k = chain.byId.first(id, slice.from, slice.to)) {
                memo.found = true;
                memo.at = {slice.chain, *k};
                break;
            }
        }
    }
    if (!memo.found) return std::nullopt;
    return chains[memo.at.chain].nodes[memo.at.index];
}

std::vector<WalkHeader> TrackWalks::headers(std::uint32_t walk) const {
    std::vector<WalkHeader> out;
    for (const Slice& slice : walks[walk].slices) {
        const auto& nodes = chains[slice.chain].nodes;
        out.insert(out.end(), nodes.begin() + slice.from, nodes.begin() + slice.to);
    }
    return out;
}

WalkEnd TrackWalks::end(std::uint32_t walk) const { return walks[walk].end; }

}  // namespace d88
