// check: whether each packed file's stream gives its original size, and
// what follows it.
#include "packed/packcommands.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "failure.h"

namespace ardane::packed {

namespace {

using lzss::PackedFileCheck;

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

}  // namespace

void addCheckCommand(CLI::App& app) {
    auto checkFilesList = std::make_shared<std::vector<std::string>>();
    CLI::App* checkCommand = app.add_subcommand(
        "check", "Tell for each packed file whether its stream gives its original size, and what follows it");
    checkCommand->add_option("FILE", *checkFilesList, "the packed files")->required();
    checkCommand->callback([checkFilesList] {
        if (checkFiles(*checkFilesList) != 0) throw ReportedFailure();
    });
}

}  // namespace ardane::packed
