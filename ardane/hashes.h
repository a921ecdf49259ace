// CRC32, MD5 and SHA-1 of one stream of bytes in one pass, as preservation
// DAT files give them: lowercase hexadecimal (the CRC32 is the one of zip
// and PNG, printed most significant digit first). From libgcrypt.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "expected.h"

struct gcry_md_handle;

namespace ardane {

struct Digests {
    std::string crc32;  // 8 digits
    std::string md5;    // 32 digits
    std::string sha1;   // 40 digits

    friend bool operator==(const Digests&, const Digests&) = default;
};

class Hasher {
public:
    // A hasher for all three, or the library's reason why there is none (no
    // memory, or a library that refuses MD5, as in FIPS mode).
    static Expected<Hasher> create();

    void update(std::span<const std::uint8_t> bytes);
    // The digests of every byte since creation or the last finish; the
    // hasher then starts afresh.
    Digests finish();

private:
    struct Close {
        void operator()(gcry_md_handle* handle) const;
    };
    explicit Hasher(gcry_md_handle* handle) : handle(handle) {}
    std::unique_ptr<gcry_md_handle, Close> handle;
};

// Bytes as lowercase hexadecimal, two digits each.
std::string lowerHex(std::span<const std::uint8_t> bytes);

// All three of one buffer.
Expected<Digests> digestsOf(std::span<const std::uint8_t> bytes);

// The SHA-1 alone (40 digits), where a file is only told apart from
// another: a third of the three's time.
Expected<std::string> sha1Of(std::span<const std::uint8_t> bytes);

}  // namespace ardane
