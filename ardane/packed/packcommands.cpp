// What the packed-file commands share (packcommands.h), and the group's
// entry: pack, unpack, check and pack-music, each in a file of its own.
// Every stream written is decoded again by the kit's own decoder, under
// the stop rules of the program that will read it, and compared with its
// data before it is kept.
#include "packed/packcommands.h"

#include <cstdio>

#include "bytes.h"
#include "commands.h"
#include "failure.h"
#include "lzssdecoder.h"

namespace ardane {

namespace packed {

using lzss::PackedFileCheck;

namespace {

LzssPacker::Mode modeOf(bool fast) { return fast ? LzssPacker::Mode::Fast : LzssPacker::Mode::Smallest; }

}  // namespace

std::string ratioText(std::uint64_t packed, std::uint64_t original) {
    if (original == 0) return {};
    char text[32];
    std::snprintf(text, sizeof text, " (%.1f%%)", 100.0 * static_cast<double>(packed) / static_cast<double>(original));
    return text;
}

std::string count(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
std::string bytes(std::uint64_t n) { return count(n, "byte", "bytes"); }

std::string sizesText(std::uint64_t file, std::uint64_t stream, std::uint64_t original) {
    return "file " + bytes(file) + ", stream " + bytes(stream) + ratioText(stream, original);
}

std::string fault(const PackedFileCheck& check) {
    using Verdict = PackedFileCheck::Verdict;
    switch (check.verdict) {
        case Verdict::Whole: return {};
        case Verdict::NoSizeField: return "shorter than its 4-byte size field";
        case Verdict::TooLarge: return "its stream is larger than lzfile reads (4 GiB - 1 bytes)";
        case Verdict::NotPacked:
            return "not a packed file: its size field asks for " + bytes(check.originalSize) +
                   ", more than any stream of its " + bytes(check.compressedSize) + " gives (" +
                   std::to_string(check.mostProduced) + " at most)";
        case Verdict::EndsEarly:
            return "the stream ends early: lzfile would produce " + std::to_string(check.produced) + " of its " +
                   bytes(check.originalSize);
    }
    return "damaged";
}

Bytes packStream(std::span<const std::uint8_t> data, bool fast, Progress& progress, std::uint64_t doneBefore,
                 LzssPacker::Ending ending, LzssPacker::Stats* stats) {
    LzssPacker packer(
        modeOf(fast), [&](std::uint64_t done, std::uint64_t) { progress.update(doneBefore + done); }, ending);
    Bytes stream = packer.pack(data);
    if (stats) *stats = packer.lastStats();
    if (stream.size() > kLargestFormatSize - kSizeFieldSize)
        throw CommandFailure("the packed stream would be larger than the format's 32-bit sizes reach");
    const auto size = static_cast<std::uint32_t>(data.size());
    // Held against the data as it is decoded: no second copy of it.
    LzssDecoder decoder;
    const LzssDecoder::Comparison toEnd = decoder.compareToEnd(stream, size, data);
    const bool lzfileAgrees = toEnd.same && toEnd.result.produced == size && toEnd.result.consumed == stream.size();
    const LzssDecoder::Comparison piece = decoder.comparePiece(stream, size, data);
    const bool lzmusicAgrees = piece.same && piece.result.produced == size && piece.result.consumed == stream.size();
    if (!lzfileAgrees || !lzmusicAgrees)
        throw CommandFailure("the packed stream does not decode to its data; nothing was written");
    return stream;
}

void appendSizeField(Bytes& out, std::uint32_t size) {
    std::uint8_t field[kSizeFieldSize];
    kit::putLe32(field, size);
    out.insert(out.end(), field, field + kSizeFieldSize);
}

}  // namespace packed

void addPackCommands(CLI::App& app) {
    packed::addPackCommand(app);
    packed::addUnpackCommand(app);
    packed::addCheckCommand(app);
    packed::addPackMusicCommand(app);
}

}  // namespace ardane
