// The three digests of a run of bytes, as preservation DAT files give them:
// lowercase hexadecimal, each empty where it was not computed. What a
// listing carries for the image and each entry; the shell computes them
// (ardane/shell/hashes.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ardane {

struct Digests {
    std::string crc32;  // 8 digits
    std::string md5;    // 32 digits
    std::string sha1;   // 40 digits

    friend bool operator==(const Digests&, const Digests&) = default;
};

// Bytes as lowercase hexadecimal, two digits each.
inline std::string lowerHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    return out;
}

}  // namespace ardane
