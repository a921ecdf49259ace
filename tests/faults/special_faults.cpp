// Inputs that are no regular file: a named pipe without a writer and a
// device (reached through a link of the input's name). Every program takes
// such an input as one it cannot open, at once, as it takes a missing one;
// offsplit reads it as an archive without bytes, as it always has.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "faults.h"

using namespace fixtures;

namespace {

struct SpecialCase {
    const char* title;
    std::string program;
    std::string input;  // the name that is a pipe or a device
    std::vector<std::string> args;
    int exitCode;  // as the program returns it
};

std::vector<SpecialCase> cases() {
    return {
        {"d88dir", D88DIR_PATH, "disk.d88", {"disk.d88"}, 1},
        {"progdisk, a D88 name", PROGDISK_PATH, "prog.d88", {"prog.d88"}, 1},
        {"progdisk, a raw dump", PROGDISK_PATH, "prog.img", {"prog.img"}, 1},
        {"lzfile", LZFILE_PATH, "P", {"P"}, -2},
        {"lzmusic", LZMUSIC_PATH, "A", {"A"}, -2},
        {"musicdat", MUSICDAT_PATH, "MUSIC.DAT", {}, -1},
        {"mdtsplit", MDTSPLIT_PATH, "MDT", {}, -1},
    };
}

enum class Special { namedPipe, device };

void expectRefusedAsMissing(Special kind) {
    for (const SpecialCase& c : cases()) {
        SCOPED_TRACE(c.title);
        RunOptions options;
        options.timeoutSeconds = 20;
        const faults::ProgramCopy referenceBin(c.program);
        const faults::ProgramCopy bin(c.program);

        // The same run with the input missing: what "cannot be opened" prints.
        ScratchDir missing;
        const RunResult reference = runProgram(referenceBin.path, c.args, missing.path(), options);

        ScratchDir dir;
        if (kind == Special::namedPipe) {
            makeFifo(dir / c.input);
        } else {
            std::filesystem::create_symlink("/dev/null", dir / c.input);
        }
        const RunResult r = runProgram(bin.path, c.args, dir.path(), options);
        faults::expectEnded(r);
        EXPECT_EQ(r.exitCode, exitCodeOf(c.exitCode));
        EXPECT_EQ(r.exitCode, reference.exitCode);
        EXPECT_EQ(r.out, reference.out);
        EXPECT_EQ(r.err, reference.err);
        // Nothing was written: the folder holds the input alone, and beside
        // the program stands at most progdisk's empty file2zip, which it
        // makes before it opens the image.
        EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{c.input});
        std::vector<std::string> beside = {bin.name};
        if (bin.name.rfind("progdisk", 0) == 0) beside = {"file2zip/", bin.name};
        EXPECT_EQ(listTree(bin.folder.path()), beside);
    }
}

TEST(SpecialInputFaults, ANamedPipeIsAnInputThatCannotBeOpened) {
    if (!kHasNamedPipes)
        GTEST_SKIP() << "Windows has no named pipe that lives in a folder under a file name (no mkfifo)";
    expectRefusedAsMissing(Special::namedPipe);
}

TEST(SpecialInputFaults, ADeviceIsAnInputThatCannotBeOpened) {
    if (!kCanMakeSymlinks || !std::filesystem::exists("/dev/null"))
        GTEST_SKIP() << "needs a link to the device /dev/null, which the tests cannot make on this host";
    expectRefusedAsMissing(Special::device);
}

// offsplit reads a device as an archive without bytes, as it reads a named
// pipe (Offsplit.PipeWithoutAWriter).
TEST(SpecialInputFaults, OffsplitReadsADeviceAsAnEmptyArchive) {
    if (!kCanMakeSymlinks || !std::filesystem::exists("/dev/zero"))
        GTEST_SKIP() << "needs a link to the device /dev/zero, which the tests cannot make on this host";
    ScratchDir dir;
    std::filesystem::create_symlink("/dev/zero", dir / "zero.bin");
    const RunResult r = runProgram(OFFSPLIT_PATH, {"zero.bin"}, dir.path());
    faults::expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "catch ArrayBoundsError offsplit(15)\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
