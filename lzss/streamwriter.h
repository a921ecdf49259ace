// Writes the packer's items as a stream: groups of a flag byte (bit k set
// when item k of the group is a literal) and up to eight items, a literal
// as its byte, a pair as b0 = window position & 0xFF, b1 = window
// position >> 8 << 4 | length - 3. The last group may be partial; the flag
// bits of its missing items stay 0.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "packhistory.h"

namespace lzss::packing {

class StreamWriter {
public:
    // Appends to `out`, which should have room reserved for the whole stream
    // (at most 9 bits a data byte); it grows a step at a time as it is
    // written, and finish() cuts it to what was written.
    explicit StreamWriter(std::vector<std::uint8_t>& out) : out(out) { grow(0); }

    void literal(std::uint8_t byte) {
        ensure(2);
        open();
        *flag |= bit;
        bit <<= 1;
        *at++ = byte;
        ++literalCount;
    }
    void literals(const std::uint8_t* bytes, std::size_t count) {
        // Room for them all, and a flag byte for every eight.
        ensure(count + count / 8 + 2);
        std::uint8_t* to = at;
        std::uint8_t* f = flag;
        unsigned b = bit;
        for (std::size_t k = 0; k < count; ++k) {
            if (b == 0x100) {
                f = to++;
                *f = 0;
                b = 1;
            }
            *f |= static_cast<std::uint8_t>(b);
            b <<= 1;
            *to++ = bytes[k];
        }
        at = to;
        flag = f;
        bit = b;
        literalCount += count;
    }
    // A copy of `length` bytes (3 to 18) from `distance` bytes back (1 to
    // 4096), as the item that produces data byte `start` onwards.
    void pair(std::uint64_t start, std::uint32_t distance, std::uint32_t length) {
        ensure(3);
        open();
        bit <<= 1;
        const auto position = static_cast<std::uint32_t>((kStartPosition + start - distance) & (kWindowSize - 1));
        at[0] = static_cast<std::uint8_t>(position);
        at[1] = static_cast<std::uint8_t>((position >> 8) << 4 | (length - kMinLength));
        at += 2;
        ++pairCount;
    }
    void finish() { out.resize(static_cast<std::size_t>(at - out.data())); }

    std::uint64_t literals() const { return literalCount; }
    std::uint64_t pairs() const { return pairCount; }

private:
    static constexpr std::size_t kStep = std::size_t{1} << 16;

    void open() {
        if (bit != 0x100) return;
        flag = at++;
        *flag = 0;
        bit = 1;
    }
    void ensure(std::size_t bytes) {
        if (static_cast<std::size_t>(end - at) < bytes) grow(bytes);
    }
    void grow(std::size_t bytes) {
        const std::size_t written = at ? static_cast<std::size_t>(at - out.data()) : out.size();
        const std::size_t flagOffset = flag ? static_cast<std::size_t>(flag - out.data()) : 0;
        out.resize(std::max(written + bytes, std::min(out.capacity(), written + kStep)));
        at = out.data() + written;
        flag = out.data() + flagOffset;
        end = out.data() + out.size();
    }

    std::vector<std::uint8_t>& out;
    std::uint8_t* at = nullptr;
    std::uint8_t* end = nullptr;
    std::uint8_t* flag = nullptr;
    unsigned bit = 0x100;  // the flag bit of the next item; 0x100: a new group
    std::uint64_t literalCount = 0;
    std::uint64_t pairCount = 0;
};

}  // namespace lzss::packing
