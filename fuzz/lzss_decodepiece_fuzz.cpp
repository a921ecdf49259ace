// decodePiece, as lzmusic runs it, held against the plain reference
// decoder: the same bytes, the same consumed count, and the input standing
// right behind the last byte the piece took. Input: originalSize (u32
// little-endian), one byte that sets the available count against the
// stream's length (lzssrun.h), the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bytes.h"
#include "lzssrun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const std::uint32_t originalSize = kit::le32(data);
    const std::uint8_t* stream = data + 5;
    const std::size_t streamSize = size - 5;
    const std::uint32_t available = fuzzing::limitFor(data[4], streamSize);

    const fuzzing::DecoderRun run =
        fuzzing::runDecoder(fuzzing::StopRule::Piece, stream, streamSize, available, originalSize);
    const fuzzing::ReferenceResult ref =
        fuzzing::referenceDecode(fuzzing::StopRule::Piece, stream, streamSize, available, originalSize);
    if (run.output != ref.output) fuzzing::finding("decodePiece's bytes differ from the reference's");
    if (run.produced != ref.output.size()) fuzzing::finding("decodePiece's produced count is not its output's size");
    if (run.produced > originalSize) fuzzing::finding("decodePiece produced more than the original size");
    if (run.consumed != ref.consumed) fuzzing::finding("decodePiece's consumed count differs from the reference's");
    // Missing bytes count as consumed, so the input stands at the consumed
    // count or at the end of the data, whichever comes first.
    if (run.inputPosition != static_cast<long>(std::min<std::size_t>(run.consumed, streamSize)))
        fuzzing::finding("decodePiece left the input elsewhere than behind the piece");
    return 0;
}
