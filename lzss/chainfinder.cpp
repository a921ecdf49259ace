#include "chainfinder.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lzss::packing {

namespace {

// How many of the 18 bytes from `source` and `key` agree; both are read 18
// bytes on.
#if defined(__SSE2__)
std::uint32_t common18(const std::uint8_t* source, const std::uint8_t* key) {
    const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    // Bytes 0 to 15, and 16 and 17 as the last two of the 16 from byte 2.
    const auto first = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(source), load(key))));
    const auto last = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(source + 2), load(key + 2))));
    return static_cast<std::uint32_t>(std::countr_zero(~(first | (last >> 14) << 16)));
}
#else
std::uint32_t common18(const std::uint8_t* source, const std::uint8_t* key) {
    return commonLength(source, key, 0, kMaxLength);
}
#endif

}  // namespace

Match ChainFinder::longest(const std::uint8_t* at, std::uint64_t pos, std::uint32_t limit, Match known,
                           std::uint32_t floor) const {
    const std::uint16_t* const t = tables.get();
    const auto name = static_cast<std::uint16_t>(pos);
    const Heads h = headsAt(at);
    // Both heads at once, so that their loads overlap.
    const std::uint16_t longHead = t[h.longKey];
    const std::uint16_t shortHead = t[h.shortKey];
    std::uint32_t best = std::max(known.length, floor);
    std::uint32_t bestDistance = known.distance;
    if (best >= limit) return known;
    if (best < kMinLength && static_cast<std::uint16_t>(name - shortHead) - 1u >= kClassicWindow) {
        // Every match begins with 3 bytes that the shortest key's chain has:
        // none there within the window, none at all.
        return known;
    }
    // Walks a chain from `node`, keeping the longest match of `cap` bytes
    // at most.
    const auto walk = [&](std::uint16_t node, const std::uint16_t* links, std::uint32_t cap) {
        std::uint32_t previous = 0;
        for (;; node = links[node % kWindowSize]) {
            const std::uint32_t distance = static_cast<std::uint16_t>(name - node);
            if (distance <= previous || distance > kClassicWindow) return;
            previous = distance;
            const std::uint8_t* const source = at - distance;
            // A source can only do better where it matches the byte after
            // the best so far.
            if (source[best] != at[best]) continue;
            const std::uint32_t length = std::min(common18(source, at), cap);
            if (length > best) {
                best = length;
                bestDistance = distance;
                if (best >= cap) return;
            }
        }
    };
    const std::uint32_t before = best;
    if (limit >= kLongKey) {
        walk(longHead, t + kLongLinks, limit);
        // Every source of kLongKey bytes or more was in this chain.
        if (best >= kLongKey) return best > before ? Match{best, bestDistance} : known;
    }
    if (best < kLongKey - 1) walk(shortHead, t + kShortLinks, std::min(limit, kLongKey - 1));
    return best > before && best >= kMinLength ? Match{best, bestDistance} : known;
}

}  // namespace lzss::packing
