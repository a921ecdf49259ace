// decodeToEnd, as lzfile runs it, held against the plain reference decoder.
// Input: originalSize (u32 little-endian), one byte that sets the
// compressed size against the stream's length (lzssrun.h), the stream.
#include <cstddef>
#include <cstdint>

#include "bytes.h"
#include "lzssrun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const std::uint32_t originalSize = kit::le32(data);
    const std::uint8_t* stream = data + 5;
    const std::size_t streamSize = size - 5;
    const std::uint32_t compressedSize = fuzzing::limitFor(data[4], streamSize);

    const fuzzing::DecoderRun run =
        fuzzing::runDecoder(fuzzing::StopRule::ToEnd, stream, streamSize, compressedSize, originalSize);
    const fuzzing::ReferenceResult ref =
        fuzzing::referenceDecode(fuzzing::StopRule::ToEnd, stream, streamSize, compressedSize, originalSize);
    if (run.output != ref.output) fuzzing::finding("decodeToEnd's bytes differ from the reference's");
    if (run.produced != ref.output.size()) fuzzing::finding("decodeToEnd's produced count is not its output's size");
    // Read strictly forward, and past the compressed size at most by the
    // item begun at its very end (a flag byte as the last byte).
    if (run.inputPosition < 0 || static_cast<std::uint64_t>(run.inputPosition) > std::uint64_t{compressedSize} + 2)
        fuzzing::finding("decodeToEnd read past the compressed size");
    return 0;
}
