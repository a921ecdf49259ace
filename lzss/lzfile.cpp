#include "lzfile.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "banner.h"
#include "fileaccess.h"
#include "host/console.h"
#include "host/files.h"
#include "inputfile.h"
#include "lzssstream.h"
#include "replace.h"

namespace lzfile {

namespace {

constexpr std::uint64_t kSizeFieldSize = 4;
constexpr std::uint64_t kLargestCompressedSize = UINT32_MAX;

enum ExitCode {
    kDone = 0,
    kNoArgument = -1,
    kCannotOpen = -2,
    kCannotCreateTemp = -3,
    kTooShort = -4,
    kCannotRead = -5,
    kStreamEndsEarly = -6,
    kCannotWriteTemp = -7,
    kCannotReplace = -8,
};

// Decodes `name` into the temporary file and puts that in its place; the
// input is replaced only once the decoded bytes are whole and written, and
// only while `name` still names the file that was decoded.
int unpack(const char* name, const lzss::ReplaceSeams& seams) {
    std::optional<host::File> input = host::openInput(name);
    std::FILE* in = input ? input->stream("rb") : nullptr;
    if (!in) {
        std::printf("error: can't open %s\n", name);
        return kCannotOpen;
    }
    std::printf("filename: %s\n", name);

    const auto fileSize = lzss::streamSize(in);
    if (!fileSize) {
        std::printf("error: can't read %s\n", name);
        return kCannotRead;
    }
    if (*fileSize < kSizeFieldSize) {
        std::printf("error: %s is shorter than 4 bytes\n", name);
        return kTooShort;
    }
    if (*fileSize - kSizeFieldSize > kLargestCompressedSize) {
        std::printf("error: %s is too large\n", name);
        return kCannotRead;
    }
    const auto compressedSize = static_cast<std::uint32_t>(*fileSize - kSizeFieldSize);
    lzss::printSize("compress size", compressedSize);

    // Read before the temporary file is made, so that an input that cannot
    // be read leaves an existing temporary file alone.
    const auto originalSize = lzss::readSizeField(in);
    if (!originalSize) {
        std::printf("error: can't read %s\n", name);
        return kCannotRead;
    }
    std::optional<host::File> tempFile = lzss::createTempFile(lzss::kTempName, *input);
    std::FILE* temp = tempFile ? tempFile->stream("w+b") : nullptr;
    if (!temp) {
        std::printf("error: can't open tempfile\n");
        return kCannotCreateTemp;
    }
    lzss::printSize("original size", *originalSize);
    // The decoder hands its output over in long runs of its own.
    std::setvbuf(temp, nullptr, _IONBF, 0);

    LzssStreamDecoder decoder;
    const std::uint32_t produced = decoder.decodeToEnd(in, compressedSize, temp, *originalSize);
    const bool readFailed = std::ferror(in) != 0;
    const std::optional<host::FileId> inputId = input->id();
    // Closed before the replacement: Windows renames no file over one open.
    input->close();
    bool written = std::ferror(temp) == 0;
    written = tempFile->close() && written;

    if (!written) {
        host::removeFile(lzss::kTempName);
        std::printf("error: can't write tempfile\n");
        return kCannotWriteTemp;
    }
    if (readFailed) {
        std::printf("error: can't read %s\n", name);
        return kCannotRead;
    }
    if (produced < *originalSize) {
        std::printf("error: stream ends early (%lu of %lu bytes); %s is unchanged, the decoded bytes are in %s\n",
                    static_cast<unsigned long>(produced), static_cast<unsigned long>(*originalSize), name,
                    lzss::kTempName);
        return kStreamEndsEarly;
    }
    std::printf("\ncomplete.\n");
    if (!inputId || !lzss::replaceFile(lzss::kTempName, name, *inputId, seams)) {
        std::printf("error: can't replace %s; the decoded bytes are in %s\n", name, lzss::kTempName);
        return kCannotReplace;
    }
    return kDone;
}

}  // namespace

int run(int argc, char** argv, const lzss::ReplaceSeams& seams) {
    host::prepareConsole();
    std::printf("Ardane2 decompress tool (Nov 13 2007) %s\n", lzss::kAuthorCredit);
    if (argc < 2) {
        std::printf("usage: lzfile <filename>\n");
        return kNoArgument;
    }
    return unpack(argv[1], seams);
}

}  // namespace lzfile
