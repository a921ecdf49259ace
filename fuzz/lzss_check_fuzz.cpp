// The packed-file check on any bytes: it never fails, its produced count is
// that of lzfile's decoding (decodeToEnd on a file stream), and its verdict
// and figures agree with that count. Input: the packed file.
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
    const Verdict expected = run.produced < originalSize   ? Verdict::EndsEarly
                             : run.produced > originalSize ? Verdict::Overshoots
                                                           : Verdict::Exact;
    if (check.verdict != expected) fuzzing::finding("the check's verdict does not follow from its count");
    if (check.unreadTail > check.compressedSize) fuzzing::finding("more bytes unread than there are");
    if (check.unreadTail != 0 && check.produced < originalSize)
        fuzzing::finding("bytes unread, though the output falls short");
    return 0;
}
