// pack-music: pieces packed and written back to back as a music archive,
// which lzmusic undoes.
#include "packed/packcommands.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bytes.h"
#include "failure.h"
#include "lzssdecoder.h"

namespace ardane::packed {

namespace {

// Joins several packed inputs into one archive in memory and writes it only once the whole has
// been decoded again. The command's callback hands the parsed options to packMusic, which reads
// every input, has packStream pack and test each one, and appends the results in the order given.
// unpacksToPieces then walks the joined bytes, since the tests on single streams say nothing about
// the joins.
struct PackMusicOptions {
    std::string archive;
    std::vector<std::string> pieces;
    bool fast = false;
};

// The archive read as lzmusic reads it gives back every piece, and nothing
// is left over.
bool unpacksToPieces(std::span<const std::uint8_t> archive, const std::vector<ByteBuffer>& pieces) {
    LzssDecoder decoder;
    std::size_t at = 0;
    for (const ByteBuffer& piece : pieces) {
        // `at` never passes the archive's end, so this subtraction cannot wrap.
        if (archive.size() - at < kSizeFieldSize) return false;
        const std::uint32_t size = kit::le32(archive.data() + at);
        at += kSizeFieldSize;
        // No stream length is stored, so the decoder gets all that remains and `consumed` finds
        // the next size field: a first stream of 10 bytes moves `at` from 0 to 4 to 14.
        const LzssDecoder::Comparison back = decoder.comparePiece(archive.subspan(at), size, piece);
        if (!back.same || back.result.consumed > archive.size() - at) return false;
        at += back.result.consumed;
    }
    return at == archive.size();
}

void packMusic(const PackMusicOptions& options) {
    std::vector<ByteBuffer> pieces;
    std::uint64_t total = 0;
    for (const std::string& path : options.pieces) {
        pieces.push_back(readInput(path));
        total += pieces.back().size();
    }
    Progress progress("packing " + options.archive, total);
    Bytes archive;
    std::uint64_t done = 0;
    std::uint64_t streams = 0;
    for (const ByteBuffer& piece : pieces) {
        // lzmusic ends each piece at its size: no group need be whole.
        const Bytes stream = packStream(piece, options.fast, progress, done, LzssPacker::Ending::AnyGroup);
        streams += stream.size();
        // Raised only after packing, as packStream adds its own progress to `done`: after a piece
        // of 100 bytes, the next reports from 100 on.
        done += piece.size();
        if (archive.size() + kSizeFieldSize + stream.size() > kLargestFormatSize)
            throw CommandFailure(options.archive + " would be larger than the format's 32-bit sizes reach");
        appendSizeField(archive, static_cast<std::uint32_t>(piece.size()));
        archive.insert(archive.end(), stream.begin(), stream.end());
    }
    progress.finish();
    if (!unpacksToPieces(archive, pieces))
        throw CommandFailure(options.archive + " does not unpack to its pieces; nothing was written");
    writeOutput(options.archive, archive);
    // The ratio leaves out the size fields: with two pieces, the file is 8 bytes larger than
    // `streams`.
    std::printf("%s: %s, %s packed: file %s, streams %s%s\n", options.archive.c_str(),
                count(pieces.size(), "piece", "pieces").c_str(), bytes(total).c_str(), bytes(archive.size()).c_str(),
                bytes(streams).c_str(), ratioText(streams, total).c_str());
}

}  // namespace

void addPackMusicCommand(CLI::App& app) {
    // Shared with the callback, which runs at parsing, after this function has returned; the
    // options are bound to these fields by reference.
    auto musicOptions = std::make_shared<PackMusicOptions>();
    CLI::App* musicCommand = app.add_subcommand(
        "pack-music", "Pack each piece and write them back to back as a music archive (undone by lzmusic)");
    musicCommand->add_option("-o,--output", musicOptions->archive, "the archive to write")->required();
    musicCommand->add_option("PIECE", musicOptions->pieces, "the pieces, in order")->required();
    musicCommand->add_flag("--fast", musicOptions->fast, "a much faster parse, a little larger");
    musicCommand->callback([musicOptions] { packMusic(*musicOptions); });
}

}  // namespace ardane::packed
