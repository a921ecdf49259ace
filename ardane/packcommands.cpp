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
#include "fileio.h"
#include "lzssdecoder.h"
#include "lzsspacker.h"
#include "packedfilecheck.h"
#include "progress.h"
#include "stretches.h"

namespace ardane {

namespace {

constexpr std::size_t kSizeFieldSize = 4;

// " (12.3%)": the packed size as a share of the original.
std::string ratioText(std::uint64_t packed, std::uint64_t original) {
    // An empty original has no share to state and would mean a division by zero, so the callers
    // append nothing. Otherwise 50 bytes packed from 200 give " (25.0%)".
    if (original == 0) return {};
    char text[32];
    std::snprintf(text, sizeof text, " (%.1f%%)", 100.0 * static_cast<double>(packed) / static_cast<double>(original));
    return text;
}

using lzss::PackedFileCheck;

// Why lzfile would not give a packed file back as it was, in a few words;
// empty when it would.
std::string fault(const PackedFileCheck& check) {
    using Verdict = PackedFileCheck::Verdict;
    switch (check.verdict) {
        case Verdict::Exact: return {};
        case Verdict::NoSizeField: return "shorter than its 4-byte size field";
        case Verdict::TooLarge: return "its stream is larger than lzfile reads (4 GiB - 1 bytes)";
        case Verdict::EndsEarly:
            return "lzfile would produce " + std::to_string(check.produced) + " of its " +
                   std::to_string(check.originalSize) + " bytes: the stream ends early";
        case Verdict::Overshoots:
            return "lzfile would produce " + std::to_string(check.produced) + " bytes, more than its " +
                   std::to_string(check.originalSize) + ": the last group runs on past them";
    }
    // The switch has no default. A verdict that none of its cases names still gets a text here,
    // because an empty one would read as success.
    return "damaged";
}

// "original N bytes, compressed M (r%): ok[, K bytes after the last group
// are never read]", or the fault in place of "ok".
std::string report(const PackedFileCheck& check) {
    // Without a whole size field there is no original size to print, so the line is the fault
    // alone.
    if (check.verdict == PackedFileCheck::Verdict::NoSizeField) return fault(check);
    std::string text = "original " + std::to_string(check.originalSize) + " bytes, compressed " +
                       std::to_string(check.compressedSize) + ratioText(check.compressedSize, check.originalSize) +
                       ": " + (check.exact() ? std::string("ok") : fault(check));
    // An unread tail is not a fault: the verdict stays exact and the file still counts as good. It
    // is only mentioned.
    if (check.exact() && check.unreadTail > 0)
        text += ", " + std::to_string(check.unreadTail) + " bytes after the last group are never read";
    return text;
}

LzssPacker::Mode modeOf(bool fast) { return fast ? LzssPacker::Mode::Fast : LzssPacker::Mode::Smallest; }

// The stream of `data`, decoded again under both stop rules and compared.
Bytes packStream(std::span<const std::uint8_t> data, bool fast, Progress& progress, std::uint64_t doneBefore) {
    // The packer counts from the start of its own data, and doneBefore shifts that count onto the
    // whole job. With pieces of 1000 and 500 bytes, 250 bytes into the second one is reported as
    // 1250 of 1500.
    LzssPacker packer(modeOf(fast), [&](std::uint64_t done, std::uint64_t) { progress.update(doneBefore + done); });
    Bytes stream = packer.pack(data);
    // The limit applies to size field and stream together, so the field's 4 bytes are taken off
    // before comparing.
    if (stream.size() > kLargestFormatSize - kSizeFieldSize)
        throw CommandFailure("the packed stream would be larger than the format's 32-bit sizes reach");
    const auto size = static_cast<std::uint32_t>(data.size());
    // Held against the data as it is decoded: no second copy of it.
    LzssDecoder decoder;
    // The stop rule of lzfile, which runs to the end of the stream. To pass, the bytes must match,
    // there must be exactly size of them, and no stream byte may be left over.
    const LzssDecoder::Comparison toEnd = decoder.compareToEnd(stream, size, data);
    const bool lzfileAgrees = toEnd.same && toEnd.result.produced == size && toEnd.result.consumed == stream.size();
    // The stop rule of lzmusic, which is not told where a stream ends inside an archive. If
    // consumed differed from the stream's length, the next size field would be read from the wrong
    // place.
    const LzssDecoder::Comparison piece = decoder.comparePiece(stream, size, data);
    const bool lzmusicAgrees = piece.same && piece.result.produced == size && piece.result.consumed == stream.size();
    // Both rules must hold whichever command asked, so a stream returned from here fits a packed
    // file and an archive alike. The callers write only after this function has returned, so a
    // throw leaves the target untouched.
    if (!lzfileAgrees || !lzmusicAgrees)
        throw CommandFailure("the packed stream does not decode to its data; nothing was written");
    return stream;
}

// Appends to the end of out, so it has to run before the stream it describes is added. A size of
// 0x1234 becomes the bytes 34 12 00 00.
void appendSizeField(Bytes& out, std::uint32_t size) {
    std::uint8_t field[kSizeFieldSize];
    kit::putLe32(field, size);
    out.insert(out.end(), field, field + kSizeFieldSize);
}

// An empty output means that the input file itself is replaced.
struct PackOptions {
    std::string file;
    std::string output;
    bool fast = false;
};

// The input is read whole and the stream verified before anything is written, which is what lets
// the target be the input file.
void pack(const PackOptions& options) {
    const ByteBuffer data = readInput(options.file);
    Progress progress("packing " + options.file, data.size());
    const Bytes stream = packStream(data, options.fast, progress, 0);
    // Clears the progress line before the result is printed. If packStream throws, the destructor
    // does this instead.
    progress.finish();
    Bytes sizeField;
    appendSizeField(sizeField, static_cast<std::uint32_t>(data.size()));
    const std::string& target = options.output.empty() ? options.file : options.output;
    writeOutput(target, Stretches{sizeField, stream});
    // The size field counts as packed, so small inputs can exceed 100%: 10 bytes with a 9-byte
    // stream make 13, shown as (130.0%).
    const std::size_t packed = sizeField.size() + stream.size();
    std::printf("%s: %zu bytes packed into %zu%s\n", target.c_str(), data.size(), packed,
                ratioText(packed, data.size()).c_str());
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
    // Where lzfile itself refuses the file, there is nothing it would produce.
    if (check.verdict == Verdict::NoSizeField || check.verdict == Verdict::TooLarge)
        throw CommandFailure(options.file + ": " + fault(check));
    // Only a stream that ends early or overshoots gets this far without being exact, and --force
    // accepts both. A file with an unread tail is exact and needs no --force.
    if (!check.exact() && !options.force)
        throw CommandFailure(options.file + ": " + fault(check) + "; --force writes what lzfile would produce");
    // What lzfile writes: decodeToEnd over the whole stream.
    LzssDecoder decoder;
    Bytes data;
    // The subtraction cannot wrap: a file shorter than its size field was refused above, with or
    // without --force.
    const std::span<const std::uint8_t> stream(packed.data() + kSizeFieldSize, packed.size() - kSizeFieldSize);
    // For a forced file, data can end up shorter or longer than originalSize, so the message below
    // counts data itself.
    decoder.decodeToEnd(stream, check.originalSize, data);
    const std::string& target = options.output.empty() ? options.file : options.output;
    writeOutput(target, data);
    std::printf("%s: %zu bytes unpacked into %zu\n", target.c_str(), packed.size(), data.size());
}

// Returns 0 when every file is exact and 1 otherwise. A file that cannot be read counts as a
// failure but does not keep the later ones from being checked.
int checkFiles(const std::vector<std::string>& files) {
    bool allExact = true;
    for (const std::string& file : files) {
        try {
            const PackedFileCheck check = lzss::checkPackedFile(readInput(file, kLargestFormatSize + 4));
            std::printf("%s: %s\n", file.c_str(), report(check).c_str());
            allExact = allExact && check.exact();
        } catch (const CommandFailure& failure) {
            // Results already printed may still sit in stdout's buffer; flushing keeps them ahead
            // of the error text.
            std::fflush(stdout);
            printError(failure.what());
            allExact = false;
        }
    }
    return allExact ? 0 : 1;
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
    // The archive holds no table of offsets, so each piece is found from where the decoder stopped
    // in the one before. With streams of 9 and 20 bytes, the first field is at 0 and its stream at
    // 4, the second field at 13 and its stream at 17, and the walk ends at 37.
    std::size_t at = 0;
    for (const ByteBuffer& piece : pieces) {
        if (archive.size() - at < kSizeFieldSize) return false;
        const std::uint32_t size = kit::le32(archive.data() + at);
        at += kSizeFieldSize;
        const LzssDecoder::Comparison back = decoder.comparePiece(archive.subspan(at), size, piece);
        // Keeps at from passing the end of the archive, which the unsigned subtraction at the top
        // of the loop relies on.
        if (!back.same || back.result.consumed > archive.size() - at) return false;
        at += back.result.consumed;
    }
    return at == archive.size();
}

// All pieces are loaded first: the progress needs their total, and the finished archive is
// compared with them again. An unreadable piece therefore fails before any packing starts.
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
    for (const ByteBuffer& piece : pieces) {
        const Bytes stream = packStream(piece, options.fast, progress, done);
        done += piece.size();
        // packStream limits each stream by itself; this limits the archive as a whole, before the
        // piece is added.
        if (archive.size() + kSizeFieldSize + stream.size() > kLargestFormatSize)
            throw CommandFailure(options.archive + " would be larger than the format's 32-bit sizes reach");
        appendSizeField(archive, static_cast<std::uint32_t>(piece.size()));
        archive.insert(archive.end(), stream.begin(), stream.end());
    }
    progress.finish();
    // Each stream has already passed alone. This pass tests them joined, where every stop must
    // land exactly on the next size field.
    if (!unpacksToPieces(archive, pieces))
        throw CommandFailure(options.archive + " does not unpack to its pieces; nothing was written");
    writeOutput(options.archive, archive);
    std::printf("%s: %zu pieces, %llu bytes packed into %zu%s\n", options.archive.c_str(), pieces.size(),
                static_cast<unsigned long long>(total), archive.size(), ratioText(archive.size(), total).c_str());
}

}  // namespace

// The option structs are shared because parsing fills them and runs the callbacks after this
// function has returned. Each callback's copy of the pointer keeps its struct alive until then.
void addPackCommands(CLI::App& app) {
    auto packOptions = std::make_shared<PackOptions>();
    CLI::App* packCommand =
        app.add_subcommand("pack", "Pack FILE: its size, then the smallest stream (undone by lzfile)");
    packCommand->add_option("FILE", packOptions->file, "the file to pack; replaced by its packed form without -o")
        ->required();
    packCommand->add_option("-o,--output", packOptions->output, "write the packed file here instead");
    packCommand->add_flag("--fast", packOptions->fast, "a much faster parse, a little larger");
    packCommand->callback([packOptions] { pack(*packOptions); });

    auto unpackOptions = std::make_shared<UnpackOptions>();
    CLI::App* unpackCommand =
        app.add_subcommand("unpack", "Unpack FILE as lzfile does, refusing what check rejects");
    unpackCommand->add_option("FILE", unpackOptions->file, "the packed file; replaced without -o")->required();
    unpackCommand->add_option("-o,--output", unpackOptions->output, "write the unpacked bytes here instead");
    unpackCommand->add_flag("--force", unpackOptions->force, "write what lzfile would produce, also from a damaged file");
    unpackCommand->callback([unpackOptions] { unpack(*unpackOptions); });

    auto checkFilesList = std::make_shared<std::vector<std::string>>();
    CLI::App* checkCommand = app.add_subcommand(
        "check", "Tell for each packed file whether lzfile would give exactly its original size");
    checkCommand->add_option("FILE", *checkFilesList, "the packed files")->required();
    checkCommand->callback([checkFilesList] {
        // The callback returns nothing, so the failure leaves as an exception. It carries no
        // message, since checkFiles has already printed one line per file.
        if (checkFiles(*checkFilesList) != 0) throw ReportedFailure();
    });

    auto musicOptions = std::make_shared<PackMusicOptions>();
    CLI::App* musicCommand = app.add_subcommand(
        "pack-music", "Pack each piece and write them back to back as a music archive (undone by lzmusic)");
    // Required here, unlike for pack: with several inputs there is no single file to replace.
    musicCommand->add_option("-o,--output", musicOptions->archive, "the archive to write")->required();
    musicCommand->add_option("PIECE", musicOptions->pieces, "the pieces, in order")->required();
    musicCommand->add_flag("--fast", musicOptions->fast, "a much faster parse, a little larger");
    musicCommand->callback([musicOptions] { packMusic(*musicOptions); });
}

}  // namespace ardane
