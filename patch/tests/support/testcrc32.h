// A plain CRC32 (the IEEE polynomial, reflected, as zlib's crc32), bit by
// bit, for the tests of the patch core: the product takes the shell's.
#pragma once

#include <cstdint>
#include <span>

namespace patchtest {

inline std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace patchtest
