// Runs the kit's LZSS decoder on bytes in memory, through the standard
// streams it works on: the input a memory stream over the bytes, the output
// a growing memory stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzzsupport.h"
#include "lzssdecoder.h"
#include "lzssstream.h"
#include "lzssreference.h"

namespace fuzzing {

struct DecoderRun {
    std::vector<std::uint8_t> output;
    std::uint32_t produced = 0;
    std::uint32_t consumed = 0;
    long inputPosition = 0;  // where the input stands afterwards
};

inline DecoderRun runDecoder(StopRule rule, const std::uint8_t* data, std::size_t size, std::uint32_t limit,
                             std::uint32_t originalSize) {
    std::vector<std::uint8_t> copy(data, data + size);
    std::FILE* in = fmemopen(copy.data(), copy.size(), "rb");
    char* outBytes = nullptr;
    std::size_t outSize = 0;
    std::FILE* out = open_memstream(&outBytes, &outSize);
    if (!in || !out) finding("cannot open memory streams");

    DecoderRun run;
    LzssStreamDecoder decoder;
    if (rule == StopRule::ToEnd) {
        run.produced = decoder.decodeToEnd(in, limit, out, originalSize);
    } else {
        run.produced = decoder.decodePiece(in, limit, out, originalSize, run.consumed);
    }
    run.inputPosition = std::ftell(in);
    if (std::ferror(out)) finding("the decoder's output stream reports an error");
    std::fclose(out);
    std::fclose(in);
    run.output.assign(outBytes, outBytes + outSize);
    std::free(outBytes);
    return run;
}

// The limit for the stream of `size` bytes from one input byte d: below 0x80
// the stream's size less d (not below 0), from 0x80 up its size plus d -
// 0x80, so that a stream ends early or its size claims bytes that are not
// there.
inline std::uint32_t limitFor(std::uint8_t d, std::size_t size) {
    if (d < 0x80) return size > d ? static_cast<std::uint32_t>(size - d) : 0;
    return static_cast<std::uint32_t>(size + (d - 0x80));
}

}  // namespace fuzzing
