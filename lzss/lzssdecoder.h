// The LZSS decoder over memory: part of the LZSS core, which reads no file
// (its operations over files, for lzfile and lzmusic: lzssstream.h).
//
// Stream: groups of a flag byte and up to eight items. Flag bits, from bit
// 0 upward: 1 = literal (one byte, taken as it is), 0 = pair (b0, b1):
//   window position = b0 | (b1 >> 4) << 8   (absolute index, 12 bits)
//   length          = (b1 & 0x0F) + 3       (3 to 18 bytes)
// Window: 4096 bytes, all zero at the start of every call; the write
// position starts at 4078 and wraps from 4095 to 0. No header, no end
// marker: where a stream ends follows from the sizes handed in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class LzssDecoder {
public:
    // The two stop rules:
    // - decodeToEnd: a stream that runs to the end of the compressed data;
    //   groups are begun while consumed < compressed size and produced <
    //   originalSize; a begun group runs on (past originalSize too) until
    //   the compressed data ends.
    // - decodePiece: one piece of an archive; stops exactly when the output
    //   reaches originalSize (a pair is cut short there), or when the
    //   available bytes are consumed.
    // Each appends what it produces to `out`. The stream's size (at most
    // 2^32 - 1; a larger span is cut there) is the compressed size of
    // decodeToEnd and the available count of decodePiece. Bytes that a
    // damaged stream promises past its end count as consumed, as from a
    // file, so `consumed` can pass the span's size by one.
    struct Result {
        std::uint32_t produced = 0;
        std::uint32_t consumed = 0;
    };
    Result decodeToEnd(std::span<const std::uint8_t> stream, std::uint32_t originalSize,
                       std::vector<std::uint8_t>& out);
    Result decodePiece(std::span<const std::uint8_t> stream, std::uint32_t originalSize,
                       std::vector<std::uint8_t>& out);
    // decodeToEnd and decodePiece for their counts alone: the bytes they
    // produce go nowhere.
    Result countToEnd(std::span<const std::uint8_t> stream, std::uint32_t originalSize);
    Result countPiece(std::span<const std::uint8_t> stream, std::uint32_t originalSize);

    // The two operations over memory with what they produce held against
    // `expected` as it comes, none of it kept: `same` when it was exactly
    // `expected`, byte for byte and in number. For a caller that checks a
    // stream it made without room for a second copy of the data.
    struct Comparison {
        Result result;
        bool same = false;
    };
    Comparison compareToEnd(std::span<const std::uint8_t> stream, std::uint32_t originalSize,
                            std::span<const std::uint8_t> expected);
    Comparison comparePiece(std::span<const std::uint8_t> stream, std::uint32_t originalSize,
                            std::span<const std::uint8_t> expected);
};
