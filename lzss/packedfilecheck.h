// What lzfile would make of a packed file, for checking one before it is
// kept or handed on, or after it came back from a disk.
//
// Packed file:
//   0  4  originalSize (u32), the number of bytes the stream decodes to
//   4  .. LZSS stream, running to the end of the file
// lzfile decodes the stream with decodeToEnd: it begins a group while
// bytes are left and fewer than originalSize bytes are produced, and runs a
// begun group on as long as the bytes last. A file that a disk gives back
// in whole sectors ends in padding behind its stream: the stream is whole
// where it produces originalSize bytes before the file ends, and what
// follows it is padding, which lzfile reads only where the stream's last
// group holds fewer than eight items (each missing item a pair taken from
// the padding).
#pragma once

#include <cstdint>
#include <span>

namespace lzss {

struct PackedFileCheck {
    enum class Verdict {
        Whole,        // the stream produces originalSize bytes; bytes may follow it
        NoSizeField,  // shorter than 4 bytes
        TooLarge,     // a stream of more than 2^32 - 1 bytes, which lzfile refuses
        NotPacked,    // originalSize is more than any stream of the file's length produces
        EndsEarly,    // the stream ends before originalSize bytes
    };
    Verdict verdict = Verdict::NoSizeField;
    std::uint32_t originalSize = 0;    // 0 without a size field
    std::uint64_t compressedSize = 0;  // the file's size less 4; 0 without a size field
    // Whole: the stream's bytes, up to the item that produces the last of
    // originalSize (lzmusic's count), and the bytes that follow them.
    std::uint64_t streamSize = 0;
    std::uint64_t following = 0;
    // streamSize / originalSize; 0 when originalSize is 0 or not whole.
    double ratio = 0;
    // The bytes lzfile would produce from the whole file.
    std::uint64_t produced = 0;
    // NotPacked: the most that any stream of compressedSize bytes produces.
    std::uint64_t mostProduced = 0;

    bool whole() const { return verdict == Verdict::Whole; }
    // Whether lzfile gives exactly originalSize bytes back.
    bool lzfileExact() const { return whole() && produced == originalSize; }
};

// Looks at the whole file's bytes; any bytes at all are a file to report on.
PackedFileCheck checkPackedFile(std::span<const std::uint8_t> file);

// The most bytes a stream of `size` bytes can produce: 144 from each 17
// (a flag byte and eight pairs of 18), and of a last, shorter group 18 for
// each two bytes after its flag byte and 1 for an odd one.
std::uint64_t mostProducedBy(std::uint64_t size);

}  // namespace lzss
