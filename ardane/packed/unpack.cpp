// unpack: a packed file given back at exactly its original size, as
// lzmusic reads it, or as lzfile would produce it from a stream that ends
// early.
#include "packed/packcommands.h"

#include <cstdio>
#include <memory>
#include <string>

#include "failure.h"
#include "lzssdecoder.h"

namespace ardane::packed {

namespace {

using lzss::PackedFileCheck;

struct UnpackOptions {
    std::string file;
    std::string output;
    bool force = false;
};

void unpack(const UnpackOptions& options) {
    const ByteBuffer packed = readInput(options.file, kLargestFormatSize + 4);
    const PackedFileCheck check = lzss::checkPackedFile(packed);
    using Verdict = PackedFileCheck::Verdict;
    // Where lzfile itself refuses the file, there is nothing it would
    // produce; a file that is not packed at all has nothing to give back.
    if (check.verdict != Verdict::Whole && check.verdict != Verdict::EndsEarly)
        throw CommandFailure(options.file + ": " + fault(check));
    if (check.verdict == Verdict::EndsEarly && !options.force)
        throw CommandFailure(options.file + ": " + fault(check) + "; --force writes what lzfile would produce");
    LzssDecoder decoder;
    Bytes data;
    const std::span<const std::uint8_t> stream(packed.data() + kSizeFieldSize, packed.size() - kSizeFieldSize);
    if (check.whole()) {
        // The stream alone, as lzmusic reads it: exactly the original size,
        // whatever follows the stream.
        decoder.decodePiece(stream.first(static_cast<std::size_t>(check.streamSize)), check.originalSize, data);
    } else {
        // What lzfile writes: decodeToEnd over the whole file.
        decoder.decodeToEnd(stream, check.originalSize, data);
    }
    const std::string& target = options.output.empty() ? options.file : options.output;
    writeOutput(target, data);
    std::string from = "file " + bytes(packed.size());
    if (check.whole()) from = sizesText(packed.size(), check.streamSize, check.originalSize);
    std::string left;
    if (check.following > 0) left = "; the " + bytes(check.following) + " that follow the stream left out";
    std::printf("%s: %s unpacked from %s%s\n", target.c_str(), bytes(data.size()).c_str(), from.c_str(),
                left.c_str());
}

}  // namespace

void addUnpackCommand(CLI::App& app) {
    auto unpackOptions = std::make_shared<UnpackOptions>();
    CLI::App* unpackCommand =
        app.add_subcommand("unpack", "Unpack FILE to exactly its original size, refusing a stream that ends early");
    unpackCommand->add_option("FILE", unpackOptions->file, "the packed file; replaced without -o")->required();
    unpackCommand->add_option("-o,--output", unpackOptions->output, "write the unpacked bytes here instead");
    unpackCommand->add_flag("--force", unpackOptions->force, "write what lzfile would produce from a stream that ends early");
    unpackCommand->callback([unpackOptions] { unpack(*unpackOptions); });
}

}  // namespace ardane::packed
