// One run of bytes given as stretches of memory, one after another: an
// entry's sectors where they lie in an image, hashed or compared in place
// rather than gathered first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace ardane {

using Stretches = std::vector<std::span<const std::uint8_t>>;

// What takes a run of bytes a piece at a time.
using EachPiece = std::function<void(std::span<const std::uint8_t>)>;

inline std::uint64_t totalSize(const Stretches& stretches) {
    std::uint64_t total = 0;
    for (const auto& stretch : stretches) total += stretch.size();
    return total;
}

// Whether `bytes` are the stretches' bytes, all of them and no more.
inline bool sameBytes(std::span<const std::uint8_t> bytes, const Stretches& stretches) {
    std::size_t at = 0;
    for (const auto& stretch : stretches) {
        if (stretch.size() > bytes.size() - at || !std::equal(stretch.begin(), stretch.end(), bytes.begin() + at))
            return false;
        at += stretch.size();
    }
    return at == bytes.size();
}

// Whether two runs of stretches hold the same bytes, however they are cut.
inline bool sameStretches(const Stretches& a, const Stretches& b) {
    if (totalSize(a) != totalSize(b)) return false;
    auto x = a.begin();
    auto y = b.begin();
    std::size_t inX = 0, inY = 0;  // bytes of *x and *y compared
    while (x != a.end() && y != b.end()) {
        const std::size_t n = std::min(x->size() - inX, y->size() - inY);
        if (!std::equal(x->begin() + inX, x->begin() + inX + n, y->begin() + inY)) return false;
        inX += n;
        inY += n;
        if (inX == x->size()) ++x, inX = 0;
        if (inY == y->size()) ++y, inY = 0;
    }
    return true;
}

}  // namespace ardane
