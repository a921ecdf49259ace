#include "lzfile.h"

#include <cstdint>
#include <cstdio>

#include "banner.h"
#include "host/console.h"
#include "inputfile.h"
#include "lzssdecoder.h"
#include "fileaccess.h"
#include "replace.h"

namespace {

constexpr char kTempName[] = "@@TMP@@.DAT";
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

int fail(std::FILE* in, int code) {
    std::fclose(in);
    return code;
}

// Decodes `name` into the temporary file and puts that in its place; the
// input is replaced only once the decoded bytes are whole and written.
int unpack(const char* name) {
    std::FILE* in = lzss::openInputFile(name);
    if (!in) {
        std::printf("error: can't open %s\n", name);
        return kCannotOpen;
    }
    std::printf("filename: %s\n", name);

    const auto fileSize = lzss::streamSize(in);
    if (!fileSize) {
        std::printf("error: can't read %s\n", name);
        return fail(in, kCannotRead);
    }
    if (*fileSize < kSizeFieldSize) {
        std::printf("error: %s is shorter than 4 bytes\n", name);
        return fail(in, kTooShort);
    }
    if (*fileSize - kSizeFieldSize > kLargestCompressedSize) {
        std::printf("error: %s is too large\n", name);
        return fail(in, kCannotRead);
    }
    const auto compressedSize = static_cast<std::uint32_t>(*fileSize - kSizeFieldSize);
    lzss::printSize("compress size", compressedSize);

    // Read before the temporary file is made, so that an input that cannot
    // be read leaves an existing temporary file alone.
    const auto originalSize = lzss::readSizeField(in);
    if (!originalSize) {
        std::printf("error: can't read %s\n", name);
        return fail(in, kCannotRead);
    }
    std::FILE* temp = lzss::createTempFile(kTempName, in);
    if (!temp) {
        std::printf("error: can't open tempfile\n");
        return fail(in, kCannotCreateTemp);
    }
    lzss::printSize("original size", *originalSize);
    // The decoder hands its output over in long runs of its own.
    std::setvbuf(temp, nullptr, _IONBF, 0);

    LzssDecoder decoder;
    const std::uint32_t produced = decoder.decodeToEnd(in, compressedSize, temp, *originalSize);
    const bool readFailed = std::ferror(in) != 0;
    std::fclose(in);
    bool written = std::ferror(temp) == 0;
    written = std::fflush(temp) == 0 && written;
    written = std::fclose(temp) == 0 && written;

    if (!written) {
        std::remove(kTempName);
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
                    kTempName);
        return kStreamEndsEarly;
    }
    std::printf("\ncomplete.\n");
    if (!lzss::replaceFile(kTempName, name)) {
        std::printf("error: can't replace %s; the decoded bytes are in %s\n", name, kTempName);
        return kCannotReplace;
    }
    return kDone;
}

}  // namespace

int runLzfile(int argc, char** argv) {
    host::prepareConsole();
    std::printf("Ardane2 decompress tool (Nov 13 2007) %s\n", lzss::kAuthorCredit);
    if (argc < 2) {
        std::printf("usage: lzfile <filename>\n");
        return kNoArgument;
    }
    return unpack(argv[1]);
}
