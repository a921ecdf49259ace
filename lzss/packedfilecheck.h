// What lzfile would make of a packed file, for checking one before it is
// kept or handed on.
//
// Packed file:
//   0  4  originalSize (u32), the number of bytes the stream decodes to
//   4  .. LZSS stream, running to the end of the file
// lzfile decodes the stream with decodeToEnd: it begins a group while
// bytes are left and fewer than originalSize bytes are produced, and runs a
// begun group on as long as the bytes last.
#pragma once

#include <cstdint>
#include <span>

namespace lzss {

struct PackedFileCheck {
    enum class Verdict {
        Exact,        // lzfile produces exactly originalSize bytes
        NoSizeField,  // shorter than 4 bytes
        TooLarge,     // a stream of more than 2^32 - 1 bytes, which lzfile refuses
        EndsEarly,    // fewer bytes than originalSize
        Overshoots,   // more: a group runs on past originalSize
    };
    Verdict verdict = Verdict::NoSizeField;
    std::uint32_t originalSize = 0;    // 0 without a size field
    std::uint64_t compressedSize = 0;  // the file's size less 4; 0 without a size field
    // compressedSize / originalSize; 0 when originalSize is 0.
    double ratio = 0;
    // The bytes lzfile would produce.
    std::uint64_t produced = 0;
    // Bytes behind the group start at which lzfile stops, having produced
    // originalSize bytes: never read, and no fault in themselves.
    std::uint64_t unreadTail = 0;

    bool exact() const { return verdict == Verdict::Exact; }
};

// Looks at the whole file's bytes; any bytes at all are a file to report on.
PackedFileCheck checkPackedFile(std::span<const std::uint8_t> file);

}  // namespace lzss
