/*
 * Feeds bytes to one libgcrypt handle with three algorithms enabled, so a single pass gives all
 * the digests as hex text. Hasher::create and sha1Of both ask libraryProblem first, because
 * libgcrypt has to be initialised before it is used. A Hasher then takes any number of update
 * calls until finish reads the digests and resets the handle for the next stream.
 */
#include "hashes.h"

#include <gcrypt.h>

namespace ardane {

namespace {

constexpr int kAlgorithms[] = {GCRY_MD_CRC32, GCRY_MD_MD5, GCRY_MD_SHA1};

// The library is set up once per process, unless the program did it itself.
const char* libraryProblem() {
    // The static is initialised on the first call, safely across threads, and its answer is kept:
    // a failure then comes back on each later call.
    static const char* const problem = []() -> const char* {
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return nullptr;
        if (!gcry_check_version(GCRYPT_VERSION)) return "libgcrypt is older than the one ardane was built with";
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);  // hashes of public data need no locked memory
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return nullptr;
    }();
    return problem;
}

Failure libraryFailure(gcry_error_t error) {
    return Failure{std::string("the hash library failed: ") + gcry_strerror(error)};
}

}  // namespace

std::string lowerHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        // High half first: 0x3F gives "3", then "f".
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    return out;
}

void Hasher::Close::operator()(gcry_md_handle* h) const { gcry_md_close(h); }

Expected<Hasher> Hasher::create() {
    if (const char* problem = libraryProblem()) return Failure{problem};
    gcry_md_hd_t h = nullptr;
    if (const gcry_error_t error = gcry_md_open(&h, 0, 0)) return libraryFailure(error);
    // The Hasher owns the handle from here, so a return on a failed enable still closes it.
    Hasher hasher(h);
    for (const int algorithm : kAlgorithms)
        if (const gcry_error_t error = gcry_md_enable(h, algorithm)) return libraryFailure(error);
    return hasher;
}

void Hasher::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) gcry_md_write(handle.get(), bytes.data(), bytes.size());
}

Digests Hasher::finish() {
    gcry_md_final(handle.get());
    const auto digest = [&](int algorithm) {
        return lowerHex({gcry_md_read(handle.get(), algorithm), gcry_md_get_algo_dlen(algorithm)});
    };
    // gcry_md_read points into the handle's own buffers, so the text is made before the reset
    // below.
    Digests digests{digest(GCRY_MD_CRC32), digest(GCRY_MD_MD5), digest(GCRY_MD_SHA1)};
    gcry_md_reset(handle.get());
    return digests;
}

Expected<Digests> digestsOf(std::span<const std::uint8_t> bytes) {
    Expected<Hasher> hasher = Hasher::create();
    if (!hasher) return Failure{hasher.error()};
    hasher->update(bytes);
    return hasher->finish();
}

Expected<std::string> sha1Of(std::span<const std::uint8_t> bytes) {
    if (const char* problem = libraryProblem()) return Failure{problem};
    std::uint8_t digest[20];
    // The one-shot call needs no handle, so nothing is left to close.
    gcry_md_hash_buffer(GCRY_MD_SHA1, digest, bytes.data(), bytes.size());
    return lowerHex(digest);
}

}  // namespace ardane
