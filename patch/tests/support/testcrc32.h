// A plain CRC32 (the IEEE polynomial, reflected, as zlib's crc32), from a
// table of its 256 byte steps, for the tests of the patch core and the
// benchmark: the product takes the shell's.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace patchtest {

inline std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

}  // namespace patchtest
