// The LZSS decoder's loop over any input and output: the operations over
// memory (lzssdecoder.cpp, the core) and those over files (lzssstream.cpp,
// lzfile's and lzmusic's) instantiate it, each with their own. The loop
// reads and writes nothing itself. For lzss/ alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "lzssformat.h"

// The decoded output serves as the window. Bytes are produced into a ring
// of 128 KiB whose index runs in step with the 12-bit write position (the
// ring's size is a multiple of 4096), so the window byte at index i is the
// ring byte at the nearest position before the write position that is
// congruent to i modulo 4096: a fixed distance of 1 to 4096 back. The 4096
// ring bytes before the start position are zero, as the window starts.
// Produced bytes go to the output stream in order, a half of the ring at a
// time as each half fills, and the rest when the call ends.

namespace lzss::decodeloop {

using lzss::format::kItemsPerGroup;
using lzss::format::kMaxLength;
using lzss::format::kMinLength;
using lzss::format::kStartPosition;
using lzss::format::kWindowSize;
inline constexpr std::uint32_t kWindowMask = kWindowSize - 1;
// The most a group can take (its flag byte and eight pairs) and produce.
inline constexpr std::uint32_t kLargestGroupInput = 1 + 2 * kItemsPerGroup;
inline constexpr std::uint32_t kLargestGroupOutput = kMaxLength * kItemsPerGroup;
inline constexpr std::uint32_t kRingSize = 32 * kWindowSize;
inline constexpr std::uint32_t kRingMask = kRingSize - 1;
inline constexpr std::uint32_t kFlushAt = kRingSize / 2;

// An Input gives next() (a byte, or EOF), span(count) (the next `count`
// bytes when all are at hand, else null) and skip(count) (the ones a span
// used); an Output takes write(bytes, count).

// The stop rules of the two operations. `limit` is the compressed size for
// decodeToEnd and the available count for decodePiece.
enum class StopRule { AtEndOfData, AtOriginalSize };

template <StopRule rule, class Input, class Output>
std::uint32_t decode(Input& input, std::uint32_t limit, Output& out, std::uint32_t originalSize,
                     std::uint32_t& consumedOut) {
    consumedOut = 0;
    if (limit == 0 || originalSize == 0) return 0;  // nothing is read or written

    const std::unique_ptr<std::uint8_t[]> ringStore(new std::uint8_t[kRingSize]);
    std::uint8_t* const ring = ringStore.get();
    // The window's 4096 zeros: the ring bytes just before the start
    // position. Every other ring byte is written before it is ever read.
    std::memset(ring, 0, kStartPosition);
    std::memset(ring + kRingSize - (kWindowSize - kStartPosition), 0, kWindowSize - kStartPosition);
    std::uint32_t position = kStartPosition;  // counts every byte produced
    std::uint32_t flushed = kStartPosition;
    auto produced = [&] { return position - kStartPosition; };
    // Hands the bytes before `upTo` to the output stream.
    auto flush = [&](std::uint32_t upTo) {
        while (flushed != upTo) {
            const std::uint32_t from = flushed & kRingMask;
            const std::uint32_t pending = upTo - flushed;
            const std::uint32_t run = pending < kRingSize - from ? pending : kRingSize - from;
            out.write(ring + from, run);
            flushed += run;
        }
    };

    std::uint32_t consumed = 0;
    while (consumed < limit && produced() < originalSize) {
        // Whole halves of the ring at a time, each in one write.
        if (position - flushed >= kFlushAt) flush(position & ~(kFlushAt - 1));
        int flags = input.next();
        ++consumed;
        // A missing flag byte makes every item of its group a literal that
        // cannot be read either: nothing more is produced.
        if (flags == EOF) flags = 0xFF;
        // Where no stop rule can apply inside this group, the item-end
        // checks are left out.
        const bool checked = limit - consumed < kLargestGroupInput ||
                             (rule == StopRule::AtOriginalSize && originalSize - produced() <= kLargestGroupOutput);
        auto copyPair = [&](int b0, int b1, std::uint32_t length) {
            const auto source = static_cast<std::uint32_t>(b0 | (b1 >> 4) << 8);
            const std::uint32_t distance = ((position - source - 1) & kWindowMask) + 1;
            const std::uint32_t to = position & kRingMask;
            const std::uint32_t from = (position - distance) & kRingMask;
            if (distance >= kMaxLength && to + kMaxLength <= kRingSize && from + kMaxLength <= kRingSize) {
                // Source and target apart and unbroken: copy a whole longest
                // pair at once. Bytes past `length` land ahead of the write
                // position, in bytes already written out, and are
                // overwritten before they are ever taken.
                std::memcpy(ring + to, ring + from, kMaxLength);
            } else {
                // Each byte is stored before the next is taken, so a source
                // reaching the write position repeats itself.
                for (std::uint32_t m = 0; m < length; ++m)
                    ring[(position + m) & kRingMask] = ring[(position + m - distance) & kRingMask];
            }
            position += length;
        };
        // The same items straight from the input's block, when the whole
        // group is at hand and no stop rule can apply inside it.
        if (const std::uint8_t* const group = checked ? nullptr : input.span(kLargestGroupInput - 1)) {
            const std::uint8_t* p = group;
            for (std::uint32_t item = 0; item < kItemsPerGroup; ++item, flags >>= 1) {
                if (flags & 1) {
                    ring[position++ & kRingMask] = *p++;
                } else {
                    copyPair(p[0], p[1], static_cast<std::uint32_t>(p[1] & 0x0F) + kMinLength);
                    p += 2;
                }
            }
            input.skip(static_cast<std::size_t>(p - group));
            consumed += static_cast<std::uint32_t>(p - group);
            continue;
        }
        for (std::uint32_t item = 0; item < kItemsPerGroup; ++item, flags >>= 1) {
            if (flags & 1) {
                const int byte = input.next();
                ++consumed;
                if (byte != EOF) ring[position++ & kRingMask] = static_cast<std::uint8_t>(byte);
                if (checked) {
                    if (rule == StopRule::AtOriginalSize && produced() >= originalSize) break;
                    if (consumed >= limit) break;
                }
                continue;
            }
            const int b0 = input.next();
            const int b1 = b0 == EOF ? EOF : input.next();
            consumed += 2;
            if (b1 != EOF) {
                std::uint32_t length = static_cast<std::uint32_t>(b1 & 0x0F) + kMinLength;
                // In decodePiece the output is below originalSize at every
                // item's start; a pair that would run past it is cut there.
                if (rule == StopRule::AtOriginalSize && length > originalSize - produced())
                    length = originalSize - produced();
                copyPair(b0, b1, length);
            }
            if (checked) {
                if (rule == StopRule::AtOriginalSize && produced() >= originalSize) break;
                if (consumed >= limit) break;
            }
        }
    }
    flush(position);
    consumedOut = consumed;
    return produced();
}

}  // namespace lzss::decodeloop
