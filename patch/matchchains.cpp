/*
 * Finds long matches for a key through chains of positions whose first kKeyLength bytes share a
 * hash. heads holds where each chain starts and links leads from a position to the one inserted
 * before it, so a search runs from newest to oldest and sees only what insert has put in.
 */
#include "matchchains.h"

#include <algorithm>

namespace patch {

MatchChains::MatchChains(std::span<const std::uint8_t> data) : data(data) {
    // About one head per position, within 2^12 to 2^18: with 2^22 heads a
    // 2 MB image took 54 ms to encode and 53 MB, with 2^18 29 ms and 30 MB,
    // the patch the same (bench/patch.sh).
    bits = 12;
    while (bits < 18 && (std::size_t{1} << bits) < data.size()) ++bits;
    heads.assign(std::size_t{1} << bits, 0);
    links.assign(data.size(), 0);
}

std::uint64_t MatchChains::hash(const std::uint8_t* p, unsigned bits) {
    std::uint64_t key = 0;
    for (std::size_t k = 0; k < kKeyLength; ++k) key |= std::uint64_t{p[k]} << (8 * k);
    return (key * 0x9E3779B97F4A7C15ull) >> (64 - bits);
}

void MatchChains::insert(std::size_t pos) {
    if (data.size() - pos < kKeyLength) return;
    std::uint32_t& head = heads[hash(data.data() + pos, bits)];
    // The old head is saved before it is replaced: with positions 3 and then 9 under one hash,
    // links[9] becomes 4 and the head 10.
    links[pos] = head;
    head = static_cast<std::uint32_t>(pos + 1);
}

void MatchChains::insertAll() {
    for (std::size_t pos = 0; pos + kKeyLength <= data.size(); ++pos) insert(pos);
}

MatchChains::Found MatchChains::longest(const std::uint8_t* key, std::size_t keyLength, std::size_t limit,
                                        std::size_t atLeast) const {
    Found best;
    if (keyLength < kKeyLength) return best;
    // Starting at 7 or more drops candidates that share the hash but not all eight key bytes.
    std::size_t bestLength = std::max(atLeast, kKeyLength - 1);
    std::uint32_t node = heads[hash(key, bits)];
    for (unsigned step = 0; node != 0 && step < kMaxSteps; ++step, node = links[node - 1]) {
        const std::size_t from = node - 1;
        if (from >= limit) continue;
        const std::size_t reach = std::min(keyLength, data.size() - from);
        // A longer match must also agree at index bestLength, so one byte can rule a candidate
        // out; the reach test before it keeps that index inside both buffers.
        if (reach <= bestLength || data[from + bestLength] != key[bestLength]) continue;
        const std::size_t length = commonLength(data.data() + from, key, reach);
        if (length > bestLength) {
            bestLength = length;
            best = {from, length};
            if (length == keyLength) break;
        }
    }
    return best;
}

}  // namespace patch
