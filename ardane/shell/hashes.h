// CRC32, MD5 and SHA-1 of streams of bytes, as preservation DAT files give
// them: lowercase hexadecimal (the CRC32 is the one of zip and PNG, printed
// most significant digit first). From libgcrypt.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "digests.h"
#include "expected.h"
#include "stretches.h"

struct gcry_md_handle;

namespace ardane {

// Which of the three a hasher computes. MD5 takes as long as SHA-1, or
// three times as long where the processor has instructions for SHA-1, and
// CRC32 a small part of either: MD5 is computed apart from the other two,
// at the same time. CRC32 alone is what a listing that shows no more needs.
enum class Algorithms { All, Md5, Crc32AndSha1, Crc32 };

class Hasher {
public:
    // A hasher for `algorithms`, or the library's reason why there is none
    // (no memory, or a library that refuses MD5, as in FIPS mode).
    static Expected<Hasher> create(Algorithms algorithms = Algorithms::All);

    void update(std::span<const std::uint8_t> bytes);
    // The digests of every byte since creation or the last finish, those
    // of the algorithms it does not compute empty; the hasher then starts
    // afresh.
    Digests finish();

private:
    struct Close {
        void operator()(gcry_md_handle* handle) const;
    };
    Hasher(gcry_md_handle* handle, Algorithms algorithms) : handle(handle), algorithms(algorithms) {}
    std::unique_ptr<gcry_md_handle, Close> handle;
    Algorithms algorithms;
};

// All three of each stream (its stretches hashed one after another),
// computed side by side (host::runTogether): MD5 apart from CRC32 and
// SHA-1, and each of the two over up to four runs of streams of about
// equal bytes (a run ends with the stream that reaches its share). Eight
// threads at most; the same digests on one.
Expected<std::vector<Digests>> digestsOfEach(std::span<const Stretches> streams);

// The same for streams made one at a time, where holding the stretches of
// them all would cost more than their bytes: stream k holds sizes[k] bytes,
// and `stream(k)` gives its stretches (called once for each stream, from
// the threads that hash, so it must be safe to call side by side).
// `algorithms` All or Crc32; the digests of the others are left empty.
// CRC32 alone is computed on the calling thread, stream after stream.
Expected<std::vector<Digests>> digestsOfEach(std::span<const std::uint64_t> sizes,
                                             const std::function<Stretches(std::size_t)>& stream,
                                             Algorithms algorithms = Algorithms::All);

// The same for streams fed a piece at a time, never all in memory: stream
// k holds sizes[k] bytes, and `feed(k, scratch, each)` gives `each` its
// bytes one piece after another, reading them into `scratch` where it
// needs a buffer (the hashing thread's own, kept from stream to stream).
// Called from the threads that hash, side by side.
using StreamFeed = std::function<void(std::size_t k, std::vector<std::uint8_t>& scratch,
                                      const std::function<void(std::span<const std::uint8_t>)>& each)>;
Expected<std::vector<Digests>> digestsOfFed(std::span<const std::uint64_t> sizes, const StreamFeed& feed,
                                            Algorithms algorithms = Algorithms::All);

// All three of one buffer (or CRC32 alone), as digestsOfEach computes them.
Expected<Digests> digestsOf(std::span<const std::uint8_t> bytes, Algorithms algorithms = Algorithms::All);

// The SHA-1 alone (40 digits), where a file is only told apart from
// another: a third of the three's time.
Expected<std::string> sha1Of(std::span<const std::uint8_t> bytes);

}  // namespace ardane
