// The numbers of the patch formats, written and read byte by byte: the
// variable-length numbers of BPS (seven bits a byte, the last byte's top bit
// set, each longer form starting where the shorter ones end, so that every
// number has one form), and fixed little-endian fields. The reader never
// reads past its span; a number that would not fit its bound is an error,
// not a wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace patch {

using Bytes = std::vector<std::uint8_t>;

// The largest variable-length number read: 2^48, far above any size or
// offset of an image, far below where 64-bit sums could wrap.
inline constexpr std::uint64_t kMaxNumber = std::uint64_t{1} << 48;

inline void putNumber(Bytes& out, std::uint64_t value) {
    for (;;) {
        const auto low = static_cast<std::uint8_t>(value & 0x7f);
        value >>= 7;
        if (value == 0) {
            out.push_back(static_cast<std::uint8_t>(0x80 | low));
            return;
        }
        out.push_back(low);
        --value;
    }
}

// How many bytes putNumber writes for `value`.
inline std::size_t numberLength(std::uint64_t value) {
    std::size_t n = 1;
    while ((value >>= 7) != 0) {
        --value;
        ++n;
    }
    return n;
}

inline void putLe(Bytes& out, std::uint64_t value, unsigned width) {
    for (unsigned k = 0; k < width; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes(bytes) {}

    std::size_t remaining() const { return bytes.size() - pos; }
    std::size_t position() const { return pos; }
    bool atEnd() const { return pos == bytes.size(); }

    // False when the span ends first or the number passes kMaxNumber
    // (`tooLarge` then set).
    bool number(std::uint64_t& value, bool& tooLarge) {
        tooLarge = false;
        std::uint64_t result = 0;
        std::uint64_t shift = 1;
        for (;;) {
            if (pos == bytes.size()) return false;
            const std::uint8_t x = bytes[pos++];
            result += (x & 0x7f) * shift;
            if (result > kMaxNumber) {
                tooLarge = true;
                return false;
            }
            if (x & 0x80) break;
            shift <<= 7;
            result += shift;
            if (result > kMaxNumber) {
                tooLarge = true;
                return false;
            }
        }
        value = result;
        return true;
    }
    // A little-endian field of `width` bytes (1 to 8).
    bool le(std::uint64_t& value, unsigned width) {
        if (remaining() < width) return false;
        value = 0;
        for (unsigned k = 0; k < width; ++k) value |= std::uint64_t{bytes[pos + k]} << (8 * k);
        pos += width;
        return true;
    }
    // The next `count` bytes, which stay in the reader's span.
    bool take(std::size_t count, std::span<const std::uint8_t>& out) {
        if (remaining() < count) return false;
        out = bytes.subspan(pos, count);
        pos += count;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

}  // namespace patch
