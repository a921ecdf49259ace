// The packer, both modes: what it writes decodes back to the input under
// both stop rules (decodeToEnd given the stream's length produces exactly
// the input; decodePiece, with bytes behind the stream, takes exactly the
// stream), through the file streams as the programs run them and in memory.
// A stream of whole groups gives exactly the input from a copy padded with
// zeros as well. Input: a mode byte, then the data. Bit 0 of the mode byte
// picks Fast (else Smallest), bit 2 the ending of any group (else a whole
// last group); with bit 1 the other mode and the classic encoder run as
// well, and Smallest <= Fast must hold, Fast <= classic for any group, and
// both modes must agree on whether the last group is whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "classicencoder.h"
#include "lzssrun.h"
#include "lzsspacker.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void expectDecodesBack(const Bytes& data, const Bytes& stream, const LzssPacker::Stats& stats, const char* mode) {
    const auto size = static_cast<std::uint32_t>(data.size());
    const auto streamSize = static_cast<std::uint32_t>(stream.size());
    LzssDecoder decoder;
    Bytes out;
    const LzssDecoder::Result toEnd = decoder.decodeToEnd(stream, size, out);
    if (out != data || toEnd.consumed != streamSize)
        fuzzing::finding(std::string(mode) + ": decodeToEnd does not give the input back");

    Bytes behind = stream;
    behind.insert(behind.end(), {0x00, 0xFF, 0x12});
    const fuzzing::DecoderRun piece =
        fuzzing::runDecoder(fuzzing::StopRule::Piece, behind.data(), behind.size(), streamSize + 3, size);
    if (piece.output != data) fuzzing::finding(std::string(mode) + ": decodePiece does not give the input back");
    if (piece.consumed != streamSize || piece.inputPosition != static_cast<long>(streamSize))
        fuzzing::finding(std::string(mode) + ": decodePiece does not stop at the stream's end");
    const fuzzing::DecoderRun file =
        fuzzing::runDecoder(fuzzing::StopRule::ToEnd, stream.data(), stream.size(), streamSize, size);
    if (file.output != data)
        fuzzing::finding(std::string(mode) + ": decodeToEnd on a file does not give the input back");

    if (stats.wholeLastGroup) {
        Bytes padded = stream;
        padded.resize((stream.size() / 512 + 1) * 512, 0);
        out.clear();
        decoder.decodeToEnd(padded, size, out);
        if (out != data) fuzzing::finding(std::string(mode) + ": a padded copy of whole groups gives more");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t modeByte = input[0];
    const Bytes data(input + 1, input + size);
    const bool fast = (modeByte & 1) != 0;
    const LzssPacker::Ending ending = (modeByte & 4) ? LzssPacker::Ending::AnyGroup : LzssPacker::Ending::WholeGroup;
    LzssPacker packer(fast ? LzssPacker::Mode::Fast : LzssPacker::Mode::Smallest, {}, ending);
    const Bytes stream = packer.pack(data);
    expectDecodesBack(data, stream, packer.lastStats(), fast ? "Fast" : "Smallest");
    if (packer.lastStats().forcedCommits != 0) fuzzing::finding("a forced commit");
    if (modeByte & 2) {
        LzssPacker other(fast ? LzssPacker::Mode::Smallest : LzssPacker::Mode::Fast, {}, ending);
        const Bytes otherStream = other.pack(data);
        expectDecodesBack(data, otherStream, other.lastStats(), fast ? "Smallest" : "Fast");
        if (other.lastStats().forcedCommits != 0) fuzzing::finding("a forced commit");
        const std::size_t smallest = fast ? otherStream.size() : stream.size();
        const std::size_t fastSize = fast ? stream.size() : otherStream.size();
        if (smallest > fastSize) fuzzing::finding("Smallest is larger than Fast");
        if (ending == LzssPacker::Ending::AnyGroup && fastSize > fixtures::classicEncode(data).size())
            fuzzing::finding("Fast is larger than the classic encoder");
        if (ending == LzssPacker::Ending::WholeGroup &&
            packer.lastStats().wholeLastGroup != other.lastStats().wholeLastGroup)
            fuzzing::finding("one mode ends on a whole group where the other does not");
    }
    return 0;
}
