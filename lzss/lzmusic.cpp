/*
 * Unpacks a music archive into numbered files in a single forward pass. The entry point checks the
 * arguments, the archive is opened and measured once, and a loop then takes one piece at a time:
 * create its file, read its size field, decode, close. The archive stream's position and the count
 * of bytes left advance together, because only the end of one piece tells where the next begins. A
 * read or write error ends the pass, and pieces finished before it stay on disk.
 */
#include "lzmusic.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "banner.h"
#include "fileaccess.h"
#include "host/console.h"
#include "host/files.h"
#include "inputfile.h"
#include "lzssstream.h"

namespace lzmusic {

namespace {

constexpr std::uint32_t kSizeFieldSize = 4;

enum ExitCode {
    kDone = 0,
    kNoArgument = -1,
    kCannotOpen = -2,
    kCannotCreatePiece = -3,
    kCannotWritePiece = -4,
    kCannotRead = -5,
};

// Decodes every piece of the open archive (read through its stream) into
// its own file; returns the exit code.
int unpackPieces(const host::File& archiveFile, std::FILE* archive, const char* name, std::uint32_t archiveSize) {
    LzssStreamDecoder decoder;
    std::uint32_t bytesLeft = archiveSize;
    // Fewer than four bytes cannot hold a size field, so an archive of 0 to 3 bytes creates no
    // file and counts as done.
    for (int piece = 0; bytesLeft >= kSizeFieldSize; ++piece) {
        char pieceName[32];
        std::snprintf(pieceName, sizeof pieceName, "MUSIC%02d.MLD", piece);
        // The archive is handed along so that one that is itself called MUSIC00.MLD is refused
        // here, not replaced while it is being read.
        std::optional<host::File> outFile = lzss::createOutputFile(pieceName, archiveFile);
        std::FILE* out = outFile ? outFile->stream("w+b") : nullptr;
        if (!out) {
            std::printf("error: can't open tempfile\n");
            return kCannotCreatePiece;
        }
        const auto originalSize = lzss::readSizeField(archive);
        if (!originalSize) {
            outFile->close();
            if (std::ferror(archive)) {
                std::printf("error: can't read %s\n", name);
                return kCannotRead;
            }
            return kDone;
        }
        bytesLeft -= kSizeFieldSize;
        lzss::printSize("original size", *originalSize);

        // The decoder hands its output over in long runs of its own.
        std::setvbuf(out, nullptr, _IONBF, 0);
        std::uint32_t consumed = 0;
        // With 100 bytes left before the size field, the decoder may take 96; if it consumes 40,
        // the next piece has 56.
        decoder.decodePiece(archive, bytesLeft, out, *originalSize, consumed);
        // A damaged piece may claim more than was left: nothing is left then.
        bytesLeft = consumed < bytesLeft ? bytesLeft - consumed : 0;

        bool written = std::ferror(out) == 0;
        // The error flag is read first, as the stream is gone after closing; close stands left of
        // && so that it runs even when a write has failed.
        written = outFile->close() && written;
        if (!written) {
            std::printf("error: can't write %s\n", pieceName);
            return kCannotWritePiece;
        }
        if (std::ferror(archive)) {
            std::printf("error: can't read %s\n", name);
            return kCannotRead;
        }
    }
    return kDone;
}

int unpack(const char* name) {
    std::optional<host::File> archiveFile = host::openInput(name);
    std::FILE* archive = archiveFile ? archiveFile->stream("rb") : nullptr;
    if (!archive) {
        std::printf("error: can't open %s\n", name);
        return kCannotOpen;
    }
    std::printf("filename: %s\n", name);
    const auto size = lzss::streamSize(archive);
    // The byte counts from here on are 32-bit, so a larger archive is turned away before the casts
    // below could cut its size.
    if (!size || *size > UINT32_MAX) {
        std::printf(size ? "error: %s is too large\n" : "error: can't read %s\n", name);
        return kCannotRead;
    }
    lzss::printSize("file size", static_cast<std::uint32_t>(*size));
    const int exitCode = unpackPieces(*archiveFile, archive, name, static_cast<std::uint32_t>(*size));
    archiveFile->close();
    std::printf("\ncomplete.\n");
    return exitCode;
}

}  // namespace

int run(int argc, char** argv) {
    host::prepareConsole();
    std::printf("Ardane2CD decompress tool (Mar 21 2008) %s\n", lzss::kAuthorCredit);
    if (argc < 2) {
        std::printf("usage: lzmusic <filename>\n");
        return kNoArgument;
    }
    return unpack(argv[1]);
}

}  // namespace lzmusic
