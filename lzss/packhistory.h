// What the packer's match finders read: the decoder's history, 4096 zero
// bytes (the window as it starts) followed by the data, through a buffer of
// fixed size that slides along the data.
//
// History positions count from the first of the zeros: data byte i is at
// kWindowSize + i. A pair at history position p whose source is d bytes
// back (1 to 4096) reads from p - d on, into the bytes it produces itself
// when d is shorter than its length; the decoder's window position for it
// is (4078 + i - d) mod 4096.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "lzssformat.h"

namespace lzss::packing {

using format::kMaxLength;
using format::kMinLength;
using format::kStartPosition;
using format::kWindowSize;
// What an item costs, its flag bit included: a stream of b bits takes
// ceil(b / 8) bytes, so the fewest bits make the fewest bytes.
constexpr std::uint64_t kLiteralBits = 9;
constexpr std::uint64_t kPairBits = 17;

// The newest of the positions through which every way back from `heads`
// passes, or `root` when they meet no later: the newest head is followed
// back (before(head) gives the start of its last item) until all are one.
// Every way passes through root.
template <class Before>
std::uint64_t meetingPoint(std::uint64_t* heads, std::size_t count, std::uint64_t root, Before before) {
    if (count == 0) return root;
    for (;;) {
        std::uint64_t lo = heads[0];
        std::uint64_t hi = heads[0];
        for (std::size_t k = 1; k < count; ++k) {
            lo = std::min(lo, heads[k]);
            hi = std::max(hi, heads[k]);
        }
        if (lo <= root) return root;
        if (lo == hi) return lo;
        const std::uint64_t back = before(hi);
        for (std::size_t k = 0; k < count; ++k)
            if (heads[k] == hi) heads[k] = back;
    }
}

class History {
public:
    // Zero bytes past the end of the history, so that a comparison may read
    // a few bytes further than it uses.
    static constexpr std::size_t kSlack = 32;

    explicit History(std::span<const std::uint8_t> data)
        : data(data), store(new std::uint8_t[kBufferSize + kSlack]) {
        std::memset(store.get(), 0, kWindowSize);
        filled = kWindowSize;
        refill();
    }

    // All history bytes from `pos` - 4096 up to `pos` + 18 (or the end) are
    // at hand, and kSlack bytes behind them.
    void reach(std::uint64_t pos) {
        if (pos + kMaxLength + kSlack > base + filled && base + filled < end()) slide(pos);
    }
    // The history byte at `pos`, which reach() has made available.
    const std::uint8_t* at(std::uint64_t pos) const { return store.get() + (pos - base); }
    // The number of history bytes: 4096 and the data's size.
    std::uint64_t end() const { return kWindowSize + data.size(); }

private:
    static constexpr std::size_t kChunk = std::size_t{1} << 16;
    static constexpr std::size_t kKeep = kWindowSize + 64;
    static constexpr std::size_t kBufferSize = kKeep + kChunk + 64;

    void slide(std::uint64_t pos) {
        const std::uint64_t newBase = pos - std::min<std::uint64_t>(pos, kKeep);
        const auto drop = static_cast<std::size_t>(newBase - base);
        std::memmove(store.get(), store.get() + drop, filled - drop);
        filled -= drop;
        base = newBase;
        refill();
    }
    void refill() {
        const std::uint64_t next = base + filled - kWindowSize;  // data bytes already taken
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize - filled, data.size() - next));
        std::memcpy(store.get() + filled, data.data() + next, take);
        filled += take;
        std::memset(store.get() + filled, 0, kSlack);
    }

    std::span<const std::uint8_t> data;
    std::unique_ptr<std::uint8_t[]> store;
    std::uint64_t base = 0;  // history position of store[0]
    std::size_t filled = 0;
};

// How many bytes from a and b agree, from `from` up to `limit` (at most
// kMaxLength); both may be read up to 8 bytes past `limit`.
inline std::uint32_t commonLength(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t from,
                                  std::uint32_t limit) {
    std::uint32_t n = from;
    while (n < limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            // The first differing byte in memory order.
            const std::uint64_t diff = x ^ y;
            const auto first = static_cast<std::uint32_t>(
                (std::endian::native == std::endian::little ? __builtin_ctzll(diff) : __builtin_clzll(diff)) / 8);
            return std::min(n + first, limit);
        }
        n += 8;
    }
    return limit;
}

}  // namespace lzss::packing
