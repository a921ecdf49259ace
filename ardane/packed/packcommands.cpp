// pack, unpack, check and pack-music: packed files (a u32 little-endian
// original size, then an LZSS stream running to the end of the file) and
// music archives (such files back to back), the other direction of lzfile
// and lzmusic. Every stream written is decoded again by the kit's own
// decoder, under the stop rules of the program that will read it, and
// compared with its data before it is kept.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bytes.h"
#include "commands.h"
#include "failure.h"
#include "shell/fileio.h"
#include "lzssdecoder.h"
#include "lzssformat.h"
#include "lzsspacker.h"
#include "packedfilecheck.h"
#include "shell/progress.h"
#include "stretches.h"

namespace ardane {

namespace {

constexpr std::size_t kSizeFieldSize = 4;

// " (12.3%)": the stream's size as a share of the original.
std::string ratioText(std::uint64_t packed, std::uint64_t original) {
    if (original == 0) return {};
    char text[32];
    std::snprintf(text, sizeof text, " (%.1f%%)", 100.0 * static_cast<double>(packed) / static_cast<double>(original));
    return text;
}

// "1 byte", "2 bytes".
std::string count(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
std::string bytes(std::uint64_t n) { return count(n, "byte", "bytes"); }

// "file F bytes, stream S bytes (R%)": a packed file's sizes, the same way
// in every command.
std::string sizesText(std::uint64_t file, std::uint64_t stream, std::uint64_t original) {
    return "file " + bytes(file) + ", stream " + bytes(stream) + ratioText(stream, original);
}

using lzss::PackedFileCheck;

// Why the file is not a whole packed file, in a few words; empty when it is.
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

// What follows a whole stream and what lzfile makes of it: "K bytes follow
// the stream; lzfile would produce P bytes"; empty when nothing follows.
std::string followingText(const PackedFileCheck& check) {
    if (check.following == 0) return {};
    return ", " + bytes(check.following) + " follow the stream; lzfile would produce " + bytes(check.produced);
}

// "original N bytes, file F bytes, stream S bytes (R%): ok[, K bytes follow
// the stream; lzfile would produce P bytes]", or the fault.
std::string report(const PackedFileCheck& check, std::uint64_t fileSize) {
    if (!check.whole()) return fault(check);
    return "original " + bytes(check.originalSize) + ", " + sizesText(fileSize, check.streamSize, check.originalSize) +
           ": ok" + followingText(check);
}

LzssPacker::Mode modeOf(bool fast) { return fast ? LzssPacker::Mode::Fast : LzssPacker::Mode::Smallest; }

// The stream of `data`, decoded again under both stop rules and compared.
Bytes packStream(std::span<const std::uint8_t> data, bool fast, Progress& progress, std::uint64_t doneBefore,
                 LzssPacker::Ending ending, LzssPacker::Stats* stats = nullptr) {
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

struct PackOptions {
    std::string file;
    std::string output;
    bool fast = false;
    bool force = false;
};

void pack(const PackOptions& options) {
    const ByteBuffer data = readInput(options.file);
    // Packing a packed file again is most often a second run by mistake,
    // over the text it replaced. A size field of 0 is the packed form of
    // nothing, which any file that starts with four zeros would be.
    if (!options.force) {
        const PackedFileCheck check = lzss::checkPackedFile(data);
        if (check.whole() && check.originalSize > 0)
            throw CommandFailure(options.file + " is a packed file already (original " + bytes(check.originalSize) +
                                 ", stream " + bytes(check.streamSize) + "); --force packs it again");
    }
    Progress progress("packing " + options.file, data.size());
    LzssPacker::Stats stats;
    const Bytes stream = packStream(data, options.fast, progress, 0, LzssPacker::Ending::WholeGroup, &stats);
    progress.finish();
    Bytes sizeField;
    appendSizeField(sizeField, static_cast<std::uint32_t>(data.size()));
    const std::string& target = options.output.empty() ? options.file : options.output;
    writeOutput(target, Stretches{sizeField, stream});
    std::printf("%s: %s packed: %s\n", target.c_str(), bytes(data.size()).c_str(),
                sizesText(sizeField.size() + stream.size(), stream.size(), data.size()).c_str());
    if (!stats.wholeLastGroup) {
        // Each item the last group lacks is a pair that lzfile takes from
        // the padding behind the stream, 3 bytes more.
        const std::uint64_t missing =
            lzss::format::kItemsPerGroup - (stats.literals + stats.pairs) % lzss::format::kItemsPerGroup;
        std::fflush(stdout);
        std::fprintf(stderr,
                     "ardane: warning: no stream of %s ends on a whole group: lzfile gives up to %s, not %s, "
                     "from %s padded with zeros as a disk gives it back\n",
                     options.file.c_str(), bytes(data.size() + 3 * missing).c_str(), bytes(data.size()).c_str(),
                     target.c_str());
    }
}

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

int checkFiles(const std::vector<std::string>& files) {
    bool allWhole = true;
    for (const std::string& file : files) {
        try {
            const ByteBuffer bytes = readInput(file, kLargestFormatSize + 4);
            const PackedFileCheck check = lzss::checkPackedFile(bytes);
            std::printf("%s: %s\n", file.c_str(), report(check, bytes.size()).c_str());
            allWhole = allWhole && check.whole();
        } catch (const CommandFailure& failure) {
            std::fflush(stdout);
            printError(failure.what());
            allWhole = false;
        }
    }
    return allWhole ? 0 : 1;
}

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
        if (archive.size() - at < kSizeFieldSize) return false;
        const std::uint32_t size = kit::le32(archive.data() + at);
        at += kSizeFieldSize;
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
    std::printf("%s: %s, %s packed: file %s, streams %s%s\n", options.archive.c_str(),
                count(pieces.size(), "piece", "pieces").c_str(), bytes(total).c_str(), bytes(archive.size()).c_str(),
                bytes(streams).c_str(), ratioText(streams, total).c_str());
}

}  // namespace

void addPackCommands(CLI::App& app) {
    auto packOptions = std::make_shared<PackOptions>();
    CLI::App* packCommand =
        app.add_subcommand("pack", "Pack FILE: its size, then the smallest stream of whole groups (undone by lzfile)");
    packCommand->add_option("FILE", packOptions->file, "the file to pack; replaced by its packed form without -o")
        ->required();
    packCommand->add_option("-o,--output", packOptions->output, "write the packed file here instead");
    packCommand->add_flag("--fast", packOptions->fast, "a much faster parse, a little larger");
    packCommand->add_flag("--force", packOptions->force, "pack FILE also when it is a packed file already");
    packCommand->callback([packOptions] { pack(*packOptions); });

    auto unpackOptions = std::make_shared<UnpackOptions>();
    CLI::App* unpackCommand =
        app.add_subcommand("unpack", "Unpack FILE to exactly its original size, refusing a stream that ends early");
    unpackCommand->add_option("FILE", unpackOptions->file, "the packed file; replaced without -o")->required();
    unpackCommand->add_option("-o,--output", unpackOptions->output, "write the unpacked bytes here instead");
    unpackCommand->add_flag("--force", unpackOptions->force, "write what lzfile would produce from a stream that ends early");
    unpackCommand->callback([unpackOptions] { unpack(*unpackOptions); });

    auto checkFilesList = std::make_shared<std::vector<std::string>>();
    CLI::App* checkCommand = app.add_subcommand(
        "check", "Tell for each packed file whether its stream gives its original size, and what follows it");
    checkCommand->add_option("FILE", *checkFilesList, "the packed files")->required();
    checkCommand->callback([checkFilesList] {
        if (checkFiles(*checkFilesList) != 0) throw ReportedFailure();
    });

    auto musicOptions = std::make_shared<PackMusicOptions>();
    CLI::App* musicCommand = app.add_subcommand(
        "pack-music", "Pack each piece and write them back to back as a music archive (undone by lzmusic)");
    musicCommand->add_option("-o,--output", musicOptions->archive, "the archive to write")->required();
    musicCommand->add_option("PIECE", musicOptions->pieces, "the pieces, in order")->required();
    musicCommand->add_flag("--fast", musicOptions->fast, "a much faster parse, a little larger");
    musicCommand->callback([musicOptions] { packMusic(*musicOptions); });
}

}  // namespace ardane
