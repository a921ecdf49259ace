#include "chainfinder.h"

#include <algorithm>

namespace lzss::packing {

Found ChainFinder::search(std::uint32_t limit, Match known, bool classicToo) const {
    const std::uint16_t* const t = tables.get();
    std::uint32_t anyLength = 0, anyDistance = 0, classicLength = 0, classicDistance = 0;
    if (known.length < kMinLength) {
        // Every match begins with 3 bytes that the shortest key's chain has:
        // none there within the window, none at all.
        if (static_cast<std::uint16_t>(name - t[heads[kLevels - 1]]) - 1u >= kWindowSize) return {};
    } else {
        anyLength = known.length;
        anyDistance = known.distance;
        if (known.distance <= kClassicWindow) {
            classicLength = known.length;
            classicDistance = known.distance;
        }
    }
    // What each window's longest match can still come to: the limit, or
    // less once a longer chain has held none.
    std::uint32_t anyCap = limit;
    std::uint32_t classicCap = classicToo ? limit : 0;
    for (unsigned level = 0; level < kLevels; ++level) {
        const std::uint32_t keyLength = kKeyLengths[level];
        if (limit < keyLength) continue;
        if (anyLength >= anyCap && classicLength >= classicCap) break;
        const std::uint16_t* const links = t + kLinks + level * kWindowSize;
        std::uint32_t previous = 0;
        for (std::uint16_t node = t[heads[level]];; node = links[node % kWindowSize]) {
            const std::uint32_t distance = static_cast<std::uint16_t>(name - node);
            if (distance <= previous || distance > kWindowSize) break;
            previous = distance;
            const std::uint8_t* const source = key - distance;
            const bool forClassic = classicLength < classicCap && distance <= kClassicWindow;
            const bool forAny = anyLength < anyCap;
            // A source can only do better where it matches the byte after
            // the best so far.
            const std::uint32_t best = forClassic ? classicLength : anyLength;
            if (!(forClassic || forAny) || source[best] != key[best]) continue;
            const std::uint32_t length = commonLength(source, key, 0, limit);
            if (forAny && length > anyLength) {
                anyLength = std::min(length, anyCap);
                anyDistance = distance;
            }
            if (forClassic && length > classicLength) {
                classicLength = std::min(length, classicCap);
                classicDistance = distance;
            }
            if (anyLength >= anyCap && classicLength >= classicCap) break;
        }
        // Every source of keyLength bytes or more was in this chain: what it
        // gave is the longest, or the shorter chains give less.
        anyCap = std::min(anyCap, anyLength >= keyLength ? anyLength : keyLength - 1);
        classicCap = std::min(classicCap, classicLength >= keyLength ? classicLength : keyLength - 1);
    }
    Found found;
    if (anyLength >= kMinLength) found.any = {anyLength, anyDistance};
    if (classicLength >= kMinLength) found.classic = {classicLength, classicDistance};
    return found;
}

}  // namespace lzss::packing
