// d88dir on Windows: a directory name that Windows would read as a path
// (backslash, slash, a drive colon) or as a device is listed but not
// written, and the walk goes on with the next entry.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>

#include "datadisk.h"
#include "files.h"
#include "process.h"
#include "scratch.h"

using namespace fixtures;

namespace {

const std::string kProgram = D88DIR_PATH;

struct RefusedCase {
    std::string name;  // as it stands in the directory (at most 4 bytes)
    std::string line;  // its listing line
};

TEST(D88DirWindows, NamesThatWindowsReadsAsPathsOrDevicesAreNotWritten) {
    ScratchDir dir;
    // A drive-relative name such as "C:AB" would land in the current folder
    // of the scratch folder's own drive, that is in the scratch folder.
    const std::string drive = dir.path().string().substr(0, 1);
    const std::vector<RefusedCase> cases = {
        {"A\\B", "A\\B           TRACK:01 SECTOR:02 SIZE:0200\n"},
        {"A/B", "A/B           TRACK:01 SECTOR:02 SIZE:0200\n"},
        {drive + ":AB", drive + ":AB          TRACK:01 SECTOR:02 SIZE:0200\n"},
        {"NUL", "NUL           TRACK:01 SECTOR:02 SIZE:0200\n"},
        {"aux", "aux           TRACK:01 SECTOR:02 SIZE:0200\n"},
        {"PRN.", "PRN.          TRACK:01 SECTOR:02 SIZE:0200\n"},
        {"lpt1", "lpt1          TRACK:01 SECTOR:02 SIZE:0200\n"},
    };
    DataDisk layout;
    std::string expected;
    for (const auto& c : cases) {
        layout.files.push_back({c.name, 10, 10, patternFile(10, 1)});
        expected += c.line;
    }
    layout.files.push_back({"LAST", 11, 11, patternFile(11, 1)});
    expected += "LAST          TRACK:01 SECTOR:03 SIZE:0200\n";

    // Folder "A" exists, so "A\B" and "A/B" would have a place to go.
    std::filesystem::create_directory(dir / "A");
    writeFile(dir / "disk.d88", buildD88({makeDataDisk(layout)}));
    RunResult r = runProgram(kProgram, {"disk.d88"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"A/", "LAST", "disk.d88"}));
    EXPECT_EQ(readFile(dir / "LAST"), patternFile(11, 1));
}

// The name bytes go to the file system in the system's ANSI code page. On a
// Japanese system (code page 932) 0x83 0x5C is one character and the name
// is written; elsewhere the file system reads the 0x5C as a backslash, into
// a folder that is not there, and no file comes to be.
TEST(D88DirWindows, ShiftJisNameFollowsTheSystemCodePage) {
    ScratchDir dir;
    const std::string name = "\x83\x5C\x83\x41";
    DataDisk layout;
    layout.files = {{name, 10, 10, patternFile(10, 1)}};
    writeFile(dir / "disk.d88", buildD88({makeDataDisk(layout)}));
    RunResult r = runProgram(kProgram, {"disk.d88"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, name + "          TRACK:01 SECTOR:02 SIZE:0200\n");
    // Listed through the same code page as the program wrote it.
    std::vector<std::string> files;
    WIN32_FIND_DATAA found{};
    const std::string pattern = dir.path().string() + "\\*";
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        const std::string n = found.cFileName;
        if (n != "." && n != ".." && n != "disk.d88") files.push_back(n);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    if (IsDBCSLeadByte(0x83)) {
        EXPECT_EQ(files, std::vector<std::string>{name}) << "code page " << GetACP();
    } else {
        EXPECT_TRUE(files.empty()) << "code page " << GetACP();
    }
}

}  // namespace
