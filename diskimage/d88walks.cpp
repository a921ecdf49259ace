#include "d88walks.h"

#include <algorithm>

#include "d88format.h"

namespace d88 {

namespace {

constexpr std::size_t kMemoSlots = 16;

struct Slice {
    std::uint32_t chain;
    std::uint32_t from;  // the first node of the chain in the walk
    std::uint32_t to;    // one past the last
};

}  // namespace

// Headers read one after another from a position on: nodes in the order of
// the file. What follows the last node is not read yet, is a node of another
// chain (the two go on together from there), or ends every walk there.
struct TrackWalks::Chain {
    enum class Next : std::uint8_t { Unread, Link, Ended };

    std::vector<WalkHeader> nodes;
    // id << 32 | node index, sorted up to `sorted`; a lookup sorts the rest in.
    std::vector<std::uint64_t> byId;
    std::size_t sorted = 0;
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
// where the first node of their stretch is read.
class TrackWalks::PositionSet {
public:
    bool contains(std::int64_t position) const {
        if (position < 0) return false;
        const auto page = static_cast<std::size_t>(position >> kPageShift);
        if (page >= pages.size() || !pages[page]) return false;
        const auto bit = static_cast<std::size_t>(position) & kPageMask;
        return (pages[page][bit >> 6] >> (bit & 63)) & 1;
    }

    void insert(std::int64_t position) {
        const auto page = static_cast<std::size_t>(position >> kPageShift);
        if (page >= pages.size()) pages.resize(page + 1);
        if (!pages[page]) pages[page] = std::make_unique<std::uint64_t[]>(kPageWords);
        const auto bit = static_cast<std::size_t>(position) & kPageMask;
        pages[page][bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }

private:
    static constexpr int kPageShift = 18;  // 256 Ki positions: 32 KiB of bits
    static constexpr std::size_t kPageMask = (std::size_t{1} << kPageShift) - 1;
    static constexpr std::size_t kPageWords = (std::size_t{1} << kPageShift) / 64;
    std::vector<std::unique_ptr<std::uint64_t[]>> pages;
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
// each chain, whose positions grow.
TrackWalks::Cursor TrackWalks::owner(std::int64_t position) const {
    for (std::uint32_t c = 0; c < chains.size(); ++c) {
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
    const auto index = static_cast<std::uint32_t>(chain.nodes.size());
    const std::uint32_t id = packId(header.c, header.h, header.r, header.n);
    chain.nodes.push_back({position, id, header.sectorCount, header.dataSize});
    chain.byId.push_back(std::uint64_t{id} << 32 | index);
    chain.nextPosition = position + static_cast<std::int64_t>(kSectorHeaderSize) + header.dataSize;
    positions->insert(position);
    return true;
}

// Makes `at` name a node, reading on or following links as needed; false
// where the walk ends first.
bool TrackWalks::reach(Cursor& at, WalkEnd& end) {
    for (;;) {
        const Chain& chain = chains[at.chain];
        if (at.index < chain.nodes.size()) return true;
        switch (chain.next) {
            case Chain::Next::Link: at = chain.link; break;
            case Chain::Next::Ended: end = chain.ended; return false;
            case Chain::Next::Unread:
                if (!readNext(at.chain, end)) return false;
                break;
        }
    }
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
    for (std::uint64_t i = 0;; ++i) {
        if (!reach(at, walk.end)) break;
        if (!walk.slices.empty() && walk.slices.back().chain == at.chain && walk.slices.back().to == at.index)
            ++walk.slices.back().to;
        else
            walk.slices.push_back({at.chain, at.index, at.index + 1});
        if (chains[at.chain].nodes[at.index].sectorCount == i + 1) {
            walk.end = WalkEnd::LastOfCount;
            break;
        }
        ++at.index;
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
            if (chain.sorted < chain.byId.size()) {
                const auto middle = chain.byId.begin() + static_cast<std::ptrdiff_t>(chain.sorted);
                std::sort(middle, chain.byId.end());
                std::inplace_merge(chain.byId.begin(), middle, chain.byId.end());
                chain.sorted = chain.byId.size();
            }
            const auto e = std::lower_bound(chain.byId.begin(), chain.byId.end(), std::uint64_t{id} << 32 | slice.from);
            if (e != chain.byId.end() && (*e >> 32) == id && static_cast<std::uint32_t>(*e) < slice.to) {
                memo.found = true;
                memo.at = {slice.chain, static_cast<std::uint32_t>(*e)};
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
