// Windows: an input that another program holds open without sharing cannot
// be opened. Every program takes it as an input it cannot open, as it takes
// a missing one, and leaves it as it was; offsplit names the system's own
// text for the sharing violation.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datadisk.h"
#include "faults.h"
#include "lzssfixtures.h"
#include "musicarchive.h"
#include "progdisk_builder.h"
#include "sizetables.h"

using namespace fixtures;

namespace {

// The file open here with no sharing, until the object goes.
class HeldOpen {
public:
    explicit HeldOpen(const std::filesystem::path& path)
        : h(CreateFileA(path.string().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + path.string());
    }
    ~HeldOpen() { CloseHandle(h); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

private:
    HANDLE h;
};

struct HeldCase {
    const char* title;
    std::string program;
    std::string input;  // the file held open
    Bytes contents;
    std::vector<std::string> args;
    int exitCode;  // as the program returns it
};

std::vector<HeldCase> cases() {
    DataDisk layout;
    layout.files = {{"PROG", 10, 11, patternFile(10, 2)}};
    ProgramDisk prog;
    prog.setEntry(1, progAddress(1, 1), 1);
    return {
        {"d88dir", D88DIR_PATH, "disk.d88", buildD88({makeDataDisk(layout)}), {"disk.d88"}, 1},
        {"progdisk", PROGDISK_PATH, "prog.d88", prog.d88(), {"prog.d88"}, 1},
        {"lzfile", LZFILE_PATH, "P", packFile(toBytes("abababa")), {"P"}, -2},
        {"lzmusic", LZMUSIC_PATH, "A", packArchive({toBytes("one"), toBytes("two")}), {"A"}, -2},
        {"musicdat", MUSICDAT_PATH, "MUSIC.DAT", concatenate(sizeTableSegments(musicsplit::musicSizes24272, 5)), {},
         -1},
        {"mdtsplit", MDTSPLIT_PATH, "MDT", concatenate(sizeTableSegments(musicsplit::mdtSizes, 6)), {}, -1},
    };
}

TEST(WindowsFaults, AnInputHeldOpenByAnotherProgramIsOneThatCannotBeOpened) {
    for (const HeldCase& c : cases()) {
        SCOPED_TRACE(c.title);
        const faults::ProgramCopy referenceBin(c.program);
        const faults::ProgramCopy bin(c.program);

        // The same run with the input missing: what "cannot be opened" prints.
        ScratchDir missing;
        const RunResult reference = runProgram(referenceBin.path, c.args, missing.path());

        ScratchDir dir;
        writeFile(dir / c.input, c.contents);
        RunResult r;
        {
            HeldOpen hold(dir / c.input);
            r = runProgram(bin.path, c.args, dir.path());
        }
        faults::expectEnded(r);
        EXPECT_EQ(r.exitCode, exitCodeOf(c.exitCode));
        EXPECT_EQ(r.exitCode, reference.exitCode);
        EXPECT_EQ(r.out, reference.out);
        EXPECT_EQ(r.err, reference.err);
        EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{c.input});
        EXPECT_EQ(readFile(dir / c.input), c.contents);
    }
}

std::string messageText(DWORD code) {
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                   sizeof text, nullptr);
    std::string s(text, n);
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0) s.resize(s.size() - 2);
    return s;
}

TEST(WindowsFaults, OffsplitNamesTheSharingViolation) {
    ScratchDir dir;
    const Bytes x = offsetTableArchive({toBytes("x's")});
    const Bytes y = offsetTableArchive({toBytes("y's")});
    writeFile(dir / "x.bin", x);
    writeFile(dir / "y.bin", y);
    RunResult r;
    {
        HeldOpen hold(dir / "x.bin");
        r = runProgram(OFFSPLIT_PATH, {"x.bin", "y.bin"}, dir.path());
    }
    faults::expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "catch x.bin: " + messageText(ERROR_SHARING_VIOLATION) +
                         "\ncur : 0004 next : 0007 - length : 0003\nname : y00.MLD\n\n");
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"x.bin", "y.bin", "y00.MLD"}));
    EXPECT_EQ(readFile(dir / "x.bin"), x);
}

}  // namespace
