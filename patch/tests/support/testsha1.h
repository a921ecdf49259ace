// A plain SHA-1 (FIPS 180-4), one block at a time, for the tests of the
// patch core: the product takes the shell's.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace patchtest {

// Pads a copy of the input to whole 64-byte blocks, then folds the blocks in order into five
// running 32-bit words, which come out big-endian as the digest. Empty input gives one block made
// of padding alone.
inline std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> bytes) {
    std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::vector<std::uint8_t> message(bytes.begin(), bytes.end());
    // Taken from the input, not the padded copy: the closing length field leaves the padding out.
    const std::uint64_t bits = std::uint64_t{bytes.size()} * 8;
    // This byte is added even when the input fills its last block. Zeros then leave room for the 8
    // length bytes: 55 input bytes still fit one block, while 56 become 57 here and need two.
    message.push_back(0x80);
    while (message.size() % 64 != 56) message.push_back(0);
    for (int k = 7; k >= 0; --k) message.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
    const auto rotl = [](std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[80];
        for (int t = 0; t < 16; ++t) {
            const std::uint8_t* p = &message[block + 4 * static_cast<std::size_t>(t)];
            w[t] = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
        }
        for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 80; ++t) {
            std::uint32_t f, k;
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            // Worked out before the shifts below, which overwrite the values it reads.
            const std::uint32_t next = rotl(a, 5) + f + e + k + w[t];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = next;
        }
        // Adding to the old state, not replacing it, chains this block to those before it.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<std::uint8_t, 20> out{};
    // For k = 5 this takes h[1] >> 16, the second byte of the second word.
    for (std::size_t k = 0; k < 20; ++k) out[k] = static_cast<std::uint8_t>(h[k / 4] >> (24 - 8 * (k % 4)));
    return out;
}

}  // namespace patchtest
