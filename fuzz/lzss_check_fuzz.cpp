// The packed-file check on any bytes: it never fails, its produced count is
// that of lzfile's decoding (decodeToEnd on a file stream), and its verdict
// and figures agree with that count and with lzmusic's (decodePiece), which
// ends the stream at its size. Input: the packed file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bytes.h"
#include "lzssrun.h"
#include "packedfilecheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Verdict = lzss::PackedFileCheck::Verdict;
    const lzss::PackedFileCheck check = lzss::checkPackedFile(std::span<const std::uint8_t>(data, size));
    if (size < 4) {
        if (check.verdict != Verdict::NoSizeField || check.produced != 0)
            fuzzing::finding("a short file has a size field");
        return 0;
    }
    const std::uint32_t originalSize = kit::le32(data);
    if (check.originalSize != originalSize || check.compressedSize != size - 4)
        fuzzing::finding("the check's sizes are not the file's");
    const auto compressedSize = static_cast<std::uint32_t>(size - 4);
    const fuzzing::DecoderRun run =
        fuzzing::runDecoder(fuzzing::StopRule::ToEnd, data + 4, size - 4, compressedSize, originalSize);
    if (check.produced != run.produced) fuzzing::finding("the check's produced count is not lzfile's");
    const fuzzing::DecoderRun piece =
        fuzzing::runDecoder(fuzzing::StopRule::Piece, data + 4, size - 4, compressedSize, originalSize);
    const Verdict expected = originalSize > lzss::mostProducedBy(size - 4) ? Verdict::NotPacked
                             : piece.produced < originalSize              ? Verdict::EndsEarly
                                                                          : Verdict::Whole;
    if (check.verdict != expected) fuzzing::finding("the check's verdict does not follow from its counts");
    if (check.whole() && (check.streamSize != piece.consumed || check.following != compressedSize - piece.consumed))
        fuzzing::finding("the stream's bytes are not lzmusic's count");
    if (check.lzfileExact() && run.produced != originalSize) fuzzing::finding("lzfile is not exact");
    return 0;
}
