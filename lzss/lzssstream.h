// The LZSS decoder's two operations over files, lzfile's and lzmusic's: the
// same loop and stop rules as LzssDecoder's over memory (lzssdecoder.h,
// where the stream's layout and the stop rules are told), the bytes read and
// written through the C library's streams. Not part of the LZSS core.
#pragma once

#include <cstdint>
#include <cstdio>

class LzssStreamDecoder {
public:
    // decodeToEnd over `compressedSize` bytes of `in`, read in blocks.
    // Returns the produced count.
    std::uint32_t decodeToEnd(std::FILE* in, std::uint32_t compressedSize, std::FILE* out,
                              std::uint32_t originalSize);

    // decodePiece over at most `available` bytes of `in`, read byte by byte:
    // the input is left right behind the last byte the piece took;
    // `consumed` receives that count. Returns the produced count.
    std::uint32_t decodePiece(std::FILE* in, std::uint32_t available, std::FILE* out,
                              std::uint32_t originalSize, std::uint32_t& consumed);
};
// Neither call has an error result. A failed write leaves the output
// stream's error indicator set (std::ferror), a failed read the input's;
// an item whose bytes could not be read produces nothing.
